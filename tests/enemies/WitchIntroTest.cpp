#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "tests/enemies/MajyoTestFixture.h"

namespace {

// The fairy floats at the anchor of (8, 7) plus (2, -5); the fake witch's
// body lies at the anchor of (8, 9).
constexpr int32_t kFairyX = 80;
constexpr int32_t kFairyY = 61;

class WitchIntroTest : public MajyoTest {
 protected:
  // The cut-scene's stage: the player at (8, 10), the demo crow at (4, 4)
  // unless WithCrow is false, and the witch of the scene.
  TMajyo& CutScene(bool WithCrow = true) {
    WriteSound("stoneflash");
    WriteSound("stoned");
    WriteSound("enter_mj");
    LoadStage(0, true, {8, 10}, {3, 6},
              WithCrow ? std::vector<std::string>{"", "", "", "", "....d"} : std::vector<std::string>{});
    TMajyo& w = AddWitch("NiseMajyoDemo", {8, 5});
    w.LoadStageSounds();
    return w;
  }
  TKarasu* Crow() {
    auto crows = MembersOf<TKarasu>();
    return crows.empty() ? nullptr : crows[0];
  }
  // Runs the witch alone through the opening and the fade, to the flash.
  static void ToTheFlash(TMajyo& w) {
    Run(w, 380);
    ASSERT_EQ(w.State, mjEnterStart);
    Run(w, 1 + 108);
    ASSERT_EQ(w.State, mjSettle);
    Run(w, 1);
    ASSERT_EQ(w.State, mjCutStone);
  }
};

}  // namespace

TEST_F(WitchIntroTest, TheSceneIsSetUpAtStageStartAndLocksThePlayer) {
  TMajyo& w = CutScene();
  EXPECT_EQ(w.WitchKind, wkReal);
  EXPECT_EQ(w.WitchVariant, wvDemo);
  EXPECT_EQ(w.State, mjCutStart);
  EXPECT_EQ(w.CutSceneBuilt, 1);
  EXPECT_EQ(w.Visible, 0);
  ASSERT_TRUE(w.FairySprite && w.FairyShadow && w.DeadFakeSprite && w.FlashSprite);
  EXPECT_EQ(ChipName(w.FairySprite.get()), "last3");
  EXPECT_EQ(w.FairySprite->X, kFairyX);
  EXPECT_EQ(w.FairySprite->Y, kFairyY);
  EXPECT_EQ(w.FairySprite->GetPriority(), 1);
  EXPECT_EQ(w.FairySprite->EffectMode, 1);
  EXPECT_EQ(w.FairySprite->EffectWidth, 20);
  EXPECT_EQ(ChipName(w.FairyShadow.get()), "fshadow1");
  EXPECT_EQ(w.FairyShadow->X, kFairyX - 4);
  EXPECT_EQ(w.FairyShadow->Y, kFairyY + 5);
  EXPECT_EQ(w.FairyShadow->Alpha, 60);
  EXPECT_EQ(ChipName(w.DeadFakeSprite.get()), "nsmajyo_dead");
  EXPECT_EQ(w.DeadFakeSprite->X, 78);
  EXPECT_EQ(w.DeadFakeSprite->Y, 90);
  EXPECT_EQ(w.DeadFakeSprite->Visible, 1);
  EXPECT_EQ(ChipName(w.FlashSprite.get()), "stn_flash");
  EXPECT_EQ(w.FlashSprite->Visible, 0);
  EXPECT_EQ(w.FlashSprite->EffectWidth, 60);
  EXPECT_EQ(w.FlashSprite->EffectHeight, 80);
  ASSERT_NE(Crow(), nullptr);
  EXPECT_EQ(w.DemoCrowID, Crow()->ID);
  EXPECT_EQ(Player()->InputLocked, 1);
  // A second stage start keeps the pictures it has.
  TSprite* fairy = w.FairySprite.get();
  w.StageStart();
  EXPECT_EQ(w.FairySprite.get(), fairy);
}

