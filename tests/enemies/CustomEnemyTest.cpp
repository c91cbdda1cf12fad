#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/enemies/EnemyFixture.h"

namespace {

// The helpers on a loaded stage; the enemies under test stand on its board
// without being scene objects.
class CustomEnemyTest : public EnemyStageTest {
 protected:
  void SetUp() override {
    LoadStage(Objects({}), 0, Ground);
  }
  // An enemy at a cell's foot point.
  std::unique_ptr<FakeEnemy> EnemyAt(int32_t id, TPoint cell, bool onBoard = true, bool nonBlocking = false) {
    auto e = std::make_unique<FakeEnemy>(id, 0, 0, nonBlocking);
    e->Board = &Board();
    TPoint a;
    e->CellToAnchor(cell, a);
    e->X = a.X;
    e->Y = a.Y;
    e->Cell = cell;
    if (onBoard) Board().AddMover(e.get());
    else e->Board = &Board();
    return e;
  }

  // Ground over the play area with a pond in row 5 (columns 6 and 7) and a
  // wall in column 10 of row 7.
  std::vector<std::string> Ground = [] {
    auto g = OpenGround();
    g[5][6] = '~';
    g[5][7] = '~';
    g[7][10] = 'W';
    return g;
  }();
};

}  // namespace

TEST_F(CustomEnemyTest, PlayAreaIsColumnsTwoToFourteenRowsTwoToEleven) {
  struct Case { TPoint cell; bool in; } cases[] = {
      {{1, 5}, false}, {{15, 5}, false}, {{5, 1}, false}, {{5, 12}, false},
      {{2, 2}, true},  {{14, 11}, true}, {{14, 2}, true}, {{2, 11}, true}};
  for (const auto& c : cases) EXPECT_EQ(TCustomEnemy::InPlayArea(c.cell), c.in) << c.cell.X << "," << c.cell.Y;
}

TEST_F(CustomEnemyTest, FootPointIsTheCellsTopLeftPlusSixAndTen) {
  auto e = EnemyAt(900, {2, 2}, false);
  struct Case { TPoint cell, foot; } cases[] = {
      {{2, 2}, {6, 10}}, {{5, 4}, {42, 34}}, {{14, 11}, {150, 118}}, {{0, 0}, {-18, -14}}};
  for (const auto& c : cases) {
    TPoint p;
    e->CellToAnchor(c.cell, p);
    EXPECT_EQ(p, c.foot) << c.cell.X << "," << c.cell.Y;
  }
}

TEST_F(CustomEnemyTest, StraightMovesTakeTruncatedExtendedPrecisionFrames) {
  struct Case { TPoint from, to; double speed; int frames; } cases[] = {
      {{0, 0}, {12, 0}, 0.3, 40}, {{0, 0}, {12, 0}, 0.6, 20}, {{0, 0}, {12, 0}, 0.8, 14},
      {{0, 0}, {0, 12}, 0.4, 29}, {{0, 0}, {12, 0}, 1.0, 12}, {{0, 0}, {12, 0}, 1.5, 8},
      {{0, 0}, {36, 0}, 0.6, 60}, {{0, 0}, {24, 0}, 0.3, 80}, {{0, 0}, {12, 0}, 0.0, 0},
      {{5, 5}, {5, 5}, 0.6, 0},   {{0, 0}, {12, 12}, 0.6, 28}};
  // 0.4 and 0.8 are stored a little above their decimal values, so a cell at
  // those speeds loses a frame.
  TCustomEnemy e;
  for (const auto& c : cases) {
    e.MoveStart = c.from;
    e.MoveEnd = c.to;
    e.MoveSpeed = c.speed;
    EXPECT_EQ(e.MoveFrameCount(), c.frames) << c.to.X << "," << c.to.Y << " at " << c.speed;
  }
}

