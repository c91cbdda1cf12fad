#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/enemies/EnemyFixture.h"

namespace {

class WalkerTest : public EnemyStageTest {
 protected:
  TBrimble& Walker(int i = 0) { return *MembersOf<TBrimble>().at(static_cast<size_t>(i)); }
  static void Tick(TBrimble& w, int frames = 1) {
    for (int i = 0; i < frames; ++i) w.Tick();
  }
};

}  // namespace

TEST_F(WalkerTest, PlacedOnItsCellFacingDownAndCounted) {
  LoadStage(Objects({"", "", "", "", "", ".....e"}));
  TBrimble& w = Walker();
  EXPECT_EQ(w.Priority, 15);
  EXPECT_EQ(w.TypeCode, 7);
  EXPECT_EQ(w.HitGroup, hgEnemy);
  EXPECT_EQ(w.Gravity, 1.0);
  EXPECT_EQ(w.OwnerRoster, &Roster());
  EXPECT_EQ(w.Board, &Board());
  EXPECT_EQ(w.HomeCell, (TPoint{5, 5}));
  EXPECT_EQ(w.Cell, (TPoint{5, 5}));
  EXPECT_EQ(w.X, 42);
  EXPECT_EQ(w.Y, 46);
  EXPECT_EQ(w.Heading, dirDown);
  EXPECT_EQ(w.Direction, dirDown);
  EXPECT_EQ(w.HitRadius, 6);
  EXPECT_EQ(w.Visible, 1);
  EXPECT_EQ(w.State, wsIdle);
  EXPECT_EQ(w.DepthBias, 10);
  EXPECT_EQ(Roster().RemainingCount, 1);
  EXPECT_EQ(Roster().InitialCount, 1);
  // Drawn 3 pixels above its foot point, the shadow under it.
  EXPECT_EQ(ChipName(w.Sprite.get()), "Walker1D");
  EXPECT_EQ(w.Sprite->X, 42);
  EXPECT_EQ(w.Sprite->Y, 43);
  EXPECT_EQ(ChipName(w.ShadowSprite.get()), "shadow7");
  EXPECT_EQ(w.ShadowSprite->Alpha, 60);
  EXPECT_EQ(w.ShadowSprite->X, 42);
  EXPECT_EQ(w.ShadowSprite->Y, 43);
  TPoint p;
  w.GetSpritePos(p);
  EXPECT_EQ(p, (TPoint{42, 43}));
}

TEST_F(WalkerTest, ASecondPlacementIsRefused) {
  LoadStage(Objects({}));
  auto* w = Roster().AddNewMember(std::make_unique<TBrimble>());
  EXPECT_TRUE(w->PlaceAt(4, 4));
  EXPECT_FALSE(w->PlaceAt(6, 6));
  EXPECT_EQ(w->Cell, (TPoint{4, 4}));
  EXPECT_EQ(Roster().RemainingCount, 1);
}

TEST_F(WalkerTest, ALegOfOneCellTakesFortyOneStepsAndAnArriveFrame) {
  LoadStage(Objects({"", "", "", "", "", ".....e"}));
  TBrimble& w = Walker();
  // Idle draw, then right of the three free directions, a leg of one cell, the slow speed.
  ScriptedRandom rnd({0, 1, 0, 0});
  Tick(w);
  EXPECT_EQ(rnd.Asked, (std::vector<int>{100, 3, 9, 2}));
  EXPECT_EQ(w.State, wsWalk);
  EXPECT_EQ(w.Direction, dirRight);
  EXPECT_EQ(w.Heading, dirRight);
  EXPECT_EQ(w.TargetCell, (TPoint{6, 5}));
  EXPECT_EQ(w.MoveStepCount, 40);
  EXPECT_EQ(w.MoveSpeed, 0.3);
  EXPECT_EQ(ChipName(w.Sprite.get()), "Walker1R");
  struct Frame { int frame; double x; } frames[] = {{1, 42}, {4, 42}, {5, 43}, {21, 48}, {40, 53}, {41, 54}};
  int at = 1;
  for (const auto& f : frames) {
    Tick(w, f.frame - at);
    at = f.frame;
    EXPECT_EQ(w.X, f.x) << "frame " << f.frame;
    EXPECT_EQ(w.ShadowX, f.x);
    EXPECT_EQ(w.ShadowY, 43);
    EXPECT_EQ(w.Sprite->X, static_cast<int>(f.x));
  }
  EXPECT_EQ(w.State, wsArrive);
  EXPECT_EQ(w.Cell, (TPoint{5, 5}));
  Tick(w);  // frame 42: arrive
  EXPECT_EQ(w.Cell, (TPoint{6, 5}));
  EXPECT_EQ(w.Heading, dirRight);
  EXPECT_EQ(w.State, wsIdle);
  // The next leg may not go right again: left, up and down are offered.
  rnd.Asked.clear();
  rnd.Then({0, 2, 1, 1});
  Tick(w);
  EXPECT_EQ(rnd.Asked, (std::vector<int>{100, 3, 6, 2}));
  EXPECT_EQ(w.Direction, dirDown);
  EXPECT_EQ(w.TargetCell, (TPoint{6, 7}));
  EXPECT_EQ(w.MoveStepCount, 40);  // two cells at 0.6
}