TEST_F(WitchIntroTest, ThePlayerLooksAroundAtFrames40_180_220And300OfTheOpening) {
  TMajyo& w = CutScene();
  TGelto* p = Player();
  p->Face(dirLeft);
  std::vector<std::pair<int, uint8_t>> turns;
  std::vector<int> fairyY;
  for (int frame = 1; frame <= 380; ++frame) {
    const uint8_t before = p->Heading;
    Run(w, 1);
    if (p->Heading != before) turns.push_back({frame, p->Heading});
    fairyY.push_back(w.FairySprite->Y);
  }
  EXPECT_EQ(turns,
            (std::vector<std::pair<int, uint8_t>>{{40, dirRight}, {180, dirUp}, {220, dirRight}, {300, dirDown}}));
  // The fairy floats one pixel up in the second half of every 120 frames.
  for (int frame : {1, 60, 121, 180, 241}) EXPECT_EQ(fairyY[static_cast<size_t>(frame - 1)], kFairyY) << frame;
  for (int frame : {61, 120, 181, 240}) EXPECT_EQ(fairyY[static_cast<size_t>(frame - 1)], kFairyY - 1) << frame;
  EXPECT_EQ(w.State, mjEnterStart);
  EXPECT_EQ(w.X, kFairyX);
  EXPECT_EQ(w.Y, kFairyY - 35);
  EXPECT_EQ(w.ShadowY, w.Y);
  EXPECT_EQ(w.Visible, 0);
}

TEST_F(WitchIntroTest, TheRealWitchFadesInSilentlySinkingTowardTheFairy) {
  WriteSound("boss1");
  TMajyo& w = CutScene();
  Game.QD->LoadSound("boss1", platform::JoinPath(Data.SoundDir(), "boss1.wav"), 1, 0, "BGM");
  Game.QD->PlayLoop("boss1");
  Run(w, 380);
  Run(w, 1);
  EXPECT_EQ(w.State, mjFadeIn);
  EXPECT_EQ(w.Visible, 1);
  EXPECT_EQ(ChipName(w.Sprite.get()), "majyo_l");
  EXPECT_EQ(SoundState(*Game.QD, "boss1"), 0);  // every sound stopped
  Run(w, 108);
  EXPECT_EQ(w.State, mjSettle);
  EXPECT_NEAR(w.Y, kFairyY - 35 + 108 * 0.2, 1e-9);
  EXPECT_EQ(w.ShadowY, w.Y);
  EXPECT_EQ(SoundState(*Game.QD, "enter_mj"), 0);
  EXPECT_EQ(SoundState(*Game.QD, "boss1"), 0);
  // The settle passes on at once to the flash.
  Run(w, 1);
  EXPECT_EQ(w.State, mjCutStone);
  EXPECT_EQ(w.Sprite->Alpha, 100);
  EXPECT_EQ(w.Sprite->EffectMode, 1);  // kept
  EXPECT_EQ(w.ShadowSprite->Alpha, 60);
  EXPECT_EQ(w.FlashSprite->Visible, 1);
  EXPECT_EQ(w.FlashSprite->X, RoundInt(w.X) - 5);
  EXPECT_EQ(w.FlashSprite->Y, RoundInt(w.Y) + 1);
  EXPECT_EQ(w.FlashTimer, 1);
  EXPECT_EQ(w.ScriptTimer, 1);
  EXPECT_EQ(SoundState(*Game.QD, "stoneflash"), 1);
}

TEST_F(WitchIntroTest, TheFairyFlickersThirtyFramesThenTurnsToStone) {
  TMajyo& w = CutScene();
  ToTheFlash(w);
  std::vector<int> shadow{w.FairyShadow->Alpha};
  int frames = 1;
  while (w.FlashTimer < 30) {
    EXPECT_EQ(ChipName(w.FairySprite.get()), "last3");
    EXPECT_EQ(SoundState(*Game.QD, "stoned"), 0);
    Run(w, 1);
    ++frames;
    shadow.push_back(w.FairyShadow->Alpha);
  }
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(shadow[4], 10);
  EXPECT_EQ(shadow[5], 0);  // gone after 6 frames
  EXPECT_EQ(ChipName(w.FairySprite.get()), "stone");
  EXPECT_EQ(w.FairySprite->LoopMode, lmOnce);
  EXPECT_EQ(w.FairySprite->TintRate, 100);
  EXPECT_EQ(SoundState(*Game.QD, "stoned"), 1);
  const int flashAlpha = w.FlashSprite->Alpha;
  Run(w, 1);
  EXPECT_EQ(w.FlashSprite->Alpha, flashAlpha - 5);
  EXPECT_EQ(w.FairySprite->TintRate, 97);
  // The stone's four frames end the stone phase.
  int more = 1;
  while (w.State == mjCutStone && more < 50) {
    Run(w, 1);
    ++more;
  }
  EXPECT_EQ(more, 4);
  EXPECT_EQ(w.State, mjCutSummon);
}

