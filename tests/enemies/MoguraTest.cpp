#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/Moguras.h"
#include "tests/enemies/EnemyFixture.h"

namespace {

class MoguraTest : public EnemyStageTest {
 protected:
  MoguraTest() {
    auto chip = [](const char* name, int frames) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", 1, {}};
    };
    Data.WriteChips("enemy2", {chip("mogura_l", 2), chip("mogura_r", 2), chip("derumogu_l", 8),
                               chip("derumogu_r", 8), chip("irimogu_l", 6), chip("irimogu_r", 6),
                               chip("mogura_dmg", 3)});
  }

  // A placed mole, started with the first chance to come out in its first frame.
  TMogura& Mole(TPoint home, int emergeWait = 0) {
    auto* m = Roster().AddNewMember(std::make_unique<TMogura>());
    EXPECT_TRUE(m->PlaceAt(home.X, home.Y));
    ScriptedRandom rnd({emergeWait});
    m->StageStart();
    return *m;
  }
  // A mole of the mole-wave controller, never placed.
  TMogura& OwnedMole() {
    auto* m = Roster().AddNewMember(std::make_unique<TMogura>());
    m->SetOwned();
    ScriptedRandom rnd;
    m->StageStart();
    return *m;
  }
  FakeEnemy& Standing(double x, double y, bool nonBlocking = false) {
    Extras.push_back(std::make_unique<FakeEnemy>(9000 + static_cast<int>(Extras.size()), x, y, nonBlocking));
    Board().AddMover(Extras.back().get());
    return *Extras.back();
  }
  static void Tick(TMogura& m, int frames = 1) {
    for (int i = 0; i < frames; ++i) m.Tick();
  }

  std::vector<std::unique_ptr<FakeEnemy>> Extras;
};

// The draws of a mole that comes out 2 columns right of its home cell and walks left.
const std::vector<int> kOutLeft = {0, 0, 2, 2};

}  // namespace

TEST_F(MoguraTest, PlacedHiddenAndCounted) {
  LoadStage(Objects({}));
  TMogura& m = Mole({8, 6});
  EXPECT_EQ(m.TypeCode, 12);
  EXPECT_EQ(m.Priority, 15);
  EXPECT_EQ(m.Visible, 0);
  EXPECT_EQ(m.Sprite->Visible, 0);
  EXPECT_EQ(m.ShadowSprite->Visible, 0);
  EXPECT_EQ(m.ShadowSprite->Alpha, 40);
  EXPECT_EQ(m.WalkSpeed, 1.5);
  EXPECT_EQ(m.State, mgHidden);
  EXPECT_EQ(Roster().RemainingCount, 1);
  // A hidden mole answers no hit test.
  auto& ball = AddBall();
  ball.X = m.X;
  ball.Y = m.Y;
  for (int key : {hgEnemy, qkObstacle, qkPlayerBody}) EXPECT_EQ(m.HitTest(&ball, key), -1);
}

TEST_F(MoguraTest, ComesOutWalksItsRunAndDigsIn) {
  LoadStage(Objects({}));
  TMogura& m = Mole({8, 6});
  ScriptedRandom rnd(kOutLeft);
  Tick(m);
  EXPECT_EQ(rnd.Asked, (std::vector<int>{100, 50, 5, 5}));
  EXPECT_EQ(m.State, mgEmerging);
  EXPECT_EQ(m.Cell, (TPoint{10, 6}));
  // It aims at the column four beyond its home on the walking side.
  EXPECT_EQ(m.TargetCell, (TPoint{4, 6}));
  EXPECT_EQ(m.Direction, dirLeft);
  EXPECT_EQ(m.X, 102);
  EXPECT_EQ(m.Y, 58);
  EXPECT_EQ(m.Visible, 1);
  EXPECT_EQ(m.ShadowSprite->Visible, 0);
  EXPECT_EQ(m.Sprite->Y, 58);  // drawn on its foot point
  EXPECT_EQ(ChipName(m.Sprite.get()), "derumogu_l");
  // Harmless in its first five emerge frames.
  for (int frame = 1; frame <= 7; ++frame) {
    EXPECT_EQ(m.Sprite->FrameIndex, frame);
    EXPECT_EQ(m.HandleMessage(msgPlayerContact), frame > 4) << frame;
    if (frame < 7) Tick(m);
  }
  Tick(m);  // the emerge animation ends
  EXPECT_EQ(m.State, mgWalkStart);
  Tick(m);
  EXPECT_EQ(m.State, mgWalking);
  EXPECT_EQ(ChipName(m.Sprite.get()), "mogura_l");
  EXPECT_EQ(m.ShadowSprite->Visible, 1);
  EXPECT_EQ(m.MoveSpeed, 1.5);
  EXPECT_EQ(m.MoveStepCount, 48);  // six cells, eight frames each
  EXPECT_TRUE(m.HandleMessage(msgPlayerContact));
  Tick(m, 48);
  EXPECT_EQ(m.State, mgArrive);
  EXPECT_EQ(m.X, 30);
  Tick(m);
  EXPECT_EQ(m.State, mgDigInStart);
  EXPECT_EQ(m.Cell, (TPoint{4, 6}));
  EXPECT_TRUE(m.HandleMessage(msgPlayerContact));
  Tick(m);
  EXPECT_EQ(m.State, mgDiggingIn);
  EXPECT_EQ(ChipName(m.Sprite.get()), "irimogu_l");
  EXPECT_EQ(m.ShadowSprite->Visible, 0);
  // Digging in it no longer hurts, but the ball still hits it in its first four frames.
  EXPECT_FALSE(m.HandleMessage(msgPlayerContact));
  Tick(m, 2);
  EXPECT_EQ(m.Sprite->FrameIndex, 3);
  Tick(m);
  EXPECT_EQ(m.Sprite->FrameIndex, 4);
  EXPECT_FALSE(m.HandleMessage(msgBallHit));
  rnd.Then({17});
  Tick(m, 2);
  EXPECT_EQ(m.State, mgHidden);
  EXPECT_EQ(m.Visible, 0);
  EXPECT_EQ(m.EmergeWait, 17);
}

