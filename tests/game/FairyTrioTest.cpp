// The fairy-trio stage's event: the cast it builds at the stage start, the
// poles' flashes and fade, the fairies' reveal and drift, the ball's hop and
// the golem's release, the ring of sparkles and the broadcasts that end it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "enemies/Blocks.h"
#include "enemies/GeltoEnemies.h"
#include "framework/SceneProtocol.h"
#include "game/Ending.h"
#include "game/FairyTrio.h"
#include "game/GeltoCast.h"
#include "game/Fairly.h"
#include "game/OhaGeltoDama.h"
#include "platform/Paths.h"
#include "sprites/SpriteItems.h"
#include "tests/game/EndingFixture.h"
#include "tests/sound_input/SoundFixtures.h"

// Drives the fairy-trio event headless, frame by frame, and pins the exact frames at which its
// steps happen. StartTrio loads one small stage, adds the event by hand and lets it build its
// cast; StartSequence then sends the start message and resets the frame counter. From there a test
// steps with Frame, Frames or RunUntil and reads the event's public state, while Recorder notes
// the frame of each broadcast and Commands the name and value of each command. StartTrio has to
// come first, because it sets the pointers the other helpers use.
class FairyTrioTest : public EndingFixture {
 protected:
  // The stage as the game loads the fairy-trio stage: no stage fairy and no
  // big ball of its own, the enemy roster, then the event and its stage start.
  void StartTrio() {
    HeroStage stage = FieldWithStart(3, 10);
    for (int c = 7; c <= 9; ++c) PutAt(stage.Objects, c, 3, 'W');  // the poles' cells
    auto legend = HeroLegend();
    std::array<uint32_t, kStageLayerCount> checks = {
        Data.WriteLayer("Stage1.map", stage.Water, legend), Data.WriteLayer("Stage1.map2", stage.Ground, legend),
        Data.WriteLayer("Stage1.map3", stage.Objects, legend), Data.WriteLayer("Stage1.map4", stage.Markers, legend)};
    TGeltoCast cast = Game.RecordingCast();
    cast.Player = [] { return std::make_unique<TGelto>(); };
    cast.SmallBall = [] { return std::make_unique<TChibiGeltoDama>(); };
    cast.Enemies = []() -> std::unique_ptr<TGeltoEnemiesBase> { return std::make_unique<TGeltoEnemies>(); };
    Game.Start(cast);
    auto recorder = std::make_unique<TBroadcastRecorder>();
    recorder->Frame = &FrameNo;
    Recorder = Game.Scene->AddNew(std::move(recorder));
    Commands = Game.Scene->AddNew(std::make_unique<TCommandRecorder>());
    Game.Scene->StageList = {"Stage1"};
    // Each row gets the same four checksums, so the one fixture stage passes the map check
    // whichever row the load looks at.
    for (auto& row : Game.Scene->MapChecks) row = checks;
    Game.Scene->SendToAll(msgNewRun);
    ASSERT_TRUE(Game.Scene->LoadStage());
    Board = Game.Scene->Board.get();
    Player = dynamic_cast<TGelto*>(Game.Scene->GetPlayer());
    // Changed after LoadStage, which works with the one-entry StageList; the event added below
    // starts its stage under number 28.
    Game.Scene->CurrentStage = 28;
    auto trio = std::make_unique<TFairies>();
    // The scene takes ownership in the next line, so this raw pointer is good only while the scene
    // keeps the event.
    Trio = trio.get();
    Game.Scene->AddActor(std::move(trio));
    // The event joins after the stage has loaded, so its stage start is called by hand. This call
    // makes the poles, fairies and balls.
    Trio->StageStart();
    Game.Scene->Broadcast(msgLoadStageSounds);
  }

  // The frame counted from the one in which the sequence starts (frame 0).
  void StartSequence() {
    Game.Scene->Broadcast(msgFairiesStart);
    // The next Frame() then ends with FrameNo at 0. Recorder reads the same counter, so its frame
    // numbers and those in the tests agree.
    FrameNo = -1;
  }

  // The pole must still be in the scene, as the looked-up pointer is used without a null check.
  // Alpha has the same precondition.
  int Rate(int Pole) const { return Trio->Pole(Pole)->GetSprite()->TintRate; }
  int Alpha(int Pole) const { return Trio->Pole(Pole)->GetSprite()->Alpha; }