TEST_F(WitchIntroTest, TheFlashFlickerTakesOneToFourDraws) {
  TMajyo& w = CutScene();
  ToTheFlash(w);
  struct Case {
    int32_t flashTimer;
    std::vector<int> draws;
    TColor flashTint;
    int32_t flashRate;
    int32_t fairyRate;  // -1: not set by the flicker
    size_t asked;
  };
  const Case cases[] = {
      {5, {19}, 0xFFFFFF, 0, 0, 1},                // white
      {5, {20, 49, 41, 62}, 0xFFFF00, 42, 63, 4},  // cyan with random strengths
      {5, {99, 50}, 0xFF0000, 100, 100, 2},        // blue at full strength
      {31, {20, 49, 41}, 0xFFFF00, 42, -1, 3},     // past the flicker the fairy takes no draw
  };
  for (const Case& c : cases) {
    w.State = mjCutStone;
    w.FlashTimer = c.flashTimer;
    w.FairySprite->TintRate = 55;
    w.FairySprite->SetChip(w.CutChips->ChipByName("last3"));
    ScriptedRandom draws(c.draws);
    w.StoneStep();
    EXPECT_EQ(draws.Asked.size(), c.asked) << c.draws[0];
    EXPECT_EQ(w.FlashSprite->TintColor, c.flashTint);
    EXPECT_EQ(w.FlashSprite->TintRate, c.flashRate);
    if (c.fairyRate >= 0) EXPECT_EQ(w.FairySprite->TintRate, c.fairyRate);
    else EXPECT_EQ(w.FairySprite->TintRate, 52);  // falls by 3 after the flicker
  }
}

TEST_F(WitchIntroTest, TheWitchSummonsTheDemoCrowAndFadesOutInTwentyOneFrames) {
  TMajyo& w = CutScene();
  ToTheFlash(w);
  while (w.State == mjCutStone) Run(w, 1);
  ASSERT_EQ(w.State, mjCutSummon);
  Run(w, 1);
  TKarasu* crow = Crow();
  ASSERT_NE(crow, nullptr);
  EXPECT_EQ(crow->CrowState, TKarasu::ksSummon);
  EXPECT_EQ(crow->SummonPoint.X, RoundInt(w.X));
  EXPECT_EQ(crow->SummonPoint.Y, RoundInt(w.Y) + 16);
  EXPECT_EQ(SoundState(*Game.QD, "enter_mj"), 1);
  EXPECT_EQ(w.State, mjCutFadeOut);
  int frames = 0;
  while (w.State == mjCutFadeOut && frames < 100) {
    Run(w, 1);
    ++frames;
  }
  EXPECT_EQ(frames, 21);
  EXPECT_EQ(w.State, mjCutFollow);
  EXPECT_EQ(w.Sprite->Alpha, 0);
  EXPECT_EQ(w.ShadowSprite->Alpha, 0);
  EXPECT_EQ(w.Visible, 1);
}

TEST_F(WitchIntroTest, TheStoneFollowsTheCrowWhileItFliesAndOnlyUpwardWhileItRises) {
  TMajyo& w = CutScene();
  TKarasu* crow = Crow();
  ASSERT_NE(crow, nullptr);
  w.State = mjCutFollow;
  w.ScriptPhase = 4;  // the walk is over: no warp in this test
  struct Case {
    uint8_t crowState;
    int32_t bodyX, bodyY;
    int32_t fairyX, fairyY;  // after the frame
  };
  // The fairy starts at (80, 61).
  const Case cases[] = {
      {TKarasu::ksAppear, 30, 40, 30, 45}, {TKarasu::ksLegEnd, 35, 50, 35, 55},
      {TKarasu::ksDiveUp, 90, 60, 35, 55},  // lower: stays
      {TKarasu::ksDiveUp, 90, 20, 35, 25},  // higher: only the Y follows
      {TKarasu::ksHidden, 10, 10, 35, 25}, {TKarasu::ksDiveDown, 10, 10, 35, 25},
  };
  for (const Case& c : cases) {
    crow->CrowState = c.crowState;
    crow->GetBodySprite()->SetX(c.bodyX);
    crow->GetBodySprite()->SetY(c.bodyY);
    Run(w, 1);
    EXPECT_EQ(w.FairySprite->X, c.fairyX) << int(c.crowState);
    EXPECT_EQ(w.FairySprite->Y, c.fairyY) << int(c.crowState);
  }
}

