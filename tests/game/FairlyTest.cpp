// The fairy: its message answers, the stage fairy's appear-hover-leave cycle
// and the fairy bonus, the chained and trio kinds, and the ending flight.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "framework/Random.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/Fairly.h"
#include "tests/game/FlowHarness.h"
#include "tests/game/HeroFixture.h"

namespace {

// Starts a real game on stage 0 and borrows the fairy that the scene created. The scene keeps
// ownership, so the pointer is of use only while the stage lives.
class FairlyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.Start();
    game.PlayStage(0);
    for (int i = 0; i < game.Scene().DangoCount() && !fairy; ++i)
      fairy = dynamic_cast<TFairly*>(game.Scene().Dangos(i));
    // A fatal failure in SetUp makes the framework skip the test body, so no test goes on with a
    // null fairy.
    ASSERT_NE(fairy, nullptr);
  }
  // The random script outlives a single test. One test installs a lambda that refers to a local
  // variable, which would dangle if the script stayed in place.
  void TearDown() override { ClearRandomScript(); }
  // Expected positions go through the fairy's own conversion. Only the first test ties it to the
  // board, at 6 pixels right and 3 down from the cell's pixel; the others would follow a change of
  // that offset.
  TPoint Anchor(const TPoint& c) {
    TPoint p;
    fairy->CellToAnchor(c, p);
    return p;
  }
  TFlowGame game;
  TFairly* fairy = nullptr;
};

TEST_F(FairlyTest, IsCreatedHiddenAndWaitingForEveryStage) {
  EXPECT_EQ(fairy->Kind, TFairly::fkStage);
  EXPECT_EQ(fairy->State, TFairly::fsWaiting);
  EXPECT_EQ(fairy->Visible, 0);
  EXPECT_EQ(fairy->TypeCode, 5);
  EXPECT_EQ(fairy->HitGroup, hgFairy);
  EXPECT_EQ(fairy->Priority, 6);
  EXPECT_EQ(fairy->Sprite->Chip->Name(), "fairly1");
  EXPECT_EQ(fairy->ShadowSprite->Chip->Name(), "fshadow1");
  EXPECT_EQ(fairy->Sprite->EffectMode, 1);
  EXPECT_EQ(fairy->Board, game.Scene().Board.get());
  TPoint p;
  game.Scene().Board->CellToPixel({3, 4}, p);
  EXPECT_EQ(Anchor({3, 4}), (TPoint{p.X + 6, p.Y + 3}));
}