TEST_F(WalkerTest, ABoxedInWalkerNeverMovesAndKeepsFacingDown) {
  LoadStage(Objects({"", "", "", "", ".....W", "....WeW", ".....W"}));
  TBrimble& w = Walker();
  Game.Frames(100);
  EXPECT_EQ(w.X, 42);
  EXPECT_EQ(w.Y, 46);
  EXPECT_EQ(w.Cell, (TPoint{5, 5}));
  EXPECT_EQ(ChipName(w.Sprite.get()), "Walker1D");
}

TEST_F(WalkerTest, TwoWalkersHeadOnBothTurnBackToTheirLegStarts) {
  LoadStage(Objects({"", "", "", "", "", "....e...e"}));
  TBrimble& a = Walker(0);
  TBrimble& b = Walker(1);
  // a: right, three cells, fast; b: left, three cells, fast.
  ScriptedRandom rnd({0, 1, 2, 1, 0, 0, 2, 1});
  Tick(a);
  Tick(b);
  ASSERT_EQ(a.TargetCell, (TPoint{7, 5}));
  ASSERT_EQ(b.TargetCell, (TPoint{5, 5}));
  int frames = 0;
  while ((a.Direction == dirRight || b.Direction == dirLeft) && frames < 60) {
    Tick(a);
    Tick(b);
    ++frames;
    ASSERT_LT(a.X, b.X);
  }
  EXPECT_LT(frames, 40);
  EXPECT_EQ(a.Direction, dirLeft);
  EXPECT_EQ(b.Direction, dirRight);
  EXPECT_EQ(a.TargetCell, (TPoint{4, 5}));
  EXPECT_EQ(b.TargetCell, (TPoint{8, 5}));
  EXPECT_EQ(a.Heading, dirRight);  // the direction before the reversal
  EXPECT_EQ(a.ReverseToggle, 1);
  EXPECT_EQ(ChipName(a.Sprite.get()), "Walker1L");
  EXPECT_LE(std::abs(b.X - a.X), 9 + 1);  // blocked within reach (b moved once more)
  // They walk back apart and arrive where their legs began.
  for (int i = 0; i < 60 && (a.State != wsIdle || b.State != wsIdle); ++i) {
    if (a.State != wsIdle) Tick(a);
    if (b.State != wsIdle) Tick(b);
  }
  EXPECT_EQ(a.Cell, (TPoint{4, 5}));
  EXPECT_EQ(b.Cell, (TPoint{8, 5}));
  EXPECT_EQ(a.X, 30);
  EXPECT_EQ(b.X, 78);
  // A second reversal heads for the leg's target again.
  a.ReverseMove();
  EXPECT_EQ(a.TargetCell, (TPoint{7, 5}));
  EXPECT_EQ(a.ReverseToggle, 0);
}