  // Runs until Done answers true; the frame number, or -1.
  template <class F>
  int RunUntil(F Done, int Limit = 3000) {
    // A frame runs before Done is asked, so a condition that holds already is reported one frame
    // later. Frame 0 is a valid answer, which is why a timeout gives -1.
    for (int n = 0; n < Limit; ++n) {
      Frame();
      if (Done()) return FrameNo;
    }
    return -1;
  }

  TFairies* Trio = nullptr;
  TCommandRecorder* Commands = nullptr;
};

TEST_F(FairyTrioTest, TheStageStartBuildsThreePolesFairiesAndBallsWithBallZeroTheMainOne) {
  StartTrio();
  for (int i = 0; i < 3; ++i) {
    TBlock* pole = Trio->Pole(i);
    ASSERT_NE(pole, nullptr);
    // The cells are those marked 'W' in StartTrio: columns 7 to 9 of row 3.
    EXPECT_EQ(pole->Cell, (TPoint{7 + i, 3}));
    EXPECT_EQ(pole->Visible, 1);
    EXPECT_EQ(pole->BlockKind, bkPole1);
    EXPECT_NE(Board->IndexOfMoverID(pole->ID), -1);
    EXPECT_EQ(pole->Admin, Game.Scene->Enemies);  // a member of the roster
  }
  // Fairy 0 begins as the stage's fairy and turns into fkTrio at the reveal, in frame 150.
  const uint8_t kinds[3] = {TFairly::fkStage, TFairly::fkTrio, TFairly::fkTrio};
  const TPoint cells[3] = {{8, 8}, {4, 8}, {12, 8}};
  for (int i = 0; i < 3; ++i) {
    TFairly* fairy = Trio->Fairy(i);
    TOhaGeltoDama* ball = Trio->Ball(i);
    ASSERT_NE(fairy, nullptr);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(fairy->Kind, kinds[i]) << i;
    EXPECT_EQ(fairy->Bound, 1);
    EXPECT_EQ(ball->BallKind, i == 0 ? 0 : 1) << i;
    EXPECT_EQ(ball->Placed, 1);
    EXPECT_EQ(ball->StartCell, cells[i]);
    EXPECT_EQ(ball->BoundFairy.Get(), fairy);
  }
  EXPECT_FALSE(Game.Scene->Broadcast(msgIsUnboundFairy));
  const std::pair<std::string, std::string> announce{"MainOhaDamaID", std::to_string(Trio->BallIDs[0])};
  // The stage start has already announced the main ball once, before anyone asked.
  ASSERT_EQ(Commands->Commands.size(), 1u);
  EXPECT_EQ(Commands->Commands[0], announce);
  // The witch's stage start asks again.
  EXPECT_TRUE(Game.Scene->Broadcast(msgAnnounceMainBall));
  ASSERT_EQ(Commands->Commands.size(), 2u);
  EXPECT_EQ(Commands->Commands[1], announce);
  EXPECT_EQ(Trio->Phase, 0);
}

TEST_F(FairyTrioTest, BeforeItHasBallsTheEventAnnouncesNothing) {
  StartTrio();
  auto early = std::make_unique<TFairies>();
  TFairies* raw = early.get();
  Game.Scene->AddActor(std::move(early));
  // This second event never gets a stage start, so it has no ball to name. It must still answer
  // the message with true, but send no command.
  const size_t before = Commands->Commands.size();
  EXPECT_TRUE(raw->HandleMessage(msgAnnounceMainBall));
  EXPECT_EQ(Commands->Commands.size(), before);
}

