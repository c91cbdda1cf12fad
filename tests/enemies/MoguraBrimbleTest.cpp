#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/enemies/MoleWaveTestFixture.h"

namespace {

class MoguraBrimbleTest : public MoleWaveStageTest {
 protected:
  // Walker 0 sent along the path of the only command of a script, with the
  // generator's draws from then on.
  TMoguraBrimble& Send(const std::string& Path, std::vector<int> Draws = {}) {
    StartWave();
    UseScript(Path);
    Rnd.reset();  // the old script goes first: its end clears the generator
    Rnd = std::make_unique<ScriptedRandom>(Draws);
    TMoguraBrimble& w = Walker(0);
    w.StartWalker(0);
    return w;
  }
  void TearDown() override { Rnd.reset(); }
  static void Tick(TMoguraBrimble& w, int frames = 1) {
    for (int i = 0; i < frames; ++i) w.Tick();
  }
  std::unique_ptr<ScriptedRandom> Rnd;
};

}  // namespace

TEST_F(MoguraBrimbleTest, TheControllerPoolsElevenHiddenCountedWalkersAndElevenOwnedMoles) {
  StartWave();
  EXPECT_EQ(Roster().RemainingCount, 11);
  for (int i = 0; i < 11; ++i) {
    TMoguraBrimble& w = Walker(i);
    EXPECT_EQ(w.TypeCode, 24);
    EXPECT_EQ(w.Priority, 16);
    EXPECT_EQ(w.Controller, Owner);
    EXPECT_EQ(w.MemberIndex, i);
    EXPECT_EQ(w.State, mwPooled);
    EXPECT_EQ(w.Visible, 0);
    EXPECT_EQ(w.Sprite->Visible, 0);
    EXPECT_EQ(w.ShadowSprite->Alpha, 60);
    EXPECT_EQ(w.HomeCell, (TPoint{8, 1}));
    EXPECT_EQ(w.MoveSpeed, 0.8);
    EXPECT_EQ(w.Gravity, 0.3);
    EXPECT_EQ(Mole(i).Owned, 1);
    EXPECT_EQ(Mole(i).State, mgHidden);
    // Every mole was slowed when the script was built.
    EXPECT_EQ(Mole(i).WalkSpeed, 0.8);
  }
  EXPECT_EQ(Owner->State, moWaiting);
  EXPECT_EQ(Owner->Visible, 0);
  EXPECT_EQ(Owner->TypeCode, 25);
  EXPECT_TRUE(Owner->IsNonBlocking());
  // A pooled walker is in nobody's way.
  FakeEnemy probe(900, Walker(0).X, Walker(0).Y);
  int key = hgEnemy;
  EXPECT_EQ(Walker(0).HitTest(&probe, key), -1);
  EXPECT_EQ(Owner->HitTest(&probe, key), -1);
}

