/*
 * Exercises an enemy that patrols the walkable run of its row, turns back from blocking enemies,
 * bounces off a rising ball and is defeated by other ball hits. The stage has to be loaded first,
 * because Keeper, Ball and Standing all add to its roster or board. The tests then tick the keeper
 * by itself and send msgBallHit directly, so frame counts are exact and no ball has to fly. The
 * hit's outcome depends on the vertical speed of the board's big ball.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/Keepers.h"
#include "game/OhaGeltoDama.h"
#include "tests/enemies/EnemyFixture.h"

namespace {

class KeeperTest : public EnemyStageTest {
 protected:
  KeeperTest() {
    auto chip = [](const char* name, int frames = 3) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", 1, {}};
    };
    // The three one-tick frames of keeper_bl set the length of the block animation that the bounce
    // test counts.
    Data.WriteChips("enemy2", {chip("keeper1", 2), chip("keeper_bl"), chip("keeper_dmg")});
  }

  // A keeper on its cell, started with the heading Random(50) gives (0 left,
  // 26 right) and no pause before its first leg.
  TKeeper& Keeper(TPoint cell, int leftRight = 0) {
    auto* k = Roster().AddNewMember(std::make_unique<TKeeper>());
    EXPECT_TRUE(k->PlaceAt(cell.X, cell.Y));
    // The first draw picks the heading and the second the pause. This script ends with the helper,
    // so tests that rely on later draws create their own afterwards.
    ScriptedRandom rnd({leftRight, 0});
    k->StageStart();
    return *k;
  }
  // The board's big ball with its vertical speed.
  TOhaGeltoDama& Ball(double vy) {
    auto* b = static_cast<TOhaGeltoDama*>(AddActor(std::make_unique<TOhaGeltoDama>()));
    b->VY = vy;
    return *b;
  }
  // An enemy standing at a pixel, on the board but not in the scene.
  FakeEnemy& Standing(double x, double y, bool nonBlocking = false) {
    // Ids count up from 9000 to stay distinct, and Extras owns the enemy because the board gets
    // just a raw pointer.
    Extras.push_back(std::make_unique<FakeEnemy>(9000 + static_cast<int>(Extras.size()), x, y, nonBlocking));
    Board().AddMover(Extras.back().get());
    return *Extras.back();
  }
  static void Tick(TKeeper& k, int frames = 1) {
    for (int i = 0; i < frames; ++i) k.Tick();
  }
  // Key is a by-value copy, so HitTest, which takes it by reference, cannot alter the caller's
  // value.
  static int Answer(TMover& m, TMover& asker, int key) { return m.HitTest(&asker, key); }

  // A row walkable from column 4 to column 9 only.
  static std::vector<std::string> ShortRow() {
    auto g = OpenGround();
    g[5] = "....######......";
    return g;
  }

  std::vector<std::unique_ptr<FakeEnemy>> Extras;
};

}  // namespace

TEST_F(KeeperTest, PatrolsBetweenTheEndsOfTheWalkableRunOfItsRow) {
  LoadStage(Objects({}), 0, ShortRow());
  TKeeper& k = Keeper({6, 5});
  EXPECT_EQ(k.LeftEnd, (TPoint{4, 5}));
  EXPECT_EQ(k.RightEnd, (TPoint{9, 5}));
  // Heading is the side last faced and Direction the coming leg, so a left heading sends it right
  // first.
  EXPECT_EQ(k.Heading, dirLeft);
  EXPECT_EQ(k.Direction, dirRight);
  EXPECT_EQ(ChipName(k.Sprite.get()), "keeper1");
  EXPECT_EQ(ChipName(k.ShadowSprite.get()), "shadow8");
  EXPECT_EQ(k.Sprite->Y, 43);
  ScriptedRandom rnd({0});  // the slow speed
  Tick(k);
  // Last faced left, so it walks to the right end.
  EXPECT_EQ(k.State, ksWalk);
  EXPECT_EQ(k.Direction, dirRight);
  EXPECT_EQ(k.TargetCell, (TPoint{9, 5}));
  EXPECT_EQ(k.MoveSpeed, 0.3);
  // Three cells of 12 pixels are 36 pixels, or 120 steps at 0.3; the way back is 60 pixels, 100
  // steps at 0.6.
  EXPECT_EQ(k.MoveStepCount, 120);
  // The tick above already ran the step at the starting point, so 120 more reach the end. Cell
  // changes one tick later, in the arrive frame.
  Tick(k, 120);
  EXPECT_EQ(k.State, ksArrive);
  EXPECT_EQ(k.X, 90);
  Tick(k);
  EXPECT_EQ(k.Cell, (TPoint{9, 5}));
  EXPECT_EQ(k.Heading, dirRight);
  EXPECT_EQ(k.WaitFrames, 20);
  // It stands 20 frames; in the 20th it starts back to the left end.
  rnd.Then({1});  // the fast speed
  for (int i = 1; i < 20; ++i) {
    Tick(k);
    EXPECT_EQ(k.State, ksIdle) << i;
  }
  Tick(k);
  EXPECT_EQ(k.State, ksWalk);
  EXPECT_EQ(k.Direction, dirLeft);
  EXPECT_EQ(k.TargetCell, (TPoint{4, 5}));
  EXPECT_EQ(k.MoveSpeed, 0.6);
  EXPECT_EQ(k.MoveStepCount, 100);
}

TEST_F(KeeperTest, WithoutAWalkableNeighbourEachLegHasLengthZero) {
  auto ground = OpenGround();
  ground[5] = "......#.........";
  LoadStage(Objects({}), 0, ground);
  TKeeper& k = Keeper({6, 5}, 26);
  EXPECT_EQ(k.LeftEnd, (TPoint{6, 5}));
  EXPECT_EQ(k.RightEnd, (TPoint{6, 5}));
  EXPECT_EQ(k.Heading, dirRight);
  ScriptedRandom rnd;
  Tick(k);  // the leg's one step frame
  EXPECT_EQ(k.MoveStepCount, 0);
  EXPECT_EQ(k.State, ksArrive);
  Tick(k);  // its arrive frame
  EXPECT_EQ(k.State, ksIdle);
  EXPECT_EQ(k.WaitFrames, 20);
  Tick(k, 19);
  EXPECT_EQ(k.State, ksIdle);
  // The 20th standing frame starts a new leg and, with no distance to cover, finishes its stepping
  // in the same tick.
  Tick(k);
  EXPECT_EQ(k.State, ksArrive);
  EXPECT_EQ(k.X, 54);
  EXPECT_EQ(k.Y, 46);
}

TEST_F(KeeperTest, AnEnemyWithinReachOnAnySideTurnsItAtOnce) {
  LoadStage(Objects({}), 0, ShortRow());
  TKeeper& k = Keeper({6, 5});
  ScriptedRandom rnd;
  Tick(k, 30);
  ASSERT_EQ(k.Direction, dirRight);
  const double x = k.X;
  // Above it and behind it: the basic walker would not even look.
  FakeEnemy& e = Standing(x - 2, k.Y - 8);
  Tick(k);
  // Turning uses up the tick: the new leg is set but none of its steps has run, so X stays put and
  // MoveStep is 0.
  EXPECT_EQ(k.X, x);
  EXPECT_EQ(k.State, ksWalk);
  EXPECT_EQ(k.Direction, dirLeft);
  EXPECT_EQ(k.TargetCell, (TPoint{4, 5}));
  EXPECT_EQ(k.Cell, (TPoint{9, 5}));  // the broken leg counts as arrived
  EXPECT_EQ(k.MoveStep, 0);
  e.X = 200;  // gone
  Tick(k, 5);
  EXPECT_LT(k.X, x);
}

TEST_F(KeeperTest, EnemiesThatNeverBlockDoNotTurnIt) {
  LoadStage(Objects({}), 0, ShortRow());
  TKeeper& k = Keeper({6, 5});
  ScriptedRandom rnd;
  Tick(k, 10);
  Standing(k.X + 4, k.Y, true);
  // Twenty steps at 0.3 cover about 6 pixels, enough to pass the enemy placed 4 pixels ahead.
  Tick(k, 20);
  EXPECT_EQ(k.Direction, dirRight);
  EXPECT_EQ(k.TargetCell, (TPoint{9, 5}));
}

TEST_F(KeeperTest, OnlyABallOnItsWayUpIsBlocked) {
  struct Case {
    bool ball;
    double vy;
    // Negative speed means upward. Zero already counts as not rising, and without a big ball the
    // hit defeats the keeper too.
    uint8_t reaction;
  } cases[] = {
      {true, -3.0, hrBlocked}, {true, -0.25, hrBlocked}, {true, 0.0, hrDefeated},
      {true, 2.0, hrDefeated},  {false, 0.0, hrDefeated},  // no big ball on the board
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vy << (c.ball ? "" : " without a ball"));
    // Dropping the scene removes the previous case's ball and keeper, which would otherwise affect
    // the speed lookup and the roster count.
    Game.Scene.reset();
    LoadStage(Objects({}), 0, ShortRow());
    if (c.ball) Ball(c.vy);
    TKeeper& k = Keeper({6, 5});
    const int misses = Counter().Misses;
    EXPECT_TRUE(k.HandleMessage(msgBallHit));
    EXPECT_EQ(k.HitReaction, c.reaction);
    EXPECT_EQ(k.Dying, c.reaction == hrDefeated ? 1 : 0);
    EXPECT_EQ(Counter().Misses, misses + (c.reaction == hrBlocked ? 1 : 0));
    EXPECT_EQ(Roster().RemainingCount, c.reaction == hrDefeated ? 0 : 1);
  }
}

TEST_F(KeeperTest, ABlockedBallBouncesItAndItWalksOnWhereItStopped) {
  LoadStage(Objects({}), 0, ShortRow());
  Ball(-2.0);
  TKeeper& k = Keeper({6, 5});
  auto& asker = AddBall();
  ScriptedRandom rnd;
  Tick(k, 30);
  const double x = k.X;
  const int step = k.MoveStep;
  // The asker stands right on the keeper, so an answer of -1 comes from the blocking state and not
  // from distance.
  asker.X = k.X;
  asker.Y = k.Y;
  ASSERT_TRUE(k.HandleMessage(msgBallHit));
  EXPECT_EQ(k.HitReaction, hrBlocked);
  EXPECT_EQ(k.SavedState, ksWalk);
  EXPECT_EQ(k.State, ksBlockBounce);
  EXPECT_EQ(ChipName(k.Sprite.get()), "keeper_bl");
  EXPECT_EQ(k.BounceOffset.dy, -6);
  EXPECT_EQ(Answer(k, asker, hgEnemy), -1);
  EXPECT_EQ(Answer(k, asker, qkPlayerBody), -1);
  // While bouncing it cannot be hit or touched, yet it still answers as an obstacle to other
  // movers.
  EXPECT_EQ(Answer(k, asker, qkObstacle), k.ID);
  // The message ran the first bounce step, so this reaches the sixth: 6 + 5 + 4 + 3 + 2 + 1 = 21
  // pixels up. Seven more steps bring the offset back to 0.
  Tick(k, 5);
  EXPECT_EQ(k.BounceOffset.dy, -21);
  EXPECT_EQ(k.Sprite->Y, 43 - 21);
  EXPECT_EQ(k.Sprite->FrameIndex, 0);  // the bounce does not animate it
  Tick(k, 7);
  EXPECT_EQ(k.State, ksBlockAnim);
  EXPECT_EQ(k.BounceOffset.dy, 0);
  Tick(k, 2);
  EXPECT_EQ(k.State, ksBlockAnim);
  EXPECT_EQ(Answer(k, asker, hgEnemy), -1);
  Tick(k);  // the block animation has ended
  EXPECT_EQ(k.State, ksWalk);
  EXPECT_EQ(ChipName(k.Sprite.get()), "keeper1");
  EXPECT_EQ(k.Sprite->LoopMode, lmLoop);
  EXPECT_EQ(Answer(k, asker, hgEnemy), k.ID);
  EXPECT_EQ(k.X, x);
  // The interrupted leg keeps its step counter, so walking resumes from the same point instead of
  // starting the leg again.
  EXPECT_EQ(k.MoveStep, step);
  Tick(k);
  EXPECT_EQ(k.MoveStep, step + 1);
  EXPECT_EQ(k.Dying, 0);
}

TEST_F(KeeperTest, ABallFlyingDownDefeatsIt) {
  LoadStage(Objects({}), 0, ShortRow());
  Ball(1.5);
  TKeeper& k = Keeper({6, 5});
  ASSERT_TRUE(k.HandleMessage(msgBallHit));
  EXPECT_EQ(k.State, ksFalling);
  EXPECT_EQ(ChipName(k.Sprite.get()), "keeper_dmg");
  EXPECT_EQ(Counter().LastDefeatedCode, 15);
  EXPECT_EQ(Counter().Misses, 0);
  // The fall lasts as long as the bounce, 13 steps: one inside the message, these 11, and a last
  // one that hides the keeper.
  Tick(k, 11);
  EXPECT_EQ(k.State, ksFalling);
  EXPECT_EQ(k.Visible, 1);
  Tick(k);
  EXPECT_EQ(k.State, ksGone);
  EXPECT_EQ(k.Visible, 0);
  Tick(k, 10);
  EXPECT_EQ(k.State, ksGone);
}
