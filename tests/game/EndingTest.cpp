// The ending: the 110 x 70 window and its camera, the pan the player asks
// for, the credits rolled on the clock, the waits for the two tunes, the
// black screen and the return to the title; and the ending's three fairies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/SceneProtocol.h"
#include "game/Ending.h"
#include "game/EndingCamera.h"
#include "game/Fairly.h"
#include "game/Gelto.h"
#include "sprites/SpriteScreen.h"
#include "tests/game/EndingFixture.h"
#include "tests/sound_input/SoundFixtures.h"

class EndingTest : public EndingFixture {
 protected:
  // A tune of the ending in the sound folder: it keeps playing until stopped
  // (nobody advances the test's mixer).
  void WriteTune(const std::string& name) {
    auto wav = fixtures::MakeWav(1, 22050, 16, fixtures::Samples16(fixtures::Blip(22050, 0.5, 440, 8000)));
    Data.Dir.Write("Sound/" + name + ".wav", std::string(wav.begin(), wav.end()));
  }

  // The ending stage: the field is played, then the game scene adds the
  // sequence and starts it as it does on the ending stage.
  void StartEnding() {
    NoChance();
    Play(FieldWithStart(8, 6));
    Game.Scene->CurrentStage = 30;
    auto ending = std::make_unique<TGeltoEnding>();
    Ending = ending.get();
    Game.Scene->AddActor(std::move(ending));
    EXPECT_EQ(Ending->Active, false);  // it waits for its stage start
    Ending->StageStart();
    Camera = Ending->Camera.get();
    View = Game.Scene->GameScreen.get();
  }

  // Frames until the sequence reaches State; the number of frames, or -1.
  int FramesUntil(uint8_t State, int Limit = 2000) {
    for (int n = 1; n <= Limit; ++n) {
      Frame();
      if (Ending->SequenceState == State) return n;
    }
    return -1;
  }

  TGeltoEnding* Ending = nullptr;
  TGeltoCamera* Camera = nullptr;
  TSpriteScreen* View = nullptr;
};

TEST_F(EndingTest, TheWindowSitsInTheMiddleAndTheCameraFollowsThePlayerAlongOneAxis) {
  StartEnding();
  EXPECT_EQ(View->Width, 110);
  EXPECT_EQ(View->Height, 70);
  EXPECT_EQ(View->X, 22);
  EXPECT_EQ(View->Y, 24);
  EXPECT_EQ(Camera->MaxScrollX, 1042);
  struct Case { double PlayerX; int ScrollX; };
  const std::vector<Case> cases = {{20, 0}, {55, 0}, {300, 245}, {300.5, 245}, {1097, 1042}, {1500, 1042}, {60, 5}};
  for (const Case& c : cases) {
    Player->X = c.PlayerX;
    Player->Y = 400;  // the vertical scroll is locked
    Camera->Update();
    EXPECT_EQ(View->ScrollX, c.ScrollX) << c.PlayerX;
    EXPECT_EQ(View->ScrollY, 50) << c.PlayerX;
    EXPECT_EQ(Camera->PanFinished, 1);
  }
}

TEST_F(EndingTest, ThePanMovesOnePixelAnAxisEveryFiveFramesAndAnAxisBeyondItsTargetJumps) {
  StartEnding();
  struct Case { int FromX, FromY; std::vector<std::pair<int, int>> After; };  // scroll after updates 1, 2, ...
  const std::vector<Case> cases = {
      {200, 50, {{199, 49}, {199, 49}, {199, 49}, {199, 49}, {199, 49}, {198, 48}, {198, 48}}},
      {100, 50, {{110, 49}, {110, 49}, {110, 49}, {110, 49}, {110, 49}, {110, 48}}},
      {111, 6, {{110, 5}, {110, 5}}},
  };
  for (const Case& c : cases) {
    Camera->Mode = cmFollow;
    Ending->PanRequested = 0;
    Camera->SetScroll(c.FromX, c.FromY);
    EXPECT_TRUE(Ending->HandleMessage(msgEndingPan));
    for (size_t i = 0; i < c.After.size(); ++i) {
      Camera->Update();
      EXPECT_EQ(View->ScrollX, c.After[i].first) << c.FromX << " update " << i + 1;
      EXPECT_EQ(View->ScrollY, c.After[i].second) << c.FromX << " update " << i + 1;
    }
  }
  // The last case reached its target on its first step.
  EXPECT_EQ(Camera->PanFinished, 1);
  EXPECT_EQ(Camera->Mode, cmIdle);
  EXPECT_TRUE(Ending->HandleMessage(msgIsPanDone));
}

