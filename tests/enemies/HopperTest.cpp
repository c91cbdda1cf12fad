#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "enemies/Hoppers.h"
#include "framework/Rounding.h"
#include "tests/enemies/EnemyFixture.h"

namespace {

// Hoppers on an open stage. The crouch has three frames of one tick, so a
// hop is: three crouch frames (the third is the take-off), 25 flight frames
// and one landing frame.
class HopperTest : public EnemyStageTest {
 protected:
  HopperTest() {
    auto chips = EnemyBgChips();
    chips.push_back({"hopper2", {"hopper2"}, "", 1, {}});
    Data.WriteBgChips(chips);
    auto chip = [](const char* name, int frames) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", 1, {}};
    };
    Data.WriteChips("enemy2", {chip("hop1", 3), chip("hop2", 3), chip("front1", 1), chip("front2", 1),
                               chip("hopperdmg1", 4), chip("hopperdmg2", 4)});
  }

  std::map<char, std::string> Legend() {
    auto legend = EnemyLegend();
    legend['H'] = "hopper2";
    return legend;
  }

  // Hoppers of the letter at the cells, each first hop after Wait frames; in
  // member order (row by row).
  std::vector<THopper*> Place(char Letter, std::vector<TPoint> Cells, int Wait = 0,
                              const std::vector<std::string>& Ground = OpenGround()) {
    std::vector<std::string> rows = Objects({});
    for (const TPoint& c : Cells) rows[static_cast<size_t>(c.Y)][static_cast<size_t>(c.X)] = Letter;
    LoadStage(rows, 0, Ground, Legend());
    // The stage load draws for itself too: each hopper's wait is drawn again.
    auto all = MembersOf<THopper>();
    for (THopper* h : all) {
      Rnd.Then({Wait});
      h->StageStart();
    }
    return all;
  }
  THopper& PlaceOne(char Letter, TPoint Cell, int Wait = 0, const std::vector<std::string>& Ground = OpenGround()) {
    return *Place(Letter, {Cell}, Wait, Ground).at(0);
  }
  THopper& At(const std::vector<THopper*>& All, TPoint Cell) {
    for (THopper* h : All)
      if (h->HomeCell == Cell) return *h;
    ADD_FAILURE() << "no hopper at " << Cell.X << "," << Cell.Y;
    return *All.at(0);
  }

  ScriptedRandom Rnd;

  // Frames until the hopper's next landing frame has run.
  void HopOnce(THopper& h) {
    for (int i = 0; i < 200; ++i) {
      const bool landing = h.State == 5;
      Game.Frame();
      if (landing) return;
    }
    FAIL() << "the hopper never landed";
  }
};

}  // namespace

TEST_F(HopperTest, ArcFramesOfATakeOff) {
  struct Case { double vy, gravity; int frames; } cases[] = {
      {-6.0, 0.5, 24}, {-6.0, 1.0, 12}, {-1.0, 0.5, 4}, {0.0, 0.5, 0}, {3.0, 0.5, 0}};
  for (const auto& c : cases) EXPECT_EQ(THopper::ArcFrames(c.vy, c.gravity), c.frames) << c.vy << " " << c.gravity;
  // An arc that never comes down stops at the cap instead of holding the frame.
  EXPECT_GT(THopper::ArcFrames(-6.0, 0.0), 1000);
}

TEST_F(HopperTest, ConstructorValuesOfBothHoppers) {
  THopper one;
  THopper2 two;
  EXPECT_EQ(one.TypeCode, 9);
  EXPECT_EQ(two.TypeCode, 10);
  EXPECT_EQ(one.HopCells, 1);
  EXPECT_EQ(two.HopCells, 2);
  EXPECT_EQ(one.StepMode, 0);
  EXPECT_EQ(two.StepMode, 1);
  EXPECT_EQ(two.HopFrame, "hop2");
  EXPECT_EQ(two.FrontFrame, "front2");
  EXPECT_EQ(two.DamageFrame, "hopperdmg2");
  EXPECT_DOUBLE_EQ(one.Gravity, 0.5);
  EXPECT_TRUE(one.IsNonBlocking());
}

TEST_F(HopperTest, TheArcRunsThroughItsOffsetsWhileTheGroundPointMovesDownLeft) {
  THopper& h = PlaceOne('h', {6, 5});
  EXPECT_EQ(Roster().RemainingCount, 1);
  EXPECT_EQ(h.Direction, dirDownLeft);
  Game.Frames(3);  // crouch, crouch, crouch and take-off
  ASSERT_EQ(h.State, 4);
  EXPECT_EQ(h.TargetCell, (TPoint{5, 6}));
  EXPECT_EQ(h.HopFrames, 24);
  EXPECT_EQ(ChipName(h.Sprite.get()), "front1");
  const double expected[] = {-6,  -11.5, -16.5, -21,   -25,   -28.5, -31.5, -34, -36,
                             -37.5, -38.5, -39, -39, -38.5, -37.5, -36,   -34,   -31.5,
                             -28.5, -25,   -21, -16.5, -11.5, -6,    0};
  for (double dy : expected) {
    Game.Frame();
    EXPECT_DOUBLE_EQ(h.ArcOffset.dy, dy);
  }
  EXPECT_EQ(h.State, 5);
  // The last step is the whole way, as far as the truncated diagonal goes.
  TPoint start, foot, end;
  h.CellToAnchor({6, 5}, start);
  h.CellToAnchor({5, 6}, foot);
  TCustomEnemy::PointAlongLine(start.X, start.Y, foot.X, foot.Y, 24, 24, end);
  EXPECT_LE(std::abs(end.X - foot.X) + std::abs(end.Y - foot.Y), 1);
  EXPECT_EQ(RoundInt(h.X), end.X);
  EXPECT_EQ(RoundInt(h.Y), end.Y);
  // Drawn one pixel left of the foot point, not lifted.
  EXPECT_EQ(h.Sprite->X, end.X - 1);
  EXPECT_EQ(h.Sprite->Y, end.Y);
  Game.Frame();
  EXPECT_EQ(h.Cell, (TPoint{5, 6}));
  EXPECT_EQ(h.State, 0);
}

