/*
 * Checks what the board answers about terrain, jumps, rectangle hits, depth order and its list of
 * movers. The fixture writes a chip set to disk, builds the layers on one provider and hands the
 * board plain pointers to them. A test then writes rows of text as a map file, loads it into a
 * layer and asks the board about cells of 12 pixels, counted from an origin of (-24, -24). Movers
 * are fakes that record the calls they get. The board does not own them, so a test that adds
 * locals takes them off again or relies on their destructors to do it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/Mover.h"
#include "game/StageActors.h"
#include "sprites/BgMap.h"
#include "tests/game/Harness.h"

namespace {

// A mover that answers the questions it is given and stands where it is put.
class FakeMover : public TMover {
 public:
  FakeMover(int32_t id, double x, double y, int32_t bias = 0, std::vector<int> answers = {}) : Answers(answers) {
    ID = id;
    X = x;
    Y = y;
    DepthBias = bias;
  }
  // True only for the codes given at construction. FindPlayer and FindBigBall tell the fakes apart
  // by these answers, so a mover without any is neither.
  bool HandleMessage(int code) override {
    for (int a : Answers)
      if (a == code) return true;
    return false;
  }
  void SetDrawOrder(int32_t z) override {
    DrawOrder = z;
    Log->push_back("order " + std::to_string(ID));
  }
  void AdjustDrawOrder() override { Log->push_back("adjust " + std::to_string(ID)); }
  std::vector<int> Answers;
  int32_t DrawOrder = -1;
  // A mover logs to itself until a test points several at one vector, which is what makes the
  // order of calls across movers visible.
  std::vector<std::string>* Log = &OwnLog;
  std::vector<std::string> OwnLog;
};

class FakeSmallBall : public FakeMover, public TSmallBallPlacement {
 public:
  explicit FakeSmallBall(int32_t id) : FakeMover(id, 0, 0) { TypeCode = 4; }
  // Accepts one cell and refuses any later one, so a ball offered a second marker keeps its first
  // and the count of balls placed stays true.
  bool Place(int32_t col, int32_t row) override {
    if (Placed) return false;
    Placed = true;
    At = {col, row};
    return true;
  }
  bool Placed = false;
  TPoint At{-1, -1};
};

// The board over four layers written as text.
class BoardTest : public testing::Test {
 protected:
  BoardTest() : Provider(Data.BaseDir()) {
    Data.WriteBgChips(StandardChips());
    for (auto* layer : {&Water, &Ground, &Objects, &Markers}) *layer = std::make_unique<TBgMap>(&Provider, 12, 12, 30, 30);
    Board.WaterLayer = Water.get();
    Board.GroundLayer = Ground.get();
    // Leaves and ground share one layer here, so a single text row such as "#o.W#" sets both.
    Board.LotusLayer = Ground.get();
    Board.ObjectLayer = Objects.get();
    Board.MarkerLayer = Markers.get();
    // With 12-pixel cells this puts the corner of cell (2, 2) at pixel (0, 0), since 2 * 12 - 24 =
    // 0.
    Board.OriginX = -24;
    Board.OriginY = -24;
  }

  void Load(TBgMap& layer, const std::vector<std::string>& rows) {
    // The counter is shared by all tests of the process, so no load reuses the file name of an
    // earlier one.
    static int n = 0;
    std::string file = "layer" + std::to_string(n++) + ".map";
    Data.WriteLayer(file, rows);
    // A failed ASSERT leaves only this helper; the test that called it goes on with the layer as
    // it is.
    ASSERT_TRUE(layer.LoadFromFile(Data.DataFile(file), Data.DataFile("Bg.spr")));
  }

  // Members are built in this order and destroyed in reverse: Provider needs the folder of Data,
  // the layers hold the address of Provider, and the board points at the layers.
  TStageFixture Data;
  TSpriteProvider Provider;
  std::unique_ptr<TBgMap> Water, Ground, Objects, Markers;
  TGeltoBoard Board;
};

}  // namespace

TEST_F(BoardTest, PixelsAndCellsAroundTheOrigin) {
  struct Case { TPoint pixel, cell; } cases[] = {
      {{-25, -25}, {0, 0}}, {{-24, -24}, {0, 0}}, {{-12, 0}, {1, 2}}, {{0, 0}, {2, 2}},
      {{11, 11}, {2, 2}},   {{12, 12}, {3, 3}},   {{-37, -30}, {-1, 0}}, {{155, 119}, {14, 11}}};
  // The division truncates toward zero, so the cells just before the origin still count as 0: -25
  // + 24 = -1 gives column 0, and only -37 + 24 = -13 gives -1.
  for (const auto& c : cases) {
    TPoint cell;
    Board.PixelToCell(c.pixel, cell);
    EXPECT_EQ(cell, c.cell) << c.pixel.X << "," << c.pixel.Y;
  }
  TPoint p;
  Board.CellToPixel({2, 2}, p);
  EXPECT_EQ(p, (TPoint{0, 0}));
  Board.CellToPixel({5, 4}, p);
  EXPECT_EQ(p, (TPoint{36, 24}));
}

TEST_F(BoardTest, TerrainAnswersByKindName) {
  Load(*Water, {"~~~~~",
                "~~~~~"});
  Load(*Ground, {"#o.W#",
                 "####."});
  Load(*Objects, {"..e..",
                  "B.F.r"});
  // Ground is 1 for yes and 2 for no; an obstacle is 4, or 0 for none. Swimming depends on the
  // water layer and on blockers among the objects, not on the ground layer: (0, 0) is swimmable
  // below ground and (3, 0) below a wall, while the block at (0, 1) stops it.
  struct Case { TPoint cell; int ground, obstacle; bool walk, swim; } cases[] = {
      {{0, 0}, 1, 0, true, true},    // ground over water
      {{1, 0}, 1, 0, false, true},   // a lotus leaf is ground, not walkable
      {{2, 0}, 2, 0, false, true},   // open water, an enemy chip on it
      {{3, 0}, 2, 4, false, true},   // a wall on the ground layer
      {{0, 1}, 1, 4, false, false},  // a block on ground
      {{2, 1}, 1, 4, false, false},  // a fire pillar
      {{4, 1}, 2, 0, false, true},   // a rock is no obstacle by name
      {{5, 0}, 2, 0, false, false},  // outside the layers
      {{-1, 0}, 2, 0, false, false},
      {{0, 30}, 2, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cell.X) + "," + std::to_string(c.cell.Y));
    EXPECT_EQ(Board.CellIsGround(c.cell), c.ground);
    EXPECT_EQ(Board.CellObstacle(c.cell), c.obstacle);
    EXPECT_EQ(Board.CellIsEnemyWalkable(c.cell), c.walk);
    EXPECT_EQ(Board.CellIsEnemySwimmable(c.cell), c.swim);
  }
}

TEST_F(BoardTest, AnimatedLeafAnswersByTheFrameItShows) {
  Load(*Ground, {"o"});
  TBgCell* cell = Ground->CellAt(0, 0);
  cell->LoopMode = lmLoop;
  cell->ResetAnimation();
  EXPECT_EQ(Board.CellIsGround({0, 0}), 1);  // "HS1"
  cell->Animate();
  // Makes sure the step really changed the frame, so the last check is about the frame's name and
  // not about the animation.
  ASSERT_EQ(cell->FrameIndex, 1);
  EXPECT_EQ(Board.CellIsGround({0, 0}), 2);  // "HS2"
}

TEST_F(BoardTest, LandingCellAlongARow) {
  // The search starts beside cell (5, 0) and passes over water to the first ground. In "####~#"
  // column 4 is water and column 3 is ground, so the result is (3, 0) at -2. Distances are
  // negative to the right as well.
  struct Case {
    const char* what;
    std::string ground, objects;
    uint8_t dir;
    TPoint cell;
    int distance;
  } cases[] = {
      {"water then ground", "####~#", "......", dirLeft, {3, 0}, -2},
      {"two cells of water", "###~~#", "......", dirLeft, {2, 0}, -3},
      {"the neighbour", "#####.", "......", dirLeft, {4, 0}, -1},
      {"a wall stops the jump", "###W~#", "......", dirLeft, {5, 0}, 0},
      {"a block stops it", "###.~#", "...B..", dirLeft, {5, 0}, 0},
      {"water to the edge", "~~~~~#", "......", dirLeft, {5, 0}, 99},
      {"to the right", "#####~~#", "........", dirRight, {7, 0}, -2},
      {"no direction", "######", "......", dirNone, {5, 0}, 99},
      {"a diagonal", "######", "......", dirUpLeft, {5, 0}, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load(*Ground, {c.ground});
    Load(*Objects, {c.objects});
    // Both start at values no search would produce. Every case expects the cell to be written, if
    // only with the starting cell, while 99 means the distance comes back as it went in; a blocked
    // jump gives 0 instead.
    TPoint cell{-7, -7};
    int distance = 99;
    Board.FindLandingCell({5, 0}, c.dir, cell, distance);
    EXPECT_EQ(cell, c.cell);
    EXPECT_EQ(distance, c.distance);
  }
}

TEST_F(BoardTest, LandingCellUpAndDownAColumn) {
  Load(*Ground, {"#", "~", "#", "~", "~", "#"});
  // A single empty cell is enough: the rows below it lie outside the object layer and hold no
  // obstacle.
  Load(*Objects, {"."});
  TPoint cell;
  int distance = 99;
  Board.FindLandingCell({0, 2}, dirUp, cell, distance);
  EXPECT_EQ(cell, (TPoint{0, 0}));
  EXPECT_EQ(distance, -2);
  Board.FindLandingCell({0, 2}, dirDown, cell, distance);
  EXPECT_EQ(cell, (TPoint{0, 5}));
  EXPECT_EQ(distance, -3);
}

TEST_F(BoardTest, LayerRectsHitAtTheCellPixelAndTheLastRowWins) {
  Load(*Objects, {"....",
                  ".r..",
                  "....",
                  ".r.r"});
  TRect r{-9, -9, -9, -9};
  // Cell (1, 1) starts at pixel (-12, -12); its rectangle covers (-10..-3).
  EXPECT_TRUE(Board.PointHitsLayerRects({-10, -10}, Objects.get(), r, 1));
  EXPECT_EQ(r, (TRect{-10, -10, -3, -3}));
  // One pixel past the right edge at -3, which itself belongs to the rectangle.
  EXPECT_FALSE(Board.PointHitsLayerRects({-2, -10}, Objects.get(), r, 1));
  // The point that hit with 1 misses with 2, so the last argument selects which rectangles count.
  EXPECT_FALSE(Board.PointHitsLayerRects({-10, -10}, Objects.get(), r, 2));
  // Cells (1, 3) and (3, 3): the first column that hits ends the row.
  EXPECT_TRUE(Board.PointHitsLayerRects({-8, 14}, Objects.get(), r, 1));
  EXPECT_EQ(r, (TRect{-10, 14, -3, 21}));
}

TEST_F(BoardTest, WhenTwoRowsHitTheLastRowGivesTheRectangle) {
  // Each "R" rectangle is 24 pixels square from its cell's corner, so the two overlap. Row 0
  // covers y -24 to -1 and row 1 covers -12 to 11; y = -5 lies in both, and the rectangle of row 1
  // is returned.
  Load(*Objects, {"R.",
                  "R."});
  TRect r;
  EXPECT_TRUE(Board.PointHitsLayerRects({-20, -5}, Objects.get(), r, 1));
  EXPECT_EQ(r, (TRect{-24, -12, -1, 11}));
}

TEST_F(BoardTest, OnlyTheScannedCellsAreHit) {
  // The limit is a count from column 0: 1 leaves out the chip in column 1, and 2 takes it in.
  Board.ScanCols = 1;
  Load(*Objects, {".r"});
  TRect r;
  EXPECT_FALSE(Board.PointHitsLayerRects({-10, -22}, Objects.get(), r, 1));
  Board.ScanCols = 2;
  EXPECT_TRUE(Board.PointHitsLayerRects({-10, -22}, Objects.get(), r, 1));
}

TEST_F(BoardTest, SmallBallsTakeTheMarkersInRowOrder) {
  Load(*Objects, {"c..c.c",
                  "..c...",
                  "c.c.cc"});
  // The board keeps plain pointers, so the balls live on the heap, where growth of the vector
  // cannot move them.
  std::vector<std::unique_ptr<FakeSmallBall>> balls;
  for (int i = 0; i < 7; ++i) {
    balls.push_back(std::make_unique<FakeSmallBall>(10 + i));
    Board.AddMover(balls.back().get());
  }
  FakeMover other(99, 0, 0);
  other.TypeCode = 4;  // a small-ball type code without the placement: passed over
  // Inserted at the front by hand so that the board meets it before the real balls; its Board
  // pointer must then be set by hand too.
  Board.Movers.insert(Board.Movers.begin(), &other);
  other.Board = &Board;
  // A leftover count, to show that placing the balls starts the collection again from 0.
  Board.SmallBallsCollected = 5;
  Board.PlaceSmallBalls(Objects.get(), "chibidama");
  EXPECT_EQ(Board.SmallBallsPlaced, 7);
  EXPECT_EQ(Board.SmallBallsCollected, 0);
  // Markers are taken row by row, left to right. There are eight for seven balls, so the one at
  // (5, 2) stays unused.
  std::vector<TPoint> want = {{0, 0}, {3, 0}, {5, 0}, {2, 1}, {0, 2}, {2, 2}, {4, 2}};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(balls[i]->At, want[i]) << i;
  Board.RemoveMover(99);
}

TEST_F(BoardTest, DepthSortPutsTheLowestFirstThenBiasThenX) {
  std::vector<std::string> log;
  FakeMover a(1, 50, 40, 500), b(2, 10, 40, 500), c(3, 30, 41, 900), d(4, 90, 40, 1), e(5, 60.5, 40, 500);
  for (FakeMover* m : {&a, &b, &c, &d, &e}) {
    m->Log = &log;
    Board.AddMover(m);
  }
  Board.SortMoversByDepth();
  std::vector<int32_t> order;
  for (TMover* m : Board.Movers) order.push_back(m->ID);
  // c is one pixel lower; d has the smallest bias; then by x (60.5 rounds to 60).
  EXPECT_EQ(order, (std::vector<int32_t>{3, 4, 2, 1, 5}));
  // Draw orders count up from 20 by place in the sorted list, so the fifth mover gets 24.
  EXPECT_EQ(c.DrawOrder, 20);
  EXPECT_EQ(e.DrawOrder, 24);
  // Two full passes: all movers have their draw order before the first is asked to adjust it.
  std::vector<std::string> want = {"order 3",  "order 4",  "order 2",  "order 1",  "order 5",
                                   "adjust 3", "adjust 4", "adjust 2", "adjust 1", "adjust 5"};
  EXPECT_EQ(log, want);
  // The movers are locals and go before the fixture's board does, so the board must let go of them
  // here.
  Board.ClearMovers();
}

TEST_F(BoardTest, DepthComparisonTable) {
  struct Case { double ax, ay; int abias; double bx, by; int bbias; int sign; } cases[] = {
      {10, 50, 500, 10, 49, 1, -1},    // one pixel lower wins whatever the bias
      {10, 49, 1, 10, 50, 500, 1},
      {10, 50, 1, 90, 50, 2, -1},      // same row: the smaller bias
      {90, 50, 2, 10, 50, 2, 1},       // same bias: the smaller x
      {10, 50, 2, 10, 50, 2, 0},
      {0, 100000, 0, 0, -100000, 0, 1},  // far off the board the 32-bit value wraps
  };
  for (const auto& c : cases) {
    FakeMover a(1, c.ax, c.ay, c.abias), b(2, c.bx, c.by, c.bbias);
    int64_t v = TGeltoBoard::CompareDepth(a, b);
    // Only the sign matters to the sort, so the value is reduced to -1, 0 or 1; -1 puts the first
    // mover ahead.
    EXPECT_EQ((v > 0) - (v < 0), c.sign) << c.ax << "," << c.ay << " / " << c.bx << "," << c.by;
  }
}

TEST_F(BoardTest, PlayerAndBallLookups) {
  FakeMover ball(1, 0, 0, 0, {msgIsBigBall}), player(2, -12.5, 0, 0, {msgIsPlayer}),
      ball2(3, 0, 0, 0, {msgIsBigBall});
  for (FakeMover* m : {&ball, &player, &ball2}) Board.AddMover(m);
  EXPECT_EQ(Board.FindPlayer(), &player);
  // Two movers answer as big balls; the one added first is returned.
  EXPECT_EQ(Board.FindBigBall(), &ball);
  EXPECT_EQ(Board.FindBigBallByID(3), &ball2);
  // A mover with ID 2 exists, but it is the player, so the ID alone is not enough.
  EXPECT_EQ(Board.FindBigBallByID(2), nullptr);
  TPoint cell;
  Board.GetPlayerCell(cell);
  EXPECT_EQ(cell, (TPoint{-1, -1}));  // not visible
  player.Visible = 1;
  Board.GetPlayerCell(cell);
  // Rounding to -13 would give column 0 instead, since (-13 + 24) / 12 truncates to 0, while -12 +
  // 24 = 12 gives 1.
  EXPECT_EQ(cell, (TPoint{1, 2}));  // -12.5 rounds to -12
  EXPECT_EQ(Board.IndexOfMoverID(3), 2);
  EXPECT_EQ(Board.FindMoverByID(7), nullptr);
  EXPECT_THROW(Board.GetMover(3), EListError);
  Board.RemoveMover(2);
  EXPECT_EQ(player.Board, nullptr);
  EXPECT_EQ(Board.FindPlayer(), nullptr);
  // An ID that no mover has is ignored, and the count stays at two.
  Board.RemoveMover(42);
  EXPECT_EQ(Board.MoverCount(), 2);
  Board.ClearMovers();
  EXPECT_EQ(ball.Board, nullptr);
}

TEST_F(BoardTest, AFreedMoverLeavesTheBoard) {
  auto m = std::make_unique<FakeMover>(5, 0, 0);
  FakeMover keep(6, 0, 0);
  Board.AddMover(m.get());
  Board.AddMover(&keep);
  // The destructor takes the mover off the board's list, so no dangling pointer stays behind.
  m.reset();
  ASSERT_EQ(Board.MoverCount(), 1);
  EXPECT_EQ(Board.GetMover(0), &keep);
  Board.ClearMovers();
}

TEST_F(BoardTest, ReleasedObstacleAndRenamedGround) {
  Load(*Ground, {"##"});
  Load(*Objects, {"B."});
  EXPECT_EQ(Board.CellObstacle({0, 0}), 4);
  Board.ReleaseObstacleCell({0, 0});
  EXPECT_EQ(Board.CellObstacle({0, 0}), 0);
  // Releasing a cell outside the layer is allowed and does nothing that the later checks would
  // see.
  Board.ReleaseObstacleCell({40, 40});
  Board.SetGroundCellName({0, 0}, "wall");
  // Every cell that shows the same frame reads the new name.
  EXPECT_EQ(Board.CellObstacle({1, 0}), 4);
  // The new name changes both answers at once: a "wall" is an obstacle and no longer ground.
  EXPECT_EQ(Board.CellIsGround({1, 0}), 2);
  Board.SetGroundCellName({-1, 0}, "GR");
}