TEST_F(EndingTest, ThePanIsNotDoneBeforeItWasAskedForEvenWhileFollowing) {
  StartEnding();
  Frames(3);
  EXPECT_EQ(Camera->PanFinished, 1);  // following sets it every frame
  EXPECT_FALSE(Ending->HandleMessage(msgIsPanDone));
  EXPECT_EQ(Player->PanDone, 0);
  Ending->HandleMessage(msgEndingPan);
  EXPECT_FALSE(Ending->HandleMessage(msgIsPanDone));
}

TEST_F(EndingTest, ThePlayerLearnsThatThePanIsOverAndTheSequenceMovesOn) {
  StartEnding();
  Camera->SetScroll(112, 7);
  Ending->HandleMessage(msgEndingPan);  // as the player's script does
  Frames(8);  // two pan steps, one every five frames
  EXPECT_EQ(View->ScrollX, 110);
  EXPECT_EQ(View->ScrollY, 5);
  Frames(2);  // the player asks on its next standing frame
  EXPECT_EQ(Player->PanDone, 1);
  EXPECT_EQ(Ending->SequenceState, endWaitMusic);
  EXPECT_EQ(Ending->PanRequested, 0);
}

TEST_F(EndingTest, StageStartWalksThePlayerAndSendsThreeFairiesFromItsPlace) {
  StartEnding();
  EXPECT_EQ(Ending->Active, true);
  EXPECT_EQ(Ending->SequenceState, endFollow);
  EXPECT_EQ(Ending->Counter, 55);
  EXPECT_EQ(Player->EndingMode, 1);
  const double offsets[3] = {-30, -45, -60};
  for (int i = 0; i < 3; ++i) {
    TFairly* f = Ending->Fairies[i].Get();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Kind, TFairly::fkEnding);
    EXPECT_EQ(f->Scripted, 1);
    EXPECT_EQ(f->ChainPos, i);
    EXPECT_EQ(f->StartX, RoundInt(Player->X));
    EXPECT_EQ(f->StartY, RoundInt(Player->Y));
    EXPECT_LE(std::abs(f->X - (RoundInt(Player->X) + offsets[i])), 1.0);  // its first hover step ran
    EXPECT_FALSE(f->HandleMessage(msgStageEnd));  // deaf to messages
  }
}

TEST_F(EndingTest, TheCreditsWaitHiddenInThePlayfieldsTextLayer) {
  StartEnding();
  ASSERT_EQ(View->Lines.size(), 49u);
  EXPECT_EQ(View->Lines[0], "企画・ゲームデザイン");
  EXPECT_EQ(View->Lines[1], "森野　小春");
  EXPECT_EQ(View->Lines[2], " ");
  EXPECT_EQ(View->Lines[20], "テストプレイ");
  EXPECT_EQ(View->Lines[47], "製作");
  EXPECT_EQ(View->Lines[48], "ネルマーク");
  EXPECT_EQ(View->LineStyleCount(), 49);
  for (int i = 0; i < 49; ++i) {
    ASSERT_NE(View->GetLineStyle(i), nullptr);
    EXPECT_EQ(View->GetLineStyle(i)->Color, 0xFFFFFFu);
    EXPECT_EQ(View->GetLineStyle(i)->Align, txaCenter);
  }
  EXPECT_EQ(View->HiResText, 1);
  EXPECT_EQ(View->HiResTextVisible, 0);
  EXPECT_EQ(View->FontHeight, 7);
  EXPECT_EQ(View->DefaultAlign, txaCenter);
}

TEST_F(EndingTest, WithoutTheFirstTuneTheWaitBeforeTheRollLasts56Frames) {
  StartEnding();
  Player->PanDone = 1;
  EXPECT_EQ(FramesUntil(endStartRoll), 56);
}

TEST_F(EndingTest, WhileTheFirstTunePlaysTheRollWaitsForIt) {
  WriteTune("snd008");
  StartEnding();
  EXPECT_NE(Game.QD->IsPlaying("snd008"), -1);
  Player->PanDone = 1;
  Frames(200);
  EXPECT_EQ(Ending->SequenceState, endWaitMusic);
  Game.QD->StopSound("snd008");
  Frame();
  EXPECT_EQ(Ending->SequenceState, endStartRoll);
}