TEST_F(MoguraTest, EachFrameAfterItsWaitItComesOutWithThirtyChancesInAHundred) {
  LoadStage(Objects({}));
  TMogura& m = Mole({8, 6}, 2);
  ScriptedRandom rnd({30, 29, 0, 2, 2});
  Tick(m);
  EXPECT_TRUE(rnd.Asked.empty());  // 2 -> 1
  Tick(m);                         // 1 -> 0, a draw of 30: not yet
  EXPECT_EQ(rnd.Asked, (std::vector<int>{100}));
  EXPECT_EQ(m.State, mgHidden);
  Tick(m);
  EXPECT_EQ(m.State, mgEmerging);
}

TEST_F(MoguraTest, ASpotTakenByAnotherVisibleMoleIsRefused) {
  LoadStage(Objects({}));
  TMogura& a = Mole({8, 6});
  TMogura& b = Mole({8, 6});
  ScriptedRandom rnd(kOutLeft);
  Tick(a);
  ASSERT_EQ(a.State, mgEmerging);
  rnd.Then(kOutLeft);
  Tick(b);
  EXPECT_EQ(b.State, mgHidden);
  EXPECT_FALSE(b.IsMoleFreeAt({10, 6}));
  EXPECT_TRUE(b.IsMoleFreeAt({12, 6}));
  // A hidden mole or another enemy does not take the spot.
  a.SetVisible(0);
  EXPECT_TRUE(b.IsMoleFreeAt({10, 6}));
  Standing(102, 58);
  EXPECT_TRUE(b.IsMoleFreeAt({10, 6}));
  EXPECT_EQ(b.X, 78);  // its own place is kept
  EXPECT_EQ(b.HitRadius, 6);
}