TEST_F(HopperTest, TheFirstHopWaitsItsRandomFrames) {
  THopper& h = PlaceOne('h', {6, 5}, 40);
  EXPECT_EQ(h.IdleWait, 40);
  Game.Frames(39);
  EXPECT_EQ(h.State, 0);
  Game.Frame();
  EXPECT_EQ(h.State, 2);  // the crouch began in the 40th frame
}

TEST_F(HopperTest, WallsReflectTheDiagonal) {
  struct Case { TPoint from; uint8_t dir; TPoint to; uint8_t after; } cases[] = {
      {{6, 5}, dirDownLeft, {5, 6}, dirDownLeft},     // in the open
      {{2, 5}, dirDownLeft, {3, 6}, dirDownRight},    // the left edge: a side wall
      {{6, 11}, dirDownLeft, {5, 10}, dirUpLeft},     // the bottom edge
      {{2, 11}, dirDownLeft, {3, 10}, dirUpRight},    // a corner turns it back
      {{14, 2}, dirUpRight, {13, 3}, dirDownLeft},
  };
  std::vector<TPoint> cells;
  for (const auto& c : cases) cells.push_back(c.from);
  auto all = Place('h', cells);
  for (const auto& c : cases) At(all, c.from).Direction = c.dir;
  Game.Frames(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.X) + "," + std::to_string(c.from.Y));
    THopper& h = At(all, c.from);
    EXPECT_EQ(h.State, 4);
    EXPECT_EQ(h.TargetCell, c.to);
    EXPECT_EQ(h.Direction, c.after);
  }
}

TEST_F(HopperTest, TheTwoCellHopperLeapsOverAWall) {
  auto ground = OpenGround();
  ground[6][5] = 'W';
  THopper& h = PlaceOne('H', {6, 5}, 0, ground);
  EXPECT_EQ(h.TypeCode, 10);
  Game.Frames(3);
  EXPECT_EQ(h.TargetCell, (TPoint{4, 7}));
  EXPECT_EQ(h.Direction, dirDownLeft);
}

TEST_F(HopperTest, TheTwoCellHopperFallsBackToOneStepAndReflects) {
  auto ground = OpenGround();
  ground[7][4] = '~';  // the landing cell is water
  ground[7][5] = '~';  // and so is the cell below the first step
  THopper& h = PlaceOne('H', {6, 5}, 0, ground);
  Game.Frames(3);
  EXPECT_EQ(h.TargetCell, (TPoint{5, 6}));
  // From (5, 6) the left neighbour is ground and the lower one water: a floor bounce.
  EXPECT_EQ(h.Direction, dirUpLeft);
}

TEST_F(HopperTest, HighInTheArcNothingTouchesIt) {
  THopper& h = PlaceOne('h', {6, 5});
  TFakeBall& ball = AddBall();
  Game.Frames(3);
  std::vector<bool> touchable;
  for (int i = 0; i < 25; ++i) {
    Game.Frame();
    ball.X = h.X;
    ball.Y = h.Y;
    int key = hgEnemy;
    const bool byBall = h.HitTest(&ball, key) != -1;
    key = qkObstacle;
    EXPECT_EQ(h.HitTest(&ball, key) != -1, byBall);
    touchable.push_back(byBall);
  }
  // Only the first and the last flight frame (-6) and the landing frame (0)
  // are low enough: the 22 frames between pass under the ball.
  std::vector<bool> expected(25, false);
  expected[0] = true;
  expected[23] = true;
  expected[24] = true;
  EXPECT_EQ(touchable, expected);
}

TEST_F(HopperTest, ABallHitAtTakeOffFallsFromTheArcHeight) {
  // A second hopper keeps the stage from being cleared.
  auto all = Place('h', {{6, 5}, {12, 9}});
  THopper& h = At(all, {6, 5});
  TFakeBall& ball = AddBall();
  Game.Frames(4);  // the first flight frame: the arc is at -6
  ASSERT_DOUBLE_EQ(h.ArcOffset.dy, -6.0);
  const int32_t groundX = RoundInt(h.X), groundY = RoundInt(h.Y);
  EXPECT_TRUE(h.HandleMessage(msgBallHit));
  EXPECT_EQ(h.HitReaction, 0);
  EXPECT_EQ(h.Dying, 1);
  EXPECT_EQ(h.State, 7);
  EXPECT_EQ(ChipName(h.Sprite.get()), "hopperdmg1");
  EXPECT_EQ(Roster().RemainingCount, 1);
  EXPECT_DOUBLE_EQ(h.Gravity, 1.0);
  // The walker's bounce: -6 and up to 21 pixels, drawn on top of the arc height.
  EXPECT_EQ(h.Sprite->Y, groundY - 6 - 6);
  int frames = 1;
  while (h.State == 7 && frames < 100) {
    Game.Frame();
    ++frames;
    EXPECT_EQ(RoundInt(h.X), groundX);
  }
  EXPECT_EQ(frames, 13);
  EXPECT_EQ(h.State, 8);
  EXPECT_EQ(h.Visible, 0);
  ball.X = h.X;
  ball.Y = h.Y;
  int key = hgEnemy;
  EXPECT_EQ(h.HitTest(&ball, key), -1);
}