TEST_F(CustomEnemyTest, PointsAlongALineAreTruncatedTowardsTheStart) {
  struct Case { TPoint from, to; int step, count; TPoint p; } cases[] = {
      {{0, 0}, {12, 0}, 1, 40, {0, 0}},    {{0, 0}, {12, 0}, 4, 40, {1, 0}},
      {{0, 0}, {12, 0}, 40, 40, {12, 0}},  {{0, 0}, {12, 0}, 0, 0, {12, 0}},
      {{30, 34}, {18, 34}, 1, 20, {30, 34}}, {{30, 34}, {18, 34}, 2, 20, {29, 34}},
      {{30, 34}, {18, 34}, 20, 20, {18, 34}}, {{6, 10}, {6, 46}, 30, 60, {6, 28}},
      // A diagonal ends where the arithmetic puts it: one pixel short vertically.
      {{0, 0}, {12, 12}, 28, 28, {12, 11}}, {{0, 0}, {12, 12}, 0, 0, {12, 11}}};
  for (const auto& c : cases) {
    TPoint p;
    TCustomEnemy::PointAlongLine(c.from.X, c.from.Y, c.to.X, c.to.Y, c.step, c.count, p);
    EXPECT_EQ(p, c.p) << c.to.X << "," << c.to.Y << " step " << c.step << "/" << c.count;
  }
}

TEST_F(CustomEnemyTest, DirectionTables) {
  struct Case { uint8_t dir, opposite, mirrorH, mirrorV; TPoint delta; } cases[] = {
      {dirLeft, dirRight, dirRight, dirLeft, {-1, 0}},
      {dirUp, dirDown, dirUp, dirDown, {0, -1}},
      {dirRight, dirLeft, dirLeft, dirRight, {1, 0}},
      {dirDown, dirUp, dirDown, dirUp, {0, 1}},
      {dirUpLeft, dirDownRight, dirUpRight, dirDownLeft, {-1, -1}},
      {dirUpRight, dirDownLeft, dirUpLeft, dirDownRight, {1, -1}},
      {dirDownLeft, dirUpRight, dirDownRight, dirUpLeft, {-1, 1}},
      {dirDownRight, dirUpLeft, dirDownLeft, dirUpRight, {1, 1}},
      {dirNone, dirNone, dirNone, dirNone, {0, 0}},
      {9, dirNone, 9, 9, {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.dir));
    EXPECT_EQ(TCustomEnemy::OppositeDir(c.dir), c.opposite);
    EXPECT_EQ(TCustomEnemy::MirrorDirH(c.dir), c.mirrorH);
    EXPECT_EQ(TCustomEnemy::MirrorDirV(c.dir), c.mirrorV);
    int dx = 7, dy = 7;
    TCustomEnemy::DirToDelta(c.dir, dx, dy);
    EXPECT_EQ((TPoint{dx, dy}), c.delta);
  }
  TPoint p{-1, -1};
  TCustomEnemy::OffsetPoint(dirUp, {5, 5}, 3, p);
  EXPECT_EQ(p, (TPoint{5, 2}));
  TCustomEnemy::OffsetPoint(dirRight, {5, 5}, 2, p);
  EXPECT_EQ(p, (TPoint{7, 5}));
  p = {-1, -1};
  TCustomEnemy::OffsetPoint(dirUpLeft, {5, 5}, 2, p);
  EXPECT_EQ(p, (TPoint{-1, -1}));
}

TEST_F(CustomEnemyTest, TerrainQuestionsStayInsideThePlayArea) {
  auto e = EnemyAt(900, {5, 5}, false);
  EXPECT_TRUE(e->IsWalkableCell({5, 5}));
  EXPECT_FALSE(e->IsWalkableCell({6, 5}));   // water
  EXPECT_FALSE(e->IsWalkableCell({10, 7}));  // a wall
  EXPECT_FALSE(e->IsWalkableCell({1, 5}));   // outside, however the layer looks
  EXPECT_TRUE(e->IsNotLotusCell({5, 5}));
  EXPECT_TRUE(e->IsNotLotusCell({0, 0}));    // no chip at all
}