// The return value is the answer to a question and not a mere receipt: "unbound" follows Bound and
// "unseen" follows HasAppeared. Scripted overrides both, so the same fairy with both flags at 0
// answers false to everything tried here, the stage end included.
TEST_F(FairlyTest, AnswersItsMessages) {
  struct Case {
    const char* name;
    uint8_t bound, appeared, scripted;
    int code;
    bool answer;
  };
  const Case cases[] = {
      {"an unbound fairy", 0, 0, 0, msgIsUnboundFairy, true},
      {"a bound fairy", 1, 0, 0, msgIsUnboundFairy, false},
      {"never seen", 0, 0, 0, msgFairyUnseen, true},
      {"seen", 1, 1, 0, msgFairyUnseen, false},
      {"is a fairy", 1, 1, 0, msgIsFairy, true},
      {"freeze", 0, 0, 0, msgFreeze, true},
      {"stage start", 0, 0, 0, msgStageStart, true},
      {"not the player", 0, 0, 0, msgIsPlayer, false},
      {"not a ball", 0, 0, 0, msgIsBigBall, false},
      {"scripted: not unbound", 0, 0, 1, msgIsUnboundFairy, false},
      {"scripted: not unseen", 0, 0, 1, msgFairyUnseen, false},
      {"scripted: not a fairy", 0, 0, 1, msgIsFairy, false},
      {"scripted: ignores the freeze", 0, 0, 1, msgFreeze, false},
      {"scripted: ignores the stage end", 0, 0, 1, msgStageEnd, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fairy, so it is activated again and its three flags are set anew before
    // each message.
    fairy->Activate();
    fairy->Bound = c.bound;
    fairy->HasAppeared = c.appeared;
    fairy->Scripted = c.scripted;
    EXPECT_EQ(fairy->HandleMessage(c.code), c.answer);
    EXPECT_FALSE(fairy->Dead);
  }
  fairy->Scripted = 0;
  // The stage end comes last because it kills the fairy, after which no further case could use it.
  EXPECT_TRUE(fairy->HandleMessage(msgStageEnd));
  EXPECT_TRUE(fairy->Dead);
  EXPECT_EQ(fairy->Sprite->GetOwner() == nullptr || fairy->Sprite->Index < 0, true);
}

TEST_F(FairlyTest, AppearsAtTheBallsTargetHoversAndMovesOnEachRequest) {
  int draws = 0;
  SetRandomScript([&draws](int n) {
    // Only draws out of 100 are counted, which are the ones that choose the sound; other random
    // calls get 0 as well but leave the count alone.
    if (n == 100) ++draws;
    return 0;
  });
  fairy->SetTargetCell({5, 4});
  fairy->RequestAppear();
  // A single frame takes the fairy from waiting to hovering at the target. Its shadow lies 4
  // pixels to the left of it and 4 below.
  game.Frame();
  EXPECT_EQ(fairy->State, TFairly::fsHover);
  EXPECT_EQ(fairy->CurCell, (TPoint{5, 4}));
  EXPECT_EQ(fairy->X, Anchor({5, 4}).X);
  EXPECT_EQ(fairy->Y, Anchor({5, 4}).Y);
  EXPECT_EQ(fairy->ShadowX, Anchor({5, 4}).X - 4);
  EXPECT_EQ(fairy->ShadowY, Anchor({5, 4}).Y + 4);
  EXPECT_EQ(fairy->Visible, 1);
  EXPECT_EQ(fairy->HasAppeared, 1);
  EXPECT_EQ(draws, 0);  // the first appearance of the stage always plays "fairly2"
  EXPECT_FALSE(fairy->HandleMessage(msgFairyUnseen));
  // A new request while hovering: it leaves, and reappears at the new target.
  fairy->SetTargetCell({8, 6});
  fairy->RequestAppear();
  game.Frame();
  // The request doesn't move the fairy directly: in the same frame it turns to the leaving chip
  // and loses its shadow, and the new cell applies only when it reappears.
  EXPECT_EQ(fairy->State, TFairly::fsLeaving);
  EXPECT_EQ(fairy->Sprite->Chip->Name(), "erfairly1");
  EXPECT_EQ(fairy->ShadowSprite->Visible, 0);
  int frames = 0;
  // The limit of 50 frames ends the loop if the fairy never returns; the cell checks below then
  // fail instead of the test hanging.
  while (fairy->State != TFairly::fsHover && frames < 50) {
    game.Frame();
    ++frames;
  }
  EXPECT_EQ(fairy->CurCell, (TPoint{8, 6}));
  EXPECT_EQ(fairy->X, Anchor({8, 6}).X);
  EXPECT_EQ(draws, 1);  // later appearances choose their sound
}

TEST_F(FairlyTest, ARequestWhileLeavingMakesItLeaveAgainRightAfterItReappears) {
  fairy->SetTargetCell({5, 4});
  fairy->RequestAppear();
  game.Frame();
  fairy->SetTargetCell({6, 4});
  fairy->RequestAppear();
  game.Frame();
  ASSERT_EQ(fairy->State, TFairly::fsLeaving);
  fairy->SetTargetCell({7, 4});
  // This request arrives when the departure for {6,4} is already running. It isn't merged into
  // that departure but stays raised, and so triggers a second one as soon as the fairy hovers
  // again.
  fairy->RequestAppear();
  std::vector<uint8_t> states;
  for (int i = 0; i < 40; ++i) {
    game.Frame();
    // Only changes of state are recorded, so the check covers the order of the states and not how
    // many frames each one lasts.
    if (states.empty() || states.back() != fairy->State) states.push_back(fairy->State);
  }
  // leaving, gone, back the next frame at the pending target, then straight out again.
  ASSERT_GE(states.size(), 5u);
  EXPECT_EQ(states[0], TFairly::fsLeaving);
  EXPECT_EQ(states[1], TFairly::fsGone);
  EXPECT_EQ(states[2], TFairly::fsAppear);
  EXPECT_EQ(states[3], TFairly::fsHover);
  EXPECT_EQ(states[4], TFairly::fsLeaving);
  // The second departure has used up the request; were it still raised, the fairy would go on
  // leaving after every return.
  EXPECT_EQ(fairy->AppearRequested, 0);
}

TEST_F(FairlyTest, AnAlternateTargetIsTakenAtTheNextReappearance) {
  fairy->SetTargetCell({5, 4});
  fairy->RequestAppear();
  game.Frame();
  fairy->SetTargetCell({6, 4});
  fairy->RequestAppear();
  // The alternate is set after the request for {6,4} and before the frame that handles it, and it
  // wins: the fairy comes back at {9,9}.
  fairy->SetAlternateTarget({9, 9});
  game.Frame();
  ASSERT_EQ(fairy->State, TFairly::fsLeaving);
  for (int i = 0; i < 40 && fairy->State != TFairly::fsHover; ++i) game.Frame();
  EXPECT_EQ(fairy->CurCell, (TPoint{9, 9}));
}

TEST_F(FairlyTest, LeavesBeforeTheBallArrivesOnlyWhileHovering) {
  // Two frames remain here, few enough to leave, but a waiting fairy isn't on screen and ignores
  // the call.
  fairy->LeaveBeforeArrival(10, 12);
  EXPECT_EQ(fairy->State, TFairly::fsWaiting);
  fairy->RequestAppear();
  game.Frame();
  fairy->LeaveBeforeArrival(1, 10);  // five or more frames to go
  EXPECT_EQ(fairy->State, TFairly::fsHover);
  // 10 - 6 leaves 4 frames, under the limit of five, so the hovering fairy goes; the call before
  // left 9 and changed nothing.
  fairy->LeaveBeforeArrival(6, 10);
  EXPECT_EQ(fairy->State, TFairly::fsLeaving);
}

TEST_F(FairlyTest, BobsOnePixelUpForThirtyFramesInEverySixty) {
  fairy->RequestAppear();
  game.Frame();
  // Y is the fixed base. The bob shows only in the sprite's position, so lifted holds 0 or -1 for
  // each frame.
  const double y = fairy->Y;
  std::vector<int> lifted;
  for (int f = 1; f <= 240; ++f) {
    game.Frame();
    lifted.push_back(fairy->Sprite->Y - static_cast<int>(y));
  }
  int ups = 0;
  for (int v : lifted) ups += v == -1;
  // 240 frames are four rounds of 60 with 30 lifted frames each, hence 120. The two loops below
  // fix the phase as well: the first 30 frames after appearing are level, the next 30 lifted.
  EXPECT_EQ(ups, 120);
  for (int f = 0; f < 30; ++f) EXPECT_EQ(lifted[static_cast<size_t>(f)], 0) << f;
  for (int f = 30; f < 60; ++f) EXPECT_EQ(lifted[static_cast<size_t>(f)], -1) << f;
}

TEST_F(FairlyTest, TheFreezeHidesTheStageFairyAndTheStageEndKillsIt) {
  fairy->RequestAppear();
  game.Frame();
  game.Scene().FreezeForClearBanner();
  EXPECT_FALSE(fairy->Active);
  EXPECT_EQ(fairy->Visible, 0);
  // The ID is saved first because the fairy may no longer exist after EndPlay; the lookup by ID
  // avoids touching the old pointer.
  const int32_t id = fairy->ID;
  game.Scene().EndPlay();
  EXPECT_EQ(game.Scene().FindDango(id), nullptr);
}

// Two separate conditions block the ball's calls. First the fairy is of the stage kind but
// scripted, and even its target cell stays as it was; then it is unscripted but chained, and the
// request is still ignored.
TEST_F(FairlyTest, TheBallsCallsReachOnlyAStageFairy) {
  fairy->Scripted = 1;
  fairy->SetTargetCell({4, 4});
  fairy->RequestAppear();
  EXPECT_EQ(fairy->AppearRequested, 0);
  EXPECT_NE(fairy->NextCell, (TPoint{4, 4}));
  fairy->Scripted = 0;
  fairy->Kind = TFairly::fkChained;
  fairy->RequestAppear();
  EXPECT_EQ(fairy->AppearRequested, 0);
}

TEST_F(FairlyTest, ChainedToABallItHoversTwentyPixelsAboveIt) {
  fairy->AttachToBall({5, 5}, 1, 2);
  EXPECT_EQ(fairy->Kind, TFairly::fkChained);
  EXPECT_EQ(fairy->State, TFairly::fsChainedHover);
  EXPECT_EQ(fairy->Sprite->Chip->Name(), "last1");
  // The anchor is shifted by a fixed 2 and 8 pixels, plus the 1 and 2 handed to AttachToBall, so
  // the fairy sits 3 pixels right and 10 down.
  EXPECT_EQ(fairy->X, Anchor({5, 5}).X + 2 + 1);
  EXPECT_EQ(fairy->Y, Anchor({5, 5}).Y + 8 + 2);
  EXPECT_EQ(fairy->Visible, 1);
  game.Frame();
  // The 20 pixels of height and the bob go into the sprite alone. Y keeps the lower position, so
  // code that reads Y doesn't see the fairy as raised.
  EXPECT_EQ(fairy->Sprite->Y, static_cast<int>(fairy->Y) + fairy->BobY - 20);
  EXPECT_EQ(fairy->ShadowSprite->Alpha, 60);
}

TEST_F(FairlyTest, ATrioFairyTakesOnItsColoursThenWhitensAway) {
  fairy->Kind = TFairly::fkTrio;
  fairy->ChainPos = 0;
  // The state is set by hand to enter the sequence at its start, without the scene that would
  // normally lead there.
  fairy->State = TFairly::fsTrioStart;
  game.Frame();
  // The tint begins at 95 and must have run down to 0 by the time the fairy is shown, while the
  // shadow never gets stronger than 60.
  EXPECT_EQ(fairy->Sprite->TintRate, 95);
  EXPECT_EQ(fairy->Sprite->TintColor, 0x989898u);
  EXPECT_EQ(fairy->Sprite->Chip->Name(), "first3");
  int frames = 0;
  while (fairy->State != TFairly::fsTrioShown && frames < 300) {
    game.Frame();
    ++frames;
    EXPECT_LE(fairy->ShadowSprite->Alpha, 60);
  }
  EXPECT_EQ(fairy->Sprite->TintRate, 0);
  EXPECT_EQ(fairy->Sprite->TintColor, 0xFFFFFFu);
  EXPECT_EQ(fairy->Revealed, 1);
  // The sequence moves it on: a drift down to its stop, a hold, the whitening.
  fairy->DriftTargetY = static_cast<int32_t>(fairy->Y) + 30;
  fairy->DriftSpeed = 1;
  // Revealed is already 1 from the first half. Clearing it lets the check at the end prove that
  // the second half sets it again.
  fairy->Revealed = 0;
  fairy->State = TFairly::fsTrioDriftStart;
  frames = 0;
  while (fairy->State != TFairly::fsTrioGone && frames < 500) {
    game.Frame();
    ++frames;
  }
  EXPECT_EQ(fairy->State, TFairly::fsTrioGone);
  // Both flags are marks left on the way, so finding them set shows that the drift neared its stop
  // and the hold was passed, rather than the state jumping straight to the end.
  EXPECT_EQ(fairy->NearStop, 1);
  EXPECT_EQ(fairy->HoldHalf, 1);
  EXPECT_EQ(fairy->Revealed, 1);
  EXPECT_LT(fairy->Sprite->Alpha, 1);
  EXPECT_EQ(fairy->ShadowSprite->Alpha, 0);
}

TEST_F(FairlyTest, TheEndingFairiesFlyOffTheLastWithANinetyNineFrameSpiral) {
  struct Case {
    uint8_t pos;
    double startX;
  };
  // One fairy flies all three places in turn, which works only because ResetToStageFairy puts it
  // back between them.
  for (const Case& c : {Case{0, 60}, Case{1, 70}, Case{2, 80}}) {
    SCOPED_TRACE(int(c.pos));
    fairy->StartEndingFlight(c.pos, c.startX, 60);
    EXPECT_EQ(fairy->Kind, TFairly::fkEnding);
    EXPECT_EQ(fairy->Scripted, 1);
    EXPECT_FALSE(fairy->HandleMessage(msgIsUnboundFairy));
    EXPECT_FALSE(fairy->HandleMessage(msgFairyUnseen));
    int spiralFrames = 0, frames = 0;
    double radiusAtStart = 0;
    while (fairy->State != TFairly::fsEndDone && frames < 800) {
      // The fairies at places 0 and 1 are checked in fsEndWait, so the loop stops there for them.
      // The one at place 2 may pass through that state and runs on to fsEndDone.
      if (c.pos != 2 && fairy->State == TFairly::fsEndWait) break;
      game.Frame();
      ++frames;
      if (fairy->State == TFairly::fsEndSpiral) {
        // The radius is read after the first spiral frame has run, so it may already have shrunk
        // by one step.
        if (spiralFrames == 0) radiusAtStart = fairy->Radius;
        ++spiralFrames;
      }
    }
    if (c.pos == 2) {
      EXPECT_EQ(spiralFrames, 99);
      // At 0.06 a frame, 99 frames take off 5.94, from about 16.97 (the root of 288) down to about
      // 11.03. The tolerance of 0.07 leaves room for one step more or less.
      EXPECT_NEAR(radiusAtStart - fairy->Radius, 99 * 0.06, 0.07);
      EXPECT_NEAR(radiusAtStart, std::sqrt(288.0), 0.07);
      EXPECT_EQ(fairy->State, TFairly::fsEndDone);
      EXPECT_GT(fairy->X, c.startX + 60);
    } else {
      EXPECT_EQ(fairy->State, TFairly::fsEndWait);
      EXPECT_GT(fairy->X, c.startX + 60);
    }
    fairy->ResetToStageFairy();
    EXPECT_EQ(fairy->Kind, TFairly::fkStage);
    // The reset gives place 2 whichever place was flown, so a place of 0 or 1 doesn't linger in
    // the stage fairy.
    EXPECT_EQ(fairy->ChainPos, 2);
  }
}

// The stage fairy with the game's player and big ball.
class FairlyWithBallTest : public HeroTest {
 protected:
  FairlyWithBallTest() {
    namespace fs = std::filesystem;
    // The fairy's three image files are copied into the fixture's own data folder before any stage
    // is loaded, replacing copies that are already there.
    for (const char* name : {"fairly.spr", "fairly.bmp", "fairly_Mask.bmp"})
      fs::copy_file(fs::path(GELTO_BIN_DIR) / "Data" / name, Data.Dir.Path / "Data" / name,
                    fs::copy_options::overwrite_existing);
  }
  // Writes a small stage and loads it with the real player, big ball and fairy, while the rest of
  // the cast stays the recording one. The value returned for each written layer goes into every
  // row of MapChecks, so the checks match this stage whichever row the scene consults. It must run
  // before a test uses Ball or Fairy.
  void PlayWithFairy() {
    HeroStage s = OpenField();
    PutAt(s.Objects, 4, 6, 'g');
    PutAt(s.Markers, 5, 6, 'T');
    for (TPoint c : {TPoint{10, 3}, TPoint{12, 9}}) PutAt(s.Markers, c.X, c.Y, 'b');
    auto legend = HeroLegend();
    std::array<uint32_t, kStageLayerCount> checks = {
        Data.WriteLayer("Stage1.map", s.Water, legend), Data.WriteLayer("Stage1.map2", s.Ground, legend),
        Data.WriteLayer("Stage1.map3", s.Objects, legend), Data.WriteLayer("Stage1.map4", s.Markers, legend)};
    TGeltoCast cast = Game.RecordingCast();
    cast.Player = [] { return std::make_unique<TGelto>(); };
    cast.BigBall = [] { return std::make_unique<TOhaGeltoDama>(); };
    cast.Fairy = [] { return std::make_unique<TFairly>(); };
    Game.Start(cast);
    Game.Scene->StageList = {"Stage1"};
    Game.Scene->CurrentStage = 0;
    for (auto& row : Game.Scene->MapChecks) row = checks;
    Game.Scene->SendToAll(msgNewRun);
    ASSERT_TRUE(Game.Scene->LoadStage());
    Ball = dynamic_cast<TOhaGeltoDama*>(Game.Scene->Board->FindBigBall());
    for (int i = 0; i < Game.Scene->DangoCount() && !Fairy; ++i)
      Fairy = dynamic_cast<TFairly*>(Game.Scene->Dangos(i));
    ASSERT_NE(Ball, nullptr);
    ASSERT_NE(Fairy, nullptr);
  }
  TFairly* Fairy = nullptr;
};

TEST_F(FairlyWithBallTest, TheBallBindsTheFairyWhichShowsItsNextCellAndLosesTheBonus) {
  NoChance();
  PlayWithFairy();
  EXPECT_EQ(Fairy->Bound, 1);
  EXPECT_FALSE(Fairy->HandleMessage(msgIsUnboundFairy));
  // The ball comes out and hovers; at its first relocation choice the fairy appears.
  Game.Scene->Broadcast(msgSmallBallsCollected);
  int frames = 0;
  while (Fairy->HasAppeared == 0 && frames < 400) {
    Frame();
    ++frames;
  }
  ASSERT_EQ(Fairy->HasAppeared, 1);
  // The loop ends as soon as HasAppeared is set; one more frame runs before the visible state and
  // the cell are compared with the ball's choice.
  Frame();
  EXPECT_EQ(Fairy->Visible, 1);
  EXPECT_EQ(Fairy->CurCell, Ball->NextCell);
  Game.Scene->Broadcast(msgAllDefeated);
  // The fairy has been seen by now, so the end of the fight gives no bonus.
  EXPECT_EQ(Game.Scene->EnemyCounter->FairyBonus, 0);
}

TEST_F(FairlyWithBallTest, AFairyThatNeverAppearedGivesTheFairyBonus) {
  NoChance();
  PlayWithFairy();
  // Five frames pass without the message that brings the ball out, so the fairy is bound to the
  // ball but never shows itself. Being bound doesn't cost the bonus; appearing does.
  Frames(5);
  Game.Scene->Broadcast(msgAllDefeated);
  EXPECT_EQ(Game.Scene->EnemyCounter->FairyBonus, 1);
  auto& tally = *Game.Scene->EnemyCounter;
  tally.BuildBonusRows();
  bool found = false;
  // The row is found by caption and points because its index depends on which other bonuses the
  // stage has earned.
  for (int i = 0; i < tally.BonusRowCount; ++i)
    found = found || (tally.BonusRow(i).Caption == "妖精ボーナス" && tally.BonusRow(i).Total == 10000);
  EXPECT_TRUE(found);
}

}  // namespace