TEST_F(WitchIntroTest, ThePlayersWalkEndsWithTheWarpIn499FramesFromTheFlash) {
  TMajyo& w = CutScene();
  // The whole scene runs: the player walks, the crow carries the stone off.
  int frames = 0;
  while (w.State != mjCutStone && frames < 1000) {
    Game.Frame();
    ++frames;
  }
  ASSERT_EQ(w.State, mjCutStone);
  EXPECT_EQ(frames, 380 + 1 + 108 + 1);
  TGelto* p = Player();
  int fromFlash = 1;
  bool followed = false;
  while (Game.Scene->WarpRequest == 0 && fromFlash < 1000) {
    Game.Frame();
    ++fromFlash;
    if (w.State == mjCutFollow) followed = true;
  }
  EXPECT_EQ(fromFlash, 499);
  EXPECT_TRUE(followed);
  EXPECT_EQ(w.State, mjWaiting);
  EXPECT_EQ(Game.Scene->StageOverride, 1);
  // One step left, one back, four right and four up from (8, 10).
  EXPECT_EQ(p->Cell.X, 12);
  EXPECT_EQ(p->Cell.Y, 6);
  EXPECT_EQ(p->InputLocked, 1);
}

TEST_F(WitchIntroTest, WithoutADemoCrowTheSceneSkipsTheCrowAndStillWarps) {
  TMajyo& w = CutScene(false);
  EXPECT_EQ(w.DemoCrowID, -1);
  int frames = 0;
  while (Game.Scene->WarpRequest == 0 && frames < 2000) {
    Run(w, 1);
    ++frames;
  }
  EXPECT_EQ(Game.Scene->WarpRequest, 1);
  EXPECT_EQ(w.State, mjWaiting);
}

TEST_F(WitchIntroTest, AStageEndFreesTheScenesPicturesOnce) {
  TMajyo& w = CutScene();
  Run(w, 100);
  w.StageEnd();
  EXPECT_EQ(w.CutSceneBuilt, 0);
  EXPECT_EQ(w.FairySprite, nullptr);
  EXPECT_EQ(w.FairyShadow, nullptr);
  EXPECT_EQ(w.DeadFakeSprite, nullptr);
  EXPECT_EQ(w.FlashSprite, nullptr);
  EXPECT_EQ(w.CutChips, nullptr);
  EXPECT_EQ(w.CutPlayer.Get(), nullptr);
  EXPECT_TRUE(w.Dead);
  w.ReleaseCutScene();  // nothing left to release
  EXPECT_EQ(w.CutSceneBuilt, 0);
  // The scene frees her after the pass without touching the pictures again.
  Game.Frame();
  EXPECT_TRUE(MembersOf<TMajyo>().empty());
}

TEST_F(WitchIntroTest, TheScenesWitchRegistersTheStoneSounds) {
  TMajyo& w = CutScene();
  for (const char* n : {"stoneflash", "stoned", "enter_mj"}) EXPECT_GE(Game.QD->FindSound(n), 0) << n;
  EXPECT_FALSE(w.HandleMessage(msgBossTrigger));
}

TEST_F(WitchIntroTest, FreeingTheWitchTakesHerSixPicturesOffThePlayfield) {
  TMajyo& w = CutScene();
  ToTheFlash(w);
  Game.App.Render();  // the flash, the fairy, the body and the witch are drawn
  const int items = Game.Scene->Screen->ItemCount();
  // The roster frees its members at the end of play without a stage end.
  Game.Scene->RemoveDango(w.ID);
  EXPECT_EQ(Game.Scene->Screen->ItemCount(), items - 6);
  Game.App.Render();
  Game.Frame();
}