TEST_F(FairyTrioTest, ThePolesFlashFiveTimesInStepThenFadeAsTheFairiesAppear) {
  StartTrio();
  StartSequence();
  std::vector<int> phaseChanges;
  int lastPhase = 0;
  // The last pass runs frame 260, so the checks after the loop see the poles 13 frames after they
  // are hidden.
  while (FrameNo < 260) {
    Frame();
    ASSERT_EQ(Rate(0), Rate(1));
    ASSERT_EQ(Rate(1), Rate(2));
    if (Trio->PolePhase != lastPhase) {
      phaseChanges.push_back(FrameNo);
      lastPhase = Trio->PolePhase;
    }
    if (FrameNo == 0) {
      EXPECT_EQ(Trio->Phase, 2);
      EXPECT_EQ(Trio->Pole(0)->DrawOffset, (TPoint{0, -9}));
      EXPECT_EQ(Trio->Pole(1)->GetSprite()->EffectMode, 1);
      EXPECT_EQ(Trio->Pole(1)->GetSprite()->TintColor, 0xFFFFFFu);
    }
    if (FrameNo == 20) { EXPECT_EQ(Rate(0), 100); }
    if (FrameNo == 34) { EXPECT_EQ(Rate(0), 10); }  // the last dim step gives -5, set to 10
    if (FrameNo == 149) { EXPECT_EQ(Trio->Fairy(0)->State, TFairly::fsWaiting); }
    if (FrameNo == 150) {
      EXPECT_EQ(Trio->WaitReveal, 1);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Trio->Fairy(i)->ChainPos, i);
      EXPECT_EQ(Trio->Fairy(0)->Kind, TFairly::fkTrio);
      EXPECT_EQ(Trio->Fairy(0)->State, TFairly::fsTrioColouring);
    }
    if (FrameNo == 246) { EXPECT_EQ(Trio->Pole(1)->Visible, 1); }
  }
  // A flash reaches its peak every 32 frames: 20, 52, 84, 116, 148. The first four dim for 14
  // frames and rest for 18, as in 20 to 34 to 52. The fifth is cut short after 2 frames, when the
  // fade begins at 150.
  const std::vector<int> expected = {20, 34, 52, 66, 84, 98, 116, 130, 148, 150};
  EXPECT_EQ(phaseChanges, expected);
  // Pole 1 fades by 4 a step, the others by 5: all are hidden after 25 steps.
  EXPECT_EQ(Trio->PoleActive, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Alpha(i), 0);
    EXPECT_EQ(Trio->Pole(i)->Visible, 0);
  }
}

TEST_F(FairyTrioTest, ThePolesAreHiddenAtFrame247) {
  StartTrio();
  StartSequence();
  // The previous test still finds pole 1 visible at 246, so the two together fix the boundary from
  // both sides.
  EXPECT_EQ(RunUntil([this] { return Trio->PoleActive == 0; }), 247);
}

TEST_F(FairyTrioTest, TheDriftFreesThePoleCellsAndHopsBallZeroOnceAsTheGolemWakes) {
  StartTrio();
  for (int c = 7; c <= 9; ++c) EXPECT_EQ(Board->CellObstacle({c, 3}), 4);
  StartSequence();
  const int drift = RunUntil([this] { return Trio->Drifting == 1; });
  ASSERT_GT(drift, 150);
  EXPECT_EQ(Trio->Fairy(0)->DriftSpeed, 0.5);
  EXPECT_EQ(Trio->Fairy(1)->DriftSpeed, 0.7);
  // Compared in the very frame the drift begins, while the fairy's Y is still the one the target
  // was made from. A fairy at 40 would get the target 76; once it moves, the sum may no longer
  // match.
  EXPECT_EQ(Trio->Fairy(0)->DriftTargetY, RoundInt(Trio->Fairy(0)->Y) + 36);
  EXPECT_EQ(Trio->Fairy(2)->DriftTargetY, RoundInt(Trio->Fairy(2)->Y) + 48);
  Frame();
  for (int c = 7; c <= 9; ++c) EXPECT_EQ(Board->CellObstacle({c, 3}), 0);
  const int hop = RunUntil([this] { return Trio->StatueOffSent == 1; });
  ASSERT_GT(hop, drift);
  EXPECT_EQ(Trio->Ball(0)->State, osScriptedHop);
  // Comparing the whole list checks two things: the message went out in the hop's frame, and not
  // before.
  EXPECT_EQ(Recorder->FramesOf(msgGolemStatueOff), std::vector<int>{hop});
  bool anyNear = false;
  for (int i = 0; i < 3; ++i) anyNear = anyNear || Trio->Fairy(i)->NearStop == 1;
  EXPECT_TRUE(anyNear);
  // Every fairy comes near its stop; the hop and the message stay single.
  RunUntil([this] { return Trio->Swirling == 1; });
  EXPECT_EQ(Recorder->FramesOf(msgGolemStatueOff).size(), 1u);
}