TEST_F(MoguraBrimbleTest, APlainPathIsWalkedStepByStepAndTheWalkerGoesBackToThePool) {
  TMoguraBrimble& w = Send("spawn 0,9R 3,9R 3,6U");
  const TPoint a0 = Anchor({0, 9}), a1 = Anchor({3, 9}), a2 = Anchor({3, 6});
  // Started on step 0's anchor, with its first walk frame (fraction 0) run.
  EXPECT_EQ(w.Visible, 1);
  EXPECT_EQ(w.State, mwWalk);
  EXPECT_EQ(w.X, a0.X);
  EXPECT_EQ(w.Y, a0.Y);
  EXPECT_EQ(w.MoveStepCount, 32);  // 36 pixels at 1.1
  EXPECT_EQ(w.MoveStep, 1);
  EXPECT_EQ(w.Direction, dirRight);
  EXPECT_EQ(ChipName(w.Sprite.get()), "Walker1R");
  Tick(w);
  EXPECT_EQ(w.X, a0.X + 1);
  Tick(w, 31);
  EXPECT_EQ(w.State, mwArrive);
  EXPECT_EQ(w.X, a1.X);
  // The arrival also runs the next step's first walk frame: the corner is
  // shown in two frames.
  Tick(w);
  EXPECT_EQ(w.State, mwWalk);
  EXPECT_EQ(w.X, a1.X);
  EXPECT_EQ(w.Y, a1.Y);
  EXPECT_EQ(w.Cell, (TPoint{3, 9}));
  EXPECT_EQ(w.Direction, dirUp);
  EXPECT_EQ(ChipName(w.Sprite.get()), "Walker1U");
  Tick(w, 32);
  EXPECT_EQ(w.State, mwArrive);
  EXPECT_EQ(w.Y, a2.Y);
  Tick(w);
  EXPECT_EQ(w.State, mwNextStep);
  EXPECT_EQ(w.Finished, 1);
  Tick(w);
  EXPECT_EQ(w.State, mwFinished);
  EXPECT_EQ(w.Visible, 1);
  Tick(w);
  EXPECT_EQ(w.State, mwPooled);
  EXPECT_EQ(w.Visible, 0);
  EXPECT_EQ(w.Sprite->Visible, 0);
}

TEST_F(MoguraBrimbleTest, ALoopingPathGoesOnWithItsRestartStep) {
  TMoguraBrimble& w = Send("spawnloop 1 2,9R 4,9R 6,9R");
  Tick(w, 21);  // 24 pixels at 1.1
  ASSERT_EQ(w.State, mwArrive);
  Tick(w, 22);
  ASSERT_EQ(w.State, mwArrive);
  EXPECT_EQ(w.X, Anchor({6, 9}).X);
  Tick(w);
  EXPECT_EQ(w.StepIndex, 1);
  EXPECT_EQ(w.TargetCell, (TPoint{4, 9}));
  EXPECT_EQ(w.State, mwWalk);
  EXPECT_EQ(w.Finished, 0);
  // It never ends by itself.
  for (int i = 0; i < 500; ++i) Tick(w);
  EXPECT_EQ(w.Visible, 1);
  EXPECT_NE(w.State, mwPooled);
}

TEST_F(MoguraBrimbleTest, AWaitOnTheOwnCellStandsFiveFramesThenGivesTheActOneChance) {
  for (const int draw : {59, 60}) {
    SCOPED_TRACE(draw);
    TMoguraBrimble& w = Send("spawn 2,9R 4,9R 4,9L w4 hopR0/60 6,9R", {draw});
    ScriptedRandom& rnd = *Rnd;
    Tick(w, 22);  // the arrival frame begins the wait
    EXPECT_EQ(w.State, mwWait);
    EXPECT_EQ(w.Direction, dirLeft);
    EXPECT_EQ(ChipName(w.Sprite.get()), "Walker1L");
    const double x = w.X;
    Tick(w, 4);
    EXPECT_EQ(w.State, mwWait);
    EXPECT_EQ(w.X, x);
    EXPECT_TRUE(rnd.Asked.empty());
    Tick(w);
    EXPECT_EQ(rnd.Asked, (std::vector<int>{100}));
    EXPECT_EQ(w.State, draw < 60 ? mwHopStart : mwArrive);
    EXPECT_EQ(w.X, x);
  }
}