TEST_F(EndingTest, TheRollKeepsToTheClockThenHoldsAndGoesBlackBeforeTheTitle) {
  StartEnding();
  Player->PanDone = 1;
  ASSERT_GT(FramesUntil(endRoll), 0);
  EXPECT_EQ(View->TextY, 73);
  EXPECT_EQ(View->HiResTextVisible, 1);
  EXPECT_EQ(View->ScrollX, 0);
  EXPECT_EQ(View->ScrollY, 0);
  EXPECT_EQ(Ending->RollDistance, 372);
  // Milliseconds on before a frame -> the credits' place after it.
  struct Step { uint32_t Ms; int TextY; uint8_t State; };
  const std::vector<Step> steps = {{0, 73, endRoll},        {22837, -113, endRoll}, {0, -113, endRoll},
                                   {11418, -206, endRoll}, {11419, -299, endHoldAfterRoll}};
  for (const Step& s : steps) {
    Game.Clock.Advance(s.Ms);
    Frame();
    EXPECT_EQ(View->TextY, s.TextY) << s.Ms;
    EXPECT_EQ(Ending->SequenceState, s.State) << s.Ms;
  }
  EXPECT_EQ(FramesUntil(endBlack), 121);
  EXPECT_TRUE(View->Lines.empty());
  EXPECT_EQ(View->Frozen, 1);
  int n = 0;
  while (Game.Scene->TitleAfterEndingRequest == 0 && n < 500) {
    Frame();
    ++n;
  }
  EXPECT_EQ(n, 181);
  EXPECT_EQ(Ending->SequenceState, endDone);
  Frame();  // the request ends play and opens the title
  EXPECT_EQ(Game.Log.back(), "start title");
  EXPECT_EQ(View->Width, 156);
  EXPECT_EQ(View->Height, 120);
}

TEST_F(EndingTest, ASecondTuneThatOutlastsTheRollIsWaitedForThenShorterBlack) {
  WriteTune("snd009");
  StartEnding();
  Player->PanDone = 1;
  ASSERT_GT(FramesUntil(endRoll), 0);
  EXPECT_NE(Game.QD->IsPlaying("snd009"), -1);
  Game.Clock.Advance(46000);
  Frame();
  EXPECT_EQ(View->TextY, -299);
  EXPECT_EQ(Ending->SequenceState, endWaitRollMusic);
  Frames(100);
  EXPECT_EQ(Ending->SequenceState, endWaitRollMusic);
  Game.QD->StopSound("snd009");
  Frame();
  EXPECT_EQ(Ending->SequenceState, endHoldAfterMusic);
  EXPECT_EQ(FramesUntil(endBlack), 121);
  int n = 0;
  while (Game.Scene->TitleAfterEndingRequest == 0 && n < 500) {
    Frame();
    ++n;
  }
  EXPECT_EQ(n, 61);
}

TEST_F(EndingTest, TheStageEndGivesThePlayfieldBackAndSendsTheFairiesAway) {
  StartEnding();
  Frames(5);
  TFairly* fairy = Ending->Fairies[0].Get();
  ASSERT_NE(fairy, nullptr);
  Ending->StageEnd();
  EXPECT_EQ(fairy->Kind, TFairly::fkStage);
  EXPECT_EQ(fairy->Scripted, 0);
  EXPECT_TRUE(fairy->Dead);
  EXPECT_TRUE(Ending->Dead);
  EXPECT_EQ(Ending->Active, false);
  EXPECT_EQ(View->Width, 156);
  EXPECT_EQ(View->Height, 120);
  EXPECT_EQ(View->X, 0);
  EXPECT_EQ(View->Y, 0);
  EXPECT_EQ(View->ScrollX, 0);
  EXPECT_EQ(View->ScrollY, 0);
  EXPECT_TRUE(View->Lines.empty());
  EXPECT_EQ(View->Frozen, 0);
  // A second detach gives the same again.
  Camera->Detach();
  EXPECT_EQ(View->Width, 156);
  Game.Scene->EndPlay();  // the scene frees what the stage end killed
  EXPECT_EQ(Game.Scene->GetPlayer(), Player);
}

TEST_F(EndingTest, TheEndingAnswersOnlyItsOwnMessagesAndNoHitTest) {
  StartEnding();
  for (int code : {msgFreeze, msgIsPlayer, msgStageStart, msgAllDefeated, msgLoadStageSounds})
    EXPECT_FALSE(Ending->HandleMessage(code)) << code;
  int key = hgEnding;
  EXPECT_EQ(Ending->HitTest(Player, key), -1);
  EXPECT_EQ(Ending->Priority, 9999);
}