TEST_F(FairyTrioTest, TheRingGrowsToSixtyAndEndsWithTheSecondBallsThenTheGolemsAttack) {
  StartTrio();
  StartSequence();
  const int swirl = RunUntil([this] { return Trio->Swirling == 1; });
  ASSERT_GT(swirl, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Trio->Fairy(i)->HoldHalf, 1);
  EXPECT_EQ(Trio->X, 80);
  EXPECT_EQ(Trio->Y, 60);
  for (int i = 0; i < TFairies::kFlashCount; ++i) {
    EXPECT_EQ(Trio->FlashBusy[i], i < 21 ? 1 : 0) << i;
    EXPECT_EQ(Trio->FlashSprites[i]->Visible, i < 21 ? 1 : 0) << i;
  }
  double maxRadius = 0;
  while (FrameNo < swirl + 169 + 85 + 20) {
    Frame();
    maxRadius = std::max(maxRadius, Trio->SwirlRadius);
    for (int i = 0; i < 21; ++i) {
      const TSprite* s = Trio->FlashSprites[i].get();
      // The ring is an ellipse around (80, 60), squashed to 0.7 in height; dividing by 0.7 makes
      // it a circle again. A sparkle at (80, 102) gives 42 / 0.7 = 60, which is the full radius.
      const double dx = s->X - 80.0, dy = (s->Y - 60.0) / 0.7;
      // The margin of 7 lets a sparkle lie up to 67 from the centre at radius 60. Positions are
      // whole pixels, and one pixel of height already counts as about 1.4 here.
      ASSERT_LE(std::sqrt(dx * dx + dy * dy), Trio->SwirlRadius + 5 + 2) << FrameNo;
    }
  }
  EXPECT_EQ(maxRadius, 60.0);
  EXPECT_EQ(Recorder->FramesOf(msgSecondBallAppear), std::vector<int>{swirl + 169});
  EXPECT_EQ(Recorder->FramesOf(msgGolemAttackOn), std::vector<int>{swirl + 169 + 85});
  // Ball 0 was built as kind 0 with start cell (8, 8); the second appearance changes both.
  EXPECT_EQ(Trio->Ball(0)->BallKind, 1);
  EXPECT_EQ(Trio->Ball(0)->StartCell, (TPoint{8, 4}));
  EXPECT_EQ(Trio->GolemAttackSent, 1);
  for (int i = 21; i < TFairies::kFlashCount; ++i) EXPECT_EQ(Trio->FlashSprites[i]->Visible, 0);
}

TEST_F(FairyTrioTest, TheGolemsTuneStarts45FramesAfterTheSecondBallsAndTheRingSoundWithTheAttack) {
  // The files have to exist before StartTrio, which broadcasts the message to load the stage
  // sounds.
  for (const char* name : {"snd014", "tama_circle"}) {
    auto wav = fixtures::MakeWav(1, 22050, 16, fixtures::Samples16(fixtures::Blip(22050, 0.5, 440, 8000)));
    Data.Dir.Write(std::string("Sound/") + name + ".wav", std::string(wav.begin(), wav.end()));
  }
  StartTrio();
  Game.QD->LoadSound("snd014", platform::JoinPath(Game.Scene->SoundDir, "snd014.wav"), 1, 0, "BGM");  // as the witch leaves it
  StartSequence();
  const int appear = RunUntil([this] { return Trio->SwirlDone == 1; });
  ASSERT_GT(appear, 0);
  // The checks sit on both sides of each start: silent after 44 frames and playing after 45, then
  // silent after 84 and playing after 85. The 85 is the same delay as that of msgGolemAttackOn.
  Frames(44);
  EXPECT_EQ(Game.QD->IsPlaying("snd014"), -1);
  Frame();
  EXPECT_NE(Game.QD->IsPlaying("snd014"), -1);
  Frames(39);
  EXPECT_EQ(Game.QD->IsPlaying("tama_circle"), -1);
  Frame();
  EXPECT_NE(Game.QD->IsPlaying("tama_circle"), -1);
}