TEST_F(MoguraBrimbleTest, AChanceHopWaitsForItsIntervalHopsInPlaceAndThrowsAMole) {
  TMoguraBrimble& w = Send("spawn 2,9R 8,9R hopR20/30", {50, 10});
  ScriptedRandom& rnd = *Rnd;
  Tick(w, 18);
  EXPECT_TRUE(rnd.Asked.empty());  // the first 19 walking frames never hop
  Tick(w);
  EXPECT_EQ(rnd.Asked, (std::vector<int>{100}));
  EXPECT_EQ(w.HopPending, 0);
  Tick(w);
  EXPECT_EQ(w.HopPending, 1);
  EXPECT_EQ(w.HopTimer, 0);
  // It walks on to the anchor just ahead, never beyond the step's target, and hops there.
  EXPECT_EQ(w.TargetCell, (TPoint{4, 9}));
  EXPECT_EQ(w.ResumeCell, (TPoint{8, 9}));
  EXPECT_EQ(w.State, mwWalk);
  Tick(w);
  EXPECT_EQ(w.State, mwHopStart);
  EXPECT_EQ(w.X, Anchor({4, 9}).X);
  Tick(w);
  EXPECT_EQ(w.State, mwHop);
  EXPECT_EQ(w.HopFrameCount, 7);
  EXPECT_EQ(ChipName(w.Sprite.get()), "hop_r");
  EXPECT_EQ(w.Sprite->LoopMode, lmOnce);
  const double heights[] = {-3.4, -5.8, -7.2, -7.6, -7.0, -5.4, -2.8, 0.0};
  FakeEnemy ball(900, 0, 0);
  for (double h : heights) {
    Tick(w);
    EXPECT_NEAR(w.ArcOffset.dy, h, 1e-9);
    // Never eight pixels high: the ball still reaches it.
    ball.X = w.X;
    ball.Y = w.Y;
    int key = hgEnemy;
    EXPECT_EQ(w.HitTest(&ball, key), w.ID);
  }
  EXPECT_EQ(w.State, mwLand);
  EXPECT_EQ(w.X, Anchor({4, 9}).X);
  for (int i = 0; i < 11; ++i) ASSERT_EQ(Mole(i).State, mgHidden);
  Tick(w);
  // The mole runs out one cell to the throw side, right; its length is its own draw.
  EXPECT_EQ(rnd.Asked, (std::vector<int>{100, 100, 9}));
  EXPECT_NE(Mole(0).State, mgHidden);
  EXPECT_EQ(Mole(0).Cell, (TPoint{5, 9}));
  EXPECT_EQ(Mole(0).Direction, dirRight);
  EXPECT_EQ(Mole(0).RunSpeed, 1.5);
  EXPECT_EQ(Mole(1).State, mgHidden);
  EXPECT_EQ(w.State, mwWalk);
  EXPECT_EQ(w.TargetCell, (TPoint{8, 9}));
  EXPECT_EQ(ChipName(w.Sprite.get()), "Walker1R");
  // The interval counts again from the landing.
  Tick(w, 18);
  EXPECT_EQ(rnd.Asked.size(), 3u);
  Tick(w);
  EXPECT_EQ(rnd.Asked.size(), 4u);
}

TEST_F(MoguraBrimbleTest, AJumpWithoutThrowHopsButNoMoleComesOut) {
  // The interval does not hold this act back: it hops in its first frame.
  TMoguraBrimble& w = Send("spawn 2,9R 8,9R jumpL20/30", {0, 99, 99});
  EXPECT_EQ(Rnd->Asked, (std::vector<int>{100}));
  EXPECT_EQ(w.NoThrow, 1);
  EXPECT_EQ(w.HopPending, 1);
  Tick(w, 10);
  EXPECT_EQ(Rnd->Asked, (std::vector<int>{100, 100}));
  EXPECT_EQ(w.State, mwWalk);
  EXPECT_EQ(w.HopPending, 0);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(Mole(i).State, mgHidden);
}

TEST_F(MoguraBrimbleTest, LandingWhenEveryMoleIsOutThrowsNothingAndWalksOn) {
  TMoguraBrimble& w = Send("spawn 2,9R 8,9R hopR0/50", {0, 99});
  for (int i = 0; i < 11; ++i) Mole(i).State = mgWalking;
  ScriptedRandom& rnd = *Rnd;
  // A hop decided on the walker's own anchor ends its approach at once.
  EXPECT_EQ(w.State, mwHopStart);
  Tick(w, 9);
  ASSERT_EQ(w.State, mwLand);
  Tick(w);
  EXPECT_EQ(w.State, mwWalk);
  EXPECT_EQ(w.TargetCell, (TPoint{8, 9}));
  EXPECT_EQ(rnd.Asked.size(), 2u);  // the two chances; no mole drew a length
}