TEST_F(WalkerTest, AfterAReversalOneBlockIsIgnoredThenItTurnsAgain) {
  LoadStage(Objects({"", "", "", "", "", "....e"}));
  TBrimble& w = Walker();
  ScriptedRandom rnd({0, 1, 2, 0});  // right, three cells, slow
  Tick(w);
  Tick(w, 60);
  ASSERT_EQ(w.Direction, dirRight);
  // Squeezed: one enemy just within reach ahead, one behind.
  FakeEnemy ahead(800, w.X + 9, w.Y);  // the next step does not move it: 18.3 px truncated
  FakeEnemy behind(801, w.X - 8, w.Y);
  Board().AddMover(&ahead);
  Board().AddMover(&behind);
  const double x = w.X;
  Tick(w);
  EXPECT_EQ(w.Direction, dirLeft);  // blocked ahead: reversed
  EXPECT_EQ(w.X, x);                // the step was undone
  EXPECT_EQ(w.GraceFlag, 1);
  EXPECT_EQ(w.TargetCell, (TPoint{4, 5}));
  Tick(w);
  EXPECT_EQ(w.Direction, dirLeft);  // the block behind is ignored once
  EXPECT_EQ(w.MoveStep, 1);
  EXPECT_EQ(w.GraceFlag, 0);
  Tick(w);
  EXPECT_EQ(w.Direction, dirRight);  // from the second frame on it turns again
  EXPECT_EQ(w.TargetCell, (TPoint{7, 5}));
}

TEST_F(WalkerTest, ABallHitKnocksItUpAndItVanishesThirteenFramesLater) {
  LoadStage(Objects({"", "", "", "", "", ".....e"}));
  TBrimble& w = Walker();
  ScriptedRandom rnd({0, 1, 0, 0});
  Tick(w, 11);  // three pixels along its leg
  ASSERT_EQ(w.X, 45);
  EXPECT_TRUE(w.HandleMessage(msgBallHit));
  EXPECT_EQ(w.HitReaction, hrDefeated);
  EXPECT_EQ(w.Dying, 1);
  EXPECT_EQ(ChipName(w.Sprite.get()), "brimbledmg");
  EXPECT_EQ(w.Sprite->LoopMode, lmOnce);
  // Reported to the tally, then the roster: the last defeat clears the stage.
  EXPECT_EQ(Counter().LastDefeatedCode, 7);
  EXPECT_EQ(Counter().Chain, 1);
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_EQ(Log->Codes, (std::vector<int>{msgAllDefeated}));
  EXPECT_EQ(Game.Scene->StageClearRequest, 1);
  const double bounce[] = {-6, -11, -15, -18, -20, -21, -21, -20, -18, -15, -11, -6, 0};
  for (int i = 0; i < 13; ++i) {
    if (i > 0) Tick(w);
    EXPECT_EQ(w.BounceOffset.dy, bounce[i]) << i;
    EXPECT_EQ(w.Sprite->Y, static_cast<int>(46 - 3 + bounce[i])) << i;
    EXPECT_EQ(w.ShadowY, 43);  // the shadow stays at the foot
    EXPECT_EQ(w.X, 45);
    EXPECT_EQ(w.Visible, i < 12 ? 1 : 0) << i;
  }
  EXPECT_EQ(w.State, wsGone);
  // No longer touched by anything.
  PlainMover player(700, w.X, w.Y);
  int key = qkPlayerBody;
  EXPECT_EQ(w.HitTest(&player, key), -1);
  Tick(w, 10);
  EXPECT_EQ(w.State, wsGone);
  EXPECT_FALSE(w.Dead);
}

TEST_F(WalkerTest, MessagesItAnswers) {
  LoadStage(Objects({"", "", "", "", "", ".....e"}));
  TBrimble& w = Walker();
  struct Case { int code; bool answer; } cases[] = {
      {msgPlayerContact, true}, {msgLoadStageSounds, true}, {msgIsBlock, false},  {msgFreeze, false},
      {msgStageEnd, false},     {msgIsIdleFireShot, false}, {msgCanJumpOver, false}};
  for (const auto& c : cases) EXPECT_EQ(w.HandleMessage(c.code), c.answer) << c.code;
  EXPECT_FALSE(w.Dead);
  EXPECT_EQ(w.Dying, 0);
}

TEST_F(WalkerTest, TheDepthSortSetsTheShadowBehind) {
  LoadStage(Objects({"", "", "", "", "", ".....e"}));
  TBrimble& w = Walker();
  w.SetDrawOrder(33);
  EXPECT_EQ(w.Sprite->Priority, 33);
  EXPECT_EQ(w.ShadowSprite->Priority, 500);
}