TEST_F(MoguraTest, ItWaitsInPlaceWhileAnythingIsWithinReachOnAnySide) {
  struct Case {
    double dx;  // from the mole along its row; it walks left
    bool nonBlocking;
    bool waits;
  } cases[] = {{-8, false, true}, {4, false, true}, {-8, true, false}, {-20, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    Game.Scene.reset();
    Extras.clear();
    LoadStage(Objects({}));
    TMogura& m = Mole({8, 6});
    ScriptedRandom rnd(kOutLeft);
    Tick(m, 10);
    ASSERT_EQ(m.State, mgWalking);
    const double x = m.X;
    FakeEnemy& e = Standing(x + c.dx, m.Y, c.nonBlocking);
    Tick(m, 5);
    EXPECT_EQ(m.X == x, c.waits);
    EXPECT_EQ(m.State, mgWalking);
    e.X = 300;
    Tick(m, 5);
    EXPECT_LT(m.X, x);
  }
}

TEST_F(MoguraTest, SlowedMolesTakeFourteenFramesACellButCommandedRunsKeepTheirSpeed) {
  LoadStage(Objects({}));
  TMogura& own = Mole({8, 6});
  TMogura& owned = OwnedMole();
  for (TMogura* m : {&own, &owned}) EXPECT_TRUE(m->HandleMessage(msgSlowMoles));
  EXPECT_EQ(own.WalkSpeed, 0.8);
  ScriptedRandom rnd({0, 0, 0, 2});  // out at its home, a run of four cells to the left
  Tick(own, 9);
  ASSERT_EQ(own.State, mgWalking);
  EXPECT_EQ(own.MoveStepCount, 59);  // 48 pixels at the stored 0.8
  EXPECT_EQ(own.MoveSpeed, 0.8);
  ASSERT_TRUE(owned.EmergeAt({5, 8}, dirRight, 1.5, 1));
  Tick(owned, 8);
  ASSERT_EQ(owned.State, mgWalking);
  EXPECT_EQ(owned.MoveSpeed, 1.5);
  EXPECT_EQ(owned.MoveStepCount, 8);
}

TEST_F(MoguraTest, AfterAllAreDefeatedMolesStillComeOutButSilently) {
  LoadStage(Objects({}));
  TMogura& m = Mole({8, 6});
  EXPECT_EQ(m.EmergeSound, 1);
  EXPECT_TRUE(m.HandleMessage(msgAllDefeated));
  EXPECT_EQ(m.EmergeSound, 0);
  ScriptedRandom rnd(kOutLeft);
  Tick(m);
  EXPECT_EQ(m.State, mgEmerging);
}

TEST_F(MoguraTest, ADefeatReportsTheRosterThenTheTallyWithItsDirection) {
  LoadStage(Objects({}));
  TMogura& m = Mole({8, 6});
  ScriptedRandom rnd(kOutLeft);
  Tick(m, 10);
  ASSERT_TRUE(m.HandleMessage(msgBallHit));
  EXPECT_EQ(m.HitReaction, hrDefeated);
  EXPECT_EQ(m.State, mgFalling);
  EXPECT_EQ(m.Dying, 1);
  EXPECT_EQ(ChipName(m.Sprite.get()), "mogura_dmg");
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_EQ(Counter().LastDefeatedCode, 12);
  EXPECT_EQ(Counter().Chain, 1);
  EXPECT_EQ(m.BounceOffset.dy, -6);
  Tick(m, 12);
  EXPECT_EQ(m.State, mgGone);
  EXPECT_EQ(m.Visible, 0);
  Tick(m, 100);
  EXPECT_EQ(m.State, mgGone);
}

TEST_F(MoguraTest, AnOwnedMoleComesOutOnlyWhenToldAndHidesAgainAfterADefeat) {
  LoadStage(Objects({}));
  TMogura& m = OwnedMole();
  EXPECT_EQ(Roster().RemainingCount, 0);
  ScriptedRandom rnd;
  Tick(m, 100);
  EXPECT_EQ(m.State, mgHidden);
  EXPECT_TRUE(rnd.Asked.empty());
  ASSERT_TRUE(m.EmergeAt({6, 8}, dirLeft, 1.0, 2));
  EXPECT_EQ(m.State, mgEmerging);
  EXPECT_EQ(m.Cell, (TPoint{6, 8}));
  EXPECT_EQ(m.TargetCell, (TPoint{4, 8}));
  EXPECT_FALSE(m.EmergeAt({6, 8}, dirLeft, 1.0, 2));  // only from hiding
  Tick(m, 10);
  ASSERT_EQ(m.State, mgWalking);
  ASSERT_TRUE(m.HandleMessage(msgBallHit));
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_EQ(Counter().LastDefeatedCode, 12);
  Tick(m, 12);
  EXPECT_EQ(m.State, mgHidden);
  EXPECT_EQ(m.Visible, 0);
  EXPECT_EQ(m.Dying, 1);
  ASSERT_TRUE(m.EmergeAt({10, 5}, dirRight, 1.5, 0));
  EXPECT_EQ(m.Dying, 0);
  EXPECT_EQ(m.Visible, 1);
}

TEST_F(MoguraTest, ACommandedRunIsHeldToTheWalkableRunButIsAlwaysOneCellLong) {
  auto ground = OpenGround();
  ground[8] = "..#####.........";  // walkable from column 2 to 6
  struct Case {
    TPoint at;
    uint8_t dir;
    int len;
    int draw;  // Random(most) for a length of 0
    TPoint target;
  } cases[] = {
      {{3, 8}, dirRight, 0, 1, {5, 8}},   // two cells drawn
      {{3, 8}, dirRight, 0, 8, {6, 8}},   // held to the run
      {{5, 8}, dirLeft, 9, 0, {2, 8}},    // given, held to the run
      {{6, 8}, dirRight, 3, 0, {7, 8}},   // no run: one cell all the same
      {{2, 8}, dirLeft, 0, 0, {1, 8}},
  };
  LoadStage(Objects({}), 0, ground);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.X << " dir " << int(c.dir) << " len " << c.len);
    TMogura& m = OwnedMole();
    ScriptedRandom rnd({c.draw});
    m.SetUpRun(c.at, c.dir, c.len);
    EXPECT_EQ(m.TargetCell, c.target);
    EXPECT_EQ(m.Cell, c.at);
    EXPECT_EQ(m.Heading, c.dir);
  }
}