TEST_F(MoguraBrimbleTest, AStandingBlockBesideTheThrowSideForbidsTheHop) {
  TMoguraBrimble& w = Send("spawn 2,9R 8,9R");
  struct Case { uint8_t side; int dx; bool standing; bool hop; } cases[] = {
      {dirRight, 12, true, false}, {dirRight, 26, true, false}, {dirRight, 27, true, true},
      {dirLeft, 12, true, true},   {dirLeft, -12, true, false}, {dirLeft, -26, true, false},
      {dirLeft, -27, true, true},  {dirRight, 12, false, true}, {dirRight, 0, true, false},
  };
  int id = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    std::unique_ptr<FakeEnemy> other;
    if (c.standing) other = std::make_unique<TStandingBlock>(++id, w.X + c.dx, w.Y);
    else other = std::make_unique<FakeEnemy>(++id, w.X + c.dx, w.Y);
    Board().AddMover(other.get());
    w.ThrowSide = c.side;
    EXPECT_EQ(w.CanHopHere(), c.hop);
    Board().RemoveMover(other->ID);
    other->Board = nullptr;
  }
}

TEST_F(MoguraBrimbleTest, ABallHitDuringAHopDefeatsItAndItFallsBackToThePool) {
  TMoguraBrimble& w = Send("spawn 2,9R 8,9R hopR0/100");
  Tick(w, 3);
  ASSERT_EQ(w.State, mwHop);
  EXPECT_NEAR(w.ArcOffset.dy, -5.8, 1e-9);
  EXPECT_TRUE(w.HandleMessage(msgBallHit));
  EXPECT_EQ(w.HitReaction, hrDefeated);
  EXPECT_EQ(w.State, mwFall);
  EXPECT_EQ(w.Defeated, 1);
  EXPECT_EQ(ChipName(w.Sprite.get()), "brimbledmg");
  EXPECT_EQ(w.BounceOffset.dy, -6.0);
  EXPECT_EQ(Owner->Hits, 1);
  EXPECT_EQ(Owner->Kills, 1);
  // Not the roster's business: the controller settles the count.
  EXPECT_EQ(Roster().RemainingCount, 11);
  EXPECT_EQ(Counter().LastDefeatedCode, 24);
  FakeEnemy ball(900, w.X, w.Y);
  int key = hgEnemy;
  EXPECT_EQ(w.HitTest(&ball, key), -1);
  double top = 0;
  for (int i = 0; i < 11; ++i) {
    Tick(w);
    top = std::min(top, w.BounceOffset.dy);
    EXPECT_EQ(w.State, mwFall);
    EXPECT_NEAR(w.ArcOffset.dy, -5.8, 1e-9);  // the hop's height stays until the pool
  }
  EXPECT_EQ(top, -21.0);
  Tick(w);
  EXPECT_EQ(w.State, mwPooled);
  EXPECT_EQ(w.Visible, 0);
  EXPECT_EQ(w.Defeated, 0);
  EXPECT_EQ(w.ArcOffset.dy, 0.0);
  EXPECT_EQ(w.Gravity, 0.3);
  EXPECT_EQ(w.Direction, dirNone);
  EXPECT_EQ(ChipName(w.Sprite.get()), "Walker1D");
}