TEST_F(FairyTrioTest, TheClearBannersFreezeStopsTheSequenceWhereItStands) {
  StartTrio();
  StartSequence();
  // This stops at frame 40, in the rest between the phase changes at 34 and 52. Unfrozen, the next
  // 100 frames would pass several more changes, so equal values prove the stop.
  Frames(41);
  const int rate = Rate(0), phase = Trio->PolePhase, timer = Trio->PoleTimer;
  Game.Scene->FreezeForClearBanner();
  EXPECT_EQ(Trio->Phase, 0);
  Frames(100);
  EXPECT_EQ(Rate(0), rate);
  EXPECT_EQ(Trio->PolePhase, phase);
  EXPECT_EQ(Trio->PoleTimer, timer);
}

TEST_F(FairyTrioTest, FrozenInTheRingTheSparklesStandStill) {
  StartTrio();
  StartSequence();
  ASSERT_GT(RunUntil([this] { return Trio->Swirling == 1; }), 0);
  Frames(30);
  std::vector<TPoint> at;
  for (int i = 0; i < 21; ++i) at.push_back({Trio->FlashSprites[i]->X, Trio->FlashSprites[i]->Y});
  const double radius = Trio->SwirlRadius;
  EXPECT_TRUE(Trio->HandleMessage(msgFreeze));
  Frames(20);
  for (int i = 0; i < 21; ++i) EXPECT_EQ((TPoint{Trio->FlashSprites[i]->X, Trio->FlashSprites[i]->Y}), at[i]);
  EXPECT_EQ(Trio->SwirlRadius, radius);
}

TEST_F(FairyTrioTest, TheStageEndTakesTheSparklesOffAndEndsTheEvent) {
  StartTrio();
  StartSequence();
  ASSERT_GT(RunUntil([this] { return Trio->Swirling == 1; }), 0);
  EXPECT_TRUE(Trio->HandleMessage(msgStageEnd));
  // Dead marks the event for removal, but the object still exists, so its sparkles can be read
  // below.
  EXPECT_TRUE(Trio->Dead);
  EXPECT_EQ(Trio->Phase, 0);
  for (int i = 0; i < TFairies::kFlashCount; ++i) {
    EXPECT_EQ(Trio->FlashBusy[i], 0);
    EXPECT_EQ(Trio->FlashSprites[i]->Visible, 0);
    EXPECT_EQ(Trio->FlashSprites[i]->Index, -1);  // on no screen
  }
  // The ID is copied before EndPlay, after which Trio should not be read.
  const int32_t ball = Trio->BallIDs[0];
  Game.Scene->EndPlay();
  EXPECT_EQ(Game.Scene->FindDango(ball), nullptr);
}

TEST_F(FairyTrioTest, TheEventAnswersItsSixMessagesOnly) {
  StartTrio();
  for (int code : {msgIsPlayer, msgIsBigBall, msgAllDefeated, msgBallHit, msgIsFairy})
    EXPECT_FALSE(Trio->HandleMessage(code)) << code;
  EXPECT_TRUE(Trio->HandleMessage(msgLoadStageSounds));
  EXPECT_NE(Game.QD->FindSound("tr_pole"), -1);
  EXPECT_TRUE(Trio->HandleMessage(msgFairiesStart));
  // The message itself moves the phase to 1; the first frame after it takes the phase on to 2.
  EXPECT_EQ(Trio->Phase, 1);
}

TEST_F(FairyTrioTest, AMissingMemberOfTheCastDoesNotHoldUpTheSequence) {
  StartTrio();
  // A fairy and a pole with different indexes go, so two of the three places are each left with
  // half their pair.
  Game.Scene->RemoveDango(Trio->FairyIDs[1]);
  Game.Scene->RemoveDango(Trio->PoleIDs[2]);
  StartSequence();
  // The golem's attack is the last broadcast of the sequence, so reaching it shows that no earlier
  // step waits for the missing two.
  EXPECT_GT(RunUntil([this] { return Trio->GolemAttackSent == 1; }), 0);
  EXPECT_EQ(Trio->Fairy(1), nullptr);
}

TEST(GeltoCastTest, TheGameCastsTheFairyTrioAndTheEnding) {
  TGeltoCast cast = GeltoCast();
  ASSERT_TRUE(cast.FairyTrio);
  ASSERT_TRUE(cast.Ending);
  EXPECT_NE(dynamic_cast<TFairies*>(cast.FairyTrio().get()), nullptr);
  EXPECT_NE(dynamic_cast<TGeltoEnding*>(cast.Ending().get()), nullptr);
}