TEST_F(CustomEnemyTest, RunLengthsCountWalkableCellsUpToTheEdge) {
  auto e = EnemyAt(900, {5, 5}, false);
  struct Case { TPoint from; uint8_t dir; int run; } cases[] = {
      {{2, 5}, dirLeft, 0},   {{3, 5}, dirLeft, 1},  {{5, 5}, dirLeft, 3},
      {{5, 5}, dirRight, 0},  // the pond next door, with ground beyond it
      {{8, 5}, dirRight, 6},  {{5, 5}, dirUp, 3},    {{5, 5}, dirDown, 6},
      {{9, 7}, dirRight, 0},  {{11, 7}, dirLeft, 0}, {{5, 11}, dirDown, 0},
      {{5, 5}, dirUpLeft, 0}, {{5, 5}, dirNone, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(e->RunLength(c.from, c.dir), c.run) << c.from.X << "," << c.from.Y << " dir " << int(c.dir);
  e->Cell = {8, 5};
  EXPECT_EQ(e->OwnRunLength(dirRight), 6);
  EXPECT_EQ(e->OwnRunLength(dirLeft), 0);
}

TEST_F(CustomEnemyTest, DiagonalStopsAreReflectedByTheFreeNeighbours) {
  auto e = EnemyAt(900, {5, 5}, false);
  struct Case { TPoint at; uint8_t dir, result; } cases[] = {
      {{9, 8}, dirUpRight, dirDownLeft},   // both neighbours free: the diagonal cell was the obstacle
      {{9, 7}, dirUpRight, dirUpLeft},     // wall to the right, up free: a side wall
      {{10, 8}, dirUpRight, dirDownRight}, // up is the wall, right free: a top wall
      {{14, 2}, dirUpRight, dirDownLeft},  // the corner: neither is free
      {{5, 5}, dirLeft, dirRight},         // straight codes turn back
      {{5, 5}, dirDown, dirUp}};
  for (const auto& c : cases)
    EXPECT_EQ(e->ReflectDiagonal(c.at, c.dir), c.result) << c.at.X << "," << c.at.Y << " dir " << int(c.dir);
}

TEST_F(CustomEnemyTest, StepsOverTheGroundAndJumpsOverAGap) {
  auto e = EnemyAt(900, {5, 5}, false);
  struct Case { TPoint from; uint8_t dir; int count; uint8_t mode; TPoint to; uint8_t dirAfter; int moved; } cases[] = {
      // Two cells right from (5, 5): the pond's first cell stops a walk at once.
      {{5, 5}, dirRight, 2, 0, {5, 5}, dirLeft, 0},
      // A jump of three lands beyond the pond.
      {{5, 5}, dirRight, 3, 1, {8, 5}, dirRight, 3},
      // A jump onto water walks instead, and is stopped the same way.
      {{5, 5}, dirRight, 2, 1, {5, 5}, dirLeft, 0},
      {{5, 8}, dirDownRight, 2, 0, {7, 10}, dirDownRight, 2},
      // Down-right from (12, 10): (13, 11) is fine, (14, 12) is outside.
      {{12, 10}, dirDownRight, 3, 0, {13, 11}, dirUpRight, 1},
      // A step without a direction stays on its cell, and stops at the walk cap.
      {{5, 8}, dirNone, 1000000, 0, {5, 8}, dirNone, 16}};
  for (const auto& c : cases) {
    TPoint cell = c.from;
    uint8_t dir = c.dir;
    int count = c.count;
    e->MoveSteps(cell, dir, count, c.mode);
    SCOPED_TRACE(std::to_string(c.from.X) + "," + std::to_string(c.from.Y) + " mode " + std::to_string(c.mode));
    EXPECT_EQ(cell, c.to);
    EXPECT_EQ(dir, c.dirAfter);
    EXPECT_EQ(count, c.moved);
  }
}

TEST_F(CustomEnemyTest, RandomDirectionOtherThanOneKeepsDrawing) {
  ScriptedRandom rnd({80, 99, 76, 30});
  EXPECT_EQ(TCustomEnemy::RandomDirExcept(dirDown), dirUp);
  EXPECT_EQ(rnd.Asked, (std::vector<int>{100, 100, 100, 100}));
  struct Case { int draw; uint8_t dir; } cases[] = {{0, dirLeft}, {25, dirLeft}, {26, dirUp}, {50, dirUp},
                                                     {51, dirRight}, {75, dirRight}, {76, dirDown}, {99, dirDown}};
  for (const auto& c : cases) {
    rnd.Then({c.draw});
    EXPECT_EQ(TCustomEnemy::RandomDirExcept(dirNone), c.dir) << c.draw;
  }
}

TEST_F(CustomEnemyTest, RandomDirectionGivesUpAfterItsDrawCap) {
  ScriptedRandom rnd;
  SetRandomScript([&](int n) {
    rnd.Asked.push_back(n);
    return 0;  // always left
  });
  const uint8_t d = TCustomEnemy::RandomDirExcept(dirLeft);
  EXPECT_NE(d, dirLeft);
  EXPECT_NE(d, dirNone);
  EXPECT_EQ(rnd.Asked.size(), 1000u);
}

TEST_F(CustomEnemyTest, LeftOrRightAndCellsNearby) {
  ScriptedRandom rnd({25, 26, 0, 49});
  EXPECT_EQ(TCustomEnemy::RandomLeftRight(), dirLeft);
  EXPECT_EQ(TCustomEnemy::RandomLeftRight(), dirRight);
  EXPECT_EQ(TCustomEnemy::RandomLeftRight(), dirLeft);
  EXPECT_EQ(TCustomEnemy::RandomLeftRight(), dirRight);
  struct Case { int x, y, w, h; std::vector<int> draws; TPoint p; } cases[] = {
      {5, 5, 3, 3, {2, 1}, {7, 6}}, {0, 0, 3, 3, {0, 0}, {2, 2}}, {13, 10, 5, 5, {4, 4}, {14, 11}}};
  for (const auto& c : cases) {
    rnd.Asked.clear();
    rnd.Then(c.draws);
    TPoint p;
    TCustomEnemy::RandomCellNear(c.x, c.y, c.w, c.h, p);
    EXPECT_EQ(p, c.p);
    EXPECT_EQ(rnd.Asked, (std::vector<int>{c.w, c.h}));  // the width is drawn first
  }
}

TEST_F(CustomEnemyTest, RandomTurnsStayInThePlayArea) {
  auto e = EnemyAt(900, {2, 2}, false);
  ScriptedRandom rnd({0, 1, 0});
  // From the corner only right and down lead inside; Current right leaves down.
  EXPECT_EQ(e->RandomTurn(dirUp, 0), dirRight);
  EXPECT_EQ(rnd.Asked.back(), 2);
  EXPECT_EQ(e->RandomTurn(dirUp, 1), dirRight);  // the reverse of up is down
  EXPECT_EQ(rnd.Asked.back(), 1);
  rnd.Asked.clear();
  e->Cell = {2, 11};
  EXPECT_EQ(e->RandomTurn(dirRight, 0), dirUp);
  EXPECT_EQ(rnd.Asked, (std::vector<int>{1}));
  // Outside the play area nothing is left, and nothing is drawn.
  rnd.Asked.clear();
  e->Cell = {0, 0};
  EXPECT_EQ(e->RandomTurn(dirUp, 1), dirNone);
  EXPECT_TRUE(rnd.Asked.empty());
}

TEST_F(CustomEnemyTest, StandHereIgnoresItselfInvisibleNonBlockingAndNonEnemies) {
  auto self = EnemyAt(900, {5, 5});
  const TPoint probe{54, 46};  // the foot point of the cell to the right
  EXPECT_TRUE(self->CanStandAt(self->X, self->Y));  // only itself there
  auto hidden = EnemyAt(901, {6, 5});
  hidden->Visible = 0;
  auto flyer = EnemyAt(902, {6, 5}, true, true);
  PlainMover ball(903, probe.X, probe.Y);
  Board().AddMover(&ball);
  EXPECT_TRUE(self->CanStandAt(probe.X, probe.Y));
  auto other = EnemyAt(904, {6, 5});
  EXPECT_FALSE(self->CanStandAt(probe.X, probe.Y));
  // Position and radius are back as they were.
  EXPECT_EQ(self->X, 42);
  EXPECT_EQ(self->HitRadius, 6);
  // Nine pixels (3 + 6) still touch; ten do not.
  EXPECT_FALSE(self->CanStandAt(other->X - 9, other->Y));
  EXPECT_TRUE(self->CanStandAt(other->X - 10, other->Y));
}

TEST_F(CustomEnemyTest, FreeDirectionsNeverOfferTheHeading) {
  auto self = EnemyAt(900, {5, 5});
  for (auto& a : self->AllowedDirections) a = 1;
  self->Heading = dirDown;
  self->CollectFreeDirections();
  ASSERT_EQ(self->DirCandidateCount, 3);
  EXPECT_EQ(std::vector<uint8_t>(self->DirCandidates, self->DirCandidates + 3),
            (std::vector<uint8_t>{dirLeft, dirRight, dirUp}));
  auto right = EnemyAt(901, {6, 5});
  self->AllowedDirections[0] = 0;  // left not allowed
  self->CollectFreeDirections();
  ASSERT_EQ(self->DirCandidateCount, 1);
  EXPECT_EQ(self->DirCandidates[0], dirUp);
  // Only the heading itself left free: the list is empty.
  auto up = EnemyAt(902, {5, 4});
  self->CollectFreeDirections();
  EXPECT_EQ(self->DirCandidateCount, 0);
}

TEST_F(CustomEnemyTest, AnEmptyListPicksNoDirectionButStillDraws) {
  auto self = EnemyAt(900, {5, 5});
  self->DirCandidates[0] = dirLeft;  // a stale entry of an earlier collection
  self->DirCandidateCount = 0;
  ClearRandomScript();
  RandSeed = 5;
  EXPECT_EQ(self->PickFreeDirection(), dirNone);
  EXPECT_EQ(RandSeed, 5u * 134775813u + 1u);  // the generator moved on by one draw
  ScriptedRandom rnd;
  self->DirCandidates[1] = dirUp;
  self->DirCandidateCount = 2;
  rnd.Then({1});
  EXPECT_EQ(self->PickFreeDirection(), dirUp);
  EXPECT_EQ(rnd.Asked.back(), 2);
}

TEST_F(CustomEnemyTest, AheadComparesOnlyTheAxisOfMotion) {
  auto self = EnemyAt(900, {5, 5});
  auto other = EnemyAt(901, {6, 8});
  auto flyer = EnemyAt(902, {6, 5}, true, true);
  struct Case { uint8_t dir; bool ahead; } cases[] = {
      {dirRight, true}, {dirLeft, false}, {dirDown, true}, {dirUp, false}, {dirNone, false}, {dirUpRight, false}};
  for (const auto& c : cases) {
    self->Direction = c.dir;
    EXPECT_EQ(self->IsAhead(other.get()), c.ahead) << int(c.dir);
  }
  self->Direction = dirRight;
  EXPECT_FALSE(self->IsAhead(flyer.get()));
}

TEST_F(CustomEnemyTest, HitTestFormByKeyRadiusAndState) {
  auto self = EnemyAt(900, {5, 5});
  PlainMover player(903, self->X + 5, self->Y);
  player.HitRadius = 3;
  struct Case { int key; double dx; uint8_t visible, dying; bool hit; } cases[] = {
      {qkPlayerBody, 5, 1, 0, true},  {qkPlayerBody, 6, 1, 0, false},  // body radius 2 + 3
      {qkObstacle, 9, 1, 0, true},    {qkObstacle, 10, 1, 0, false},   // radius 6 + 3
      {hgEnemy, 9, 1, 0, true},       {qkShot, 0, 1, 0, false},
      {hgBigBall, 0, 1, 0, false},    {qkObstacle, 0, 0, 0, false},
      {qkObstacle, 0, 1, 1, false}};
  for (const auto& c : cases) {
    player.X = self->X + c.dx;
    self->Visible = c.visible;
    self->Dying = c.dying;
    int key = c.key;
    EXPECT_EQ(self->HitTest(&player, key), c.hit ? 900 : -1) << "key " << c.key << " dx " << c.dx;
    EXPECT_EQ(self->HitRadius, 6);
  }
}

TEST_F(CustomEnemyTest, PatrolCellsAndTheDirectionToTheAnchor) {
  auto e = EnemyAt(900, {5, 5}, false);
  // The foot point of (5, 5) is (42, 46).
  struct Case { double x; uint8_t dir; TPoint limit; uint8_t nextDir; TPoint next; } cases[] = {
      {41, dirLeft, {2, 5}, dirLeft, {4, 5}},    // past the anchor going left
      {42, dirLeft, {2, 5}, dirRight, {5, 5}},   // on the anchor: turn
      {41, dirLeft, {5, 5}, dirRight, {5, 5}},   // the limit is here
      {43, dirRight, {14, 5}, dirRight, {6, 5}}, {43, dirRight, {5, 5}, dirLeft, {5, 5}}};
  for (const auto& c : cases) {
    e->X = c.x;
    e->Y = 46;
    e->Direction = c.dir;
    e->TargetCell = c.limit;
    uint8_t d = 0;
    TPoint cell;
    e->NextPatrolCell(d, cell);
    EXPECT_EQ(d, c.nextDir) << c.x;
    EXPECT_EQ(cell, c.next) << c.x;
  }
  struct Aim { double x, y; uint8_t heading, dir; } aims[] = {
      {40, 46, dirLeft, dirRight}, {44, 46, dirLeft, dirLeft}, {40, 46, dirRight, dirLeft},
      {42, 46, dirLeft, dirNone},  {40, 47, dirLeft, dirNone}, {42, 44, dirUp, dirDown},
      {42, 44, dirDown, dirUp},    {42, 44, dirNone, dirNone}};
  for (const auto& a : aims) {
    e->X = a.x;
    e->Y = a.y;
    e->Heading = a.heading;
    EXPECT_EQ(e->DirectionToAnchor(), a.dir) << a.x << "," << a.y << " heading " << int(a.heading);
  }
}