TEST_F(MoguraBrimbleTest, ThePlayersBodyMeetsRadiusTwoAndEveryOtherProbeRadiusSix) {
  TMoguraBrimble& w = Send("spawn 2,9R 8,9R");
  struct Case { int key; int dx; double arc; bool hit; } cases[] = {
      {qkPlayerBody, 2, 0, true},  {qkPlayerBody, 3, 0, false}, {hgEnemy, 6, 0, true},
      {hgEnemy, 7, 0, false},      {qkObstacle, 6, 0, true},    {qkShot, 0, 0, false},
      {hgEnemy, 0, -7.9, true},    {hgEnemy, 0, -8.0, false},   {qkPlayerBody, 0, -8.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    PlainMover probe(900, w.X + c.dx, w.Y);
    probe.HitRadius = 0;
    w.ArcOffset.dy = c.arc;
    int key = c.key;
    EXPECT_EQ(w.HitTest(&probe, key) != -1, c.hit);
  }
  w.ArcOffset.dy = 0;
  EXPECT_TRUE(w.HandleMessage(msgPlayerContact));
  EXPECT_TRUE(w.HandleMessage(msgLoadStageSounds));
  EXPECT_FALSE(w.HandleMessage(msgIsBlock));
}

TEST_F(MoguraBrimbleTest, APathOfABadCommandFinishesTheWalkerAtOnce) {
  StartWave();
  UseScript("label #A\nspawn 2,9R 4,9R");
  // A command that is no spawn ends the path at its first step.
  TMoguraBrimble& w = Walker(0);
  w.StartWalker(0);
  EXPECT_EQ(w.State, mwNextStep);
  EXPECT_EQ(w.Finished, 1);
  EXPECT_EQ(w.Visible, 0);
  w.Tick();
  EXPECT_EQ(w.State, mwFinished);
  w.Tick();
  EXPECT_EQ(w.State, mwPooled);
  // Beyond the table, or an empty command: finished at once.
  for (const int n : {-1, 2, 121, 5000}) {
    w.StartWalker(n);
    EXPECT_EQ(w.State, mwFinished) << n;
    w.Tick();
    EXPECT_EQ(w.State, mwPooled);
    EXPECT_EQ(w.Visible, 0);
  }
}

TEST_F(MoguraBrimbleTest, TheActsNoScriptUsesHopAtOnceCountOnlyOrBorrowFromTheHaltCommands) {
  StartWave();
  auto step = [](TPoint c, uint8_t act) {
    return TMoguraBrimbleOwner::MakePos(c, dirRight, 1.1, 0, act, dirRight, 2.0, 2, {0, 1}, 7, 40, "");
  };
  struct Case { uint8_t act; bool hops; int32_t timer; } cases[] = {
      {waHopNow, true, 0}, {waHopInterval, false, 3}, {waNone, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.act});
    Owner->ClearCommands();
    Owner->AddPath({step({2, 9}, waNone), step({8, 9}, c.act)});
    ScriptedRandom rnd;
    TMoguraBrimble& w = Walker(0);
    w.ReturnToPool();
    w.StartWalker(0);
    Tick(w, 2);
    EXPECT_EQ(w.HopPending == 1, c.hops);
    EXPECT_EQ(w.HopTimer, c.timer);
    EXPECT_TRUE(rnd.Asked.empty());  // neither act draws a number
  }
  // A clearing act takes the acts of the steps of the halt commands at the head of the script.
  Owner->ClearCommands();
  Owner->AddCommand(mcHalt, 0, "");
  Owner->Commands[0].Steps[0] = TMoguraBrimbleOwner::MakePos({0, 0}, dirLeft, 1.0, 0, waHopNow, dirLeft, 1.7, 3,
                                                             {1, 0}, 5, 25, "");
  Owner->AddPath({step({2, 9}, waNone), step({8, 9}, waClear)});
  TMoguraBrimble& w = Walker(0);
  w.ReturnToPool();
  w.StartWalker(1);
  EXPECT_EQ(w.HopPending, 1);
  EXPECT_EQ(w.Act, waHopNow);
  EXPECT_EQ(w.ThrowSide, dirLeft);
  EXPECT_EQ(w.ThrowChance, 25);
  EXPECT_EQ(w.MoleDistance, 3);
  EXPECT_EQ(w.MoleOffset, (TPoint{1, 0}));
  EXPECT_FLOAT_EQ(w.MoleSpeed, 1.7f);
}
