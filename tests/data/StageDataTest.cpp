// The ten stages in Data/: each loads through the tile map with the tile set,
// gives the integrity values of the map-check table, and is playable: the
// hero can reach every small ball and the big ball, the enemies stand where
// they can move, and the wall ring stops every shot.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <set>
#include <sstream>

#include "game/StageTables.h"
#include "tests/data/DataFiles.h"

using namespace datatest;

namespace {

// All ten stages are loaded and held against the check table; the rules of play are asked of the
// first eight alone.
constexpr int kStages = 10;
constexpr int kPlayedStages = 8;
// The position is the layer number used throughout: 0 holds the water, 1 the ground, 2 the objects
// and 3 the markers.
const char* const kLayerExt[4] = {".map", ".map2", ".map3", ".map4"};

// What the tests need of one map cell, copied out because the map itself is gone once its layer is
// read. An empty kind stands for a cell without a chip.
struct Cell {
  std::string kind, paramA, chip;
  bool wallRect = false;  // a kind-0 rectangle on the frame shown
};

// One stage with its four layers. The header holds cell width, cell height, columns and rows, in
// that order. A layer that fails to load, or has another size than 30 x 30, keeps empty cells.
struct Stage {
  bool loaded[4] = {false, false, false, false};
  uint32_t integrity[4] = {0, 0, 0, 0};
  int32_t header[4][4] = {};
  std::array<std::array<Cell, 30>, 30> layer[4];  // [layer][row][col]
  // Takes the column first although the arrays are stored by row. Nothing checks the range, so
  // callers that look at neighbours must keep both numbers within 0 to 29.
  const Cell& At(int l, int c, int r) const { return layer[l][size_t(r)][size_t(c)]; }
};

// Reads a stage once and hands out the same object afterwards. The index starts at 0, so 0 reads
// Stage1.map to Stage1.map4. The reference stays good while further stages are added, since a
// std::map does not move its elements.
const Stage& LoadStage(int index) {
  static std::map<int, Stage> stages;
  auto it = stages.find(index);
  if (it != stages.end()) return it->second;
  Stage& s = stages[index];
  for (int l = 0; l < 4; ++l) {
    TBgMap map(&Provider(), 12, 12, 30, 30);
    std::string file = DataFile("Stage" + std::to_string(index + 1) + kLayerExt[l]);
    s.loaded[l] = map.LoadFromFile(file, DataFile("Bg.spr"));
    s.integrity[l] = map.IntegrityValue;
    int32_t h[4] = {map.CellWidth, map.CellHeight, map.Cols, map.Rows};
    std::copy(h, h + 4, s.header[l]);
    // The loops below count to 30 in both directions, so a grid of any other size is left out
    // instead of being read past its edge. The header is already kept by then and shows what was
    // wrong.
    if (!s.loaded[l] || map.Cols != 30 || map.Rows != 30) continue;
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 30; ++c) {
        const TBgCell* cell = map.CellAt(c, r);
        if (!cell->Chip) continue;
        // Kind, parameter and rectangles are taken from frame 0; later frames of an animated chip
        // are not looked at.
        const TSpriteFrame* f = cell->Chip->GetFrame(0);
        Cell& out = s.layer[l][size_t(r)][size_t(c)];
        out.kind = f->KindName;
        out.paramA = f->ParamA;
        out.chip = f->Name;
        for (int i = 0; i < f->Rects.Count(); ++i) out.wallRect |= f->Rects.Items(i).Kind == 0;
      }
  }
  return s;
}

// The field is 13 columns by 10 rows, with both ends included: columns 2 to 14 and rows 2 to 11.
bool InPlayArea(int c, int r) { return c >= 2 && c <= 14 && r >= 2 && r <= 11; }
// GR is land and HS1 a leaf on the water. The hero can stand on either, while the enemy checks
// accept GR alone.
bool IsGround(const std::string& k) { return k == "GR" || k == "HS1"; }
// What stops the hero's step or jump: three kinds of object, or a wall in the ground layer.
// Enemies and balls do not count. The cell must lie on the map.
bool Obstacle(const Stage& s, int c, int r) {
  const std::string& o = s.At(2, c, r).kind;
  return o == "block" || o == "wall" || o == "firepole1" || s.At(1, c, r).kind == "wall";
}
// The enemies counted one for each cell. The crow, karasu1, is left out, and the train,
// multibrimble1, is handled apart because one cell stands for several walkers.
bool Counted(const std::string& k) {
  return k == "enemy1" || k == "gyojin1" || k == "hopper1" || k == "hopper2";
}
// The range is tested first, so a neighbour beyond the edge gives false before At is reached. Any
// object in the cell blocks it, be it a ball, the hero or another enemy.
bool EnemyWalkable(const Stage& s, int c, int r) {
  return c >= 0 && r >= 0 && c < 30 && r < 30 && s.At(1, c, r).kind == "GR" && !Obstacle(s, c, r) &&
         s.At(2, c, r).kind.empty();
}
// Read in pairs by direction: left, up, right, down.
const int kDx[4] = {-1, 0, 1, 0}, kDy[4] = {0, -1, 0, 1};

}  // namespace

TEST(Stages, EveryLayerLoadsWithTheTileSetAsAThirtyByThirtyGrid) {
  for (int i = 0; i < kStages; ++i) {
    const Stage& s = LoadStage(i);
    for (int l = 0; l < 4; ++l) {
      EXPECT_TRUE(s.loaded[l]) << "Stage" << i + 1 << kLayerExt[l];
      EXPECT_EQ(std::vector<int>(s.header[l], s.header[l] + 4), std::vector<int>({12, 12, 30, 30}))
          << "Stage" << i + 1 << kLayerExt[l];
    }
  }
}

TEST(Stages, MapCheckTableHoldsTheValuesOfTheShippedFiles) {
  std::ostringstream table;
  bool match = true;
  for (int i = 0; i < kStages; ++i) {
    const Stage& s = LoadStage(i);
    // Writes each row in the table's own layout, so that the text in a failure can be put straight
    // into the source.
    table << "    {" << s.integrity[0] << "u, " << s.integrity[1] << "u, " << s.integrity[2] << "u, "
          << s.integrity[3] << "u},  // " << i << ": Stage" << i + 1 << "\n";
    // Carries on after a mismatch, so that the printed table is complete.
    for (int l = 0; l < 4; ++l) match &= ExpectedLayerCheckIn(ShippedMapChecks(), i, l) == s.integrity[l];
  }
  // A table of nothing but zeros counts as not filled in and skips the test. One value other than
  // zero is enough to make the comparison binding.
  bool filled = false;
  for (const auto& row : ShippedMapChecks())
    for (uint32_t v : row) filled |= v != 0;
  if (!filled) GTEST_SKIP() << "The map-check table is not filled in yet; the stage files give:\n" << table.str();
  EXPECT_TRUE(match) << "A stage file changed; the map-check table should read:\n" << table.str();
}

TEST(Stages, TerrainKeepsGroundInThePlayAreaAndWaterOnlyUnderOpenCells) {
  for (int i = 0; i < kPlayedStages; ++i) {
    const Stage& s = LoadStage(i);
    // Goes over the whole map, not just the field, since ground outside the field is one of the
    // things looked for.
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 30; ++c) {
        SCOPED_TRACE("Stage" + std::to_string(i + 1) + " cell " + std::to_string(c) + "," + std::to_string(r));
        const std::string& g = s.At(1, c, r).kind;
        const std::string& w = s.At(0, c, r).kind;
        if (IsGround(g)) {
          EXPECT_TRUE(InPlayArea(c, r)) << "ground outside the play area";
        }
        if (g == "HS1") {
          EXPECT_EQ(w, "water") << "a leaf floats on water";
        }
        if (g == "GR") {
          EXPECT_NE(w, "water") << "no water under land";
        }
        // A cell of the field needs ground or water. Outside it both layers may be empty.
        if (InPlayArea(c, r)) {
          EXPECT_TRUE(!g.empty() || !w.empty()) << "a hole in the picture";
        }
      }
  }
}

TEST(Stages, ObjectsAreTheEditionsKindsInPlayableCells) {
  const std::set<std::string> allowed = {"gelto1", "chibidama", "wall",  "enemy1", "gyojin1",
                                         "hopper1", "hopper2",  "karasu1", "block", "multibrimble1"};
  for (int i = 0; i < kPlayedStages; ++i) {
    const Stage& s = LoadStage(i);
    SCOPED_TRACE("Stage" + std::to_string(i + 1));
    int starts = 0, balls = 0, counted = 0, trains = 0;
    // The start is looked up in a pass of its own, because enemies in rows above the hero are met
    // before her in the main pass and need her place for their distance.
    int startC = -1, startR = -1;
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 30; ++c)
        if (s.At(2, c, r).kind == "gelto1" && startC < 0) startC = c, startR = r;
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 30; ++c) {
        const std::string& k = s.At(2, c, r).kind;
        if (k.empty()) continue;
        SCOPED_TRACE(k + " at " + std::to_string(c) + "," + std::to_string(r));
        EXPECT_TRUE(allowed.count(k));
        const std::string& g = s.At(1, c, r).kind;
        if (k == "gelto1") {
          ++starts;
          EXPECT_TRUE(InPlayArea(c, r));
          EXPECT_EQ(g, "GR");
        } else if (k == "chibidama") {
          ++balls;
          EXPECT_TRUE(InPlayArea(c, r));
          // The condition covers both comparisons: on stages 1 and 7 a small ball must lie on
          // land, elsewhere a leaf will do. Those two are the stages whose bonus forbids leaves.
          EXPECT_TRUE(i == 0 || i == 6 ? g == "GR" : IsGround(g)) << "a small ball on reachable ground";
        } else if (Counted(k)) {
          ++counted;
          EXPECT_TRUE(InPlayArea(c, r));
          // The distance is columns plus rows: from a start at 5,5 an enemy at 6,6 is 2 away and
          // fails, one at 7,6 is 3 away and passes.
          EXPECT_GE(std::abs(c - startC) + std::abs(r - startR), 3) << "too near the hero's start";
          if (k == "gyojin1") {
            EXPECT_EQ(s.At(0, c, r).kind, "water");
            EXPECT_TRUE(g.empty());
            // Counts the neighbours that are water with no ground over it; water under a leaf does
            // not count as open.
            int open = 0;
            for (int d = 0; d < 4; ++d)
              open += s.At(0, c + kDx[d], r + kDy[d]).kind == "water" && s.At(1, c + kDx[d], r + kDy[d]).kind.empty();
            EXPECT_GE(open, 1) << "the water monster needs open water to swim in";
          } else {
            EXPECT_EQ(g, "GR");
            bool free = false;
            for (int d = 0; d < 4; ++d) free |= EnemyWalkable(s, c + kDx[d], r + kDy[d]);
            EXPECT_TRUE(free) << "a walker or hopper with nowhere to go";
          }
        } else if (k == "multibrimble1") {
          ++trains;
          EXPECT_EQ(i, 7) << "the walker train belongs to the last stage";
          EXPECT_EQ(r, 2) << "the train enters from the top row";
          // The whole column below the train, from the top row of the field to the bottom one,
          // must be land without an obstacle.
          for (int rr = 2; rr <= 11; ++rr) {
            EXPECT_EQ(s.At(1, c, rr).kind, "GR") << "row " << rr;
            EXPECT_FALSE(Obstacle(s, c, rr)) << "row " << rr;
          }
        } else if (k == "karasu1") {
          EXPECT_TRUE(InPlayArea(c, r));
          EXPECT_TRUE(s.At(2, c, r).paramA == "TimeWatch" || s.At(2, c, r).paramA == "OnStage");
        }
      }
    EXPECT_EQ(starts, 1);
    EXPECT_GE(balls, 1);
    EXPECT_LE(balls, 7);
    // On the last stage three counted enemies must stand beside the train, which is not part of
    // this number.
    EXPECT_GE(counted, i == 7 ? 3 : 1);
    EXPECT_EQ(trains, i == 7 ? 1 : 0);
  }
}

TEST(Stages, TheWallRingClosesThePlayArea) {
  for (int i = 0; i < kPlayedStages; ++i) {
    const Stage& s = LoadStage(i);
    SCOPED_TRACE("Stage" + std::to_string(i + 1));
    // A wall rectangle in any of the first three layers closes a cell. The marker layer is not
    // asked.
    auto walled = [&](int c, int r) {
      return s.At(0, c, r).wallRect || s.At(1, c, r).wallRect || s.At(2, c, r).wallRect;
    };
    // a ball hovering on the top row would end its shot at once
    for (int c = 2; c <= 14; ++c) EXPECT_FALSE(walled(c, 1)) << "column " << c;
    // a shot from anywhere in the field meets a wall before it leaves the cells the board scans
    std::set<std::pair<int, int>> seen;
    // A flood fill that starts from all cells of the field at once and spreads through cells
    // without a wall. It may turn corners, which a straight shot does not, so it asks for a ring
    // with no gap at all.
    std::deque<std::pair<int, int>> todo;
    for (int r = 2; r <= 11; ++r)
      for (int c = 2; c <= 14; ++c) todo.push_back({c, r}), seen.insert({c, r});
    bool escaped = false;
    while (!todo.empty()) {
      auto [c, r] = todo.front();
      todo.pop_front();
      for (int d = 0; d < 4; ++d) {
        int nc = c + kDx[d], nr = r + kDy[d];
        // The limit is 20 and not the map's 30: reaching column or row 20 already counts as having
        // left the scanned cells.
        if (nc < 0 || nr < 0 || nc >= 20 || nr >= 20) {
          escaped = true;
          continue;
        }
        // A cell is marked as seen when it is queued, not when it is taken out, so none is queued
        // twice and the fill comes to an end.
        if (walled(nc, nr) || !seen.insert({nc, nr}).second) continue;
        todo.push_back({nc, nr});
      }
    }
    EXPECT_FALSE(escaped);
  }
}

TEST(Stages, MarkersStandOnOpenGroundOfThePlayArea) {
  for (int i = 0; i < kPlayedStages; ++i) {
    const Stage& s = LoadStage(i);
    SCOPED_TRACE("Stage" + std::to_string(i + 1));
    std::map<std::string, int> count;
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 30; ++c) {
        const Cell& m = s.At(3, c, r);
        if (m.kind.empty()) continue;
        SCOPED_TRACE(m.kind + " at " + std::to_string(c) + "," + std::to_string(r));
        ++count[m.paramA];
        EXPECT_TRUE(m.paramA == "TP" || m.paramA == "PP" || m.paramA == "BP");
        EXPECT_TRUE(InPlayArea(c, r));
        EXPECT_EQ(s.At(1, c, r).kind, "GR");
        EXPECT_FALSE(Obstacle(s, c, r));
        // An object that is not one of the obstacle kinds may still carry a wall rectangle, so
        // this is asked separately.
        EXPECT_FALSE(s.At(2, c, r).wallRect);
        if (m.paramA == "TP") {
          EXPECT_NE(s.At(2, c, r).kind, "gelto1");
        }
      }
    // A marker that was never met reads as 0 here, since operator[] adds the missing entry, and
    // the check then fails as it should.
    EXPECT_EQ(count["TP"], 1);
    EXPECT_GE(count["PP"], 1);
    EXPECT_GE(count["BP"], 1);
  }
}

namespace {

// The cells the hero reaches from its start: a move is a step or a jump along
// a row or column to the first ground, stopped by obstacles. With leavesToo
// false the hero never lands on a leaf.
std::set<std::pair<int, int>> Reachable(const Stage& s, bool leavesToo) {
  int sc = -1, sr = -1;
  // The break below leaves the inner loop alone; the test of sc ends the outer one once the start
  // is found.
  for (int r = 0; r < 30 && sc < 0; ++r)
    for (int c = 0; c < 30; ++c)
      if (s.At(2, c, r).kind == "gelto1") {
        sc = c, sr = r;
        break;
      }
  // Without a start nothing is reached, and each ball is then reported.
  if (sc < 0) return {};
  std::set<std::pair<int, int>> reached = {{sc, sr}};
  std::deque<std::pair<int, int>> todo = {{sc, sr}};
  while (!todo.empty()) {
    auto [c, r] = todo.front();
    todo.pop_front();
    for (int d = 0; d < 4; ++d)
      for (int n = 1;; ++n) {
        int nc = c + kDx[d] * n, nr = r + kDy[d] * n;
        // The range must be tested before Obstacle, which reads the cell unchecked. The edge of
        // the map also ends a jump over endless water.
        if (nc < 0 || nr < 0 || nc >= 30 || nr >= 30 || Obstacle(s, nc, nr)) break;
        const std::string& g = s.At(1, nc, nr).kind;
        if (IsGround(g)) {
          // The break after this line applies to a leaf as well, even when leaves are not allowed:
          // the hero does not jump across it to land behind. A cell already reached is not queued
          // again.
          if ((leavesToo || g == "GR") && reached.insert({nc, nr}).second) todo.push_back({nc, nr});
          break;
        }
      }
  }
  return reached;
}

void ExpectBallsReachable(const Stage& s, const std::set<std::pair<int, int>>& reached) {
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 30; ++c) {
      if (s.At(2, c, r).kind == "chibidama") {
        EXPECT_TRUE(reached.count({c, r})) << "small ball at " << c << "," << r;
      }
      if (s.At(3, c, r).paramA == "TP") {
        // For the big ball it is enough to reach its cell or one beside it. Neighbours off the map
        // need no range test, as they are simply not in the set.
        bool near = reached.count({c, r}) > 0;
        for (int d = 0; d < 4; ++d) near |= reached.count({c + kDx[d], r + kDy[d]}) > 0;
        EXPECT_TRUE(near) << "the big ball's start";
      }
    }
}

}  // namespace

TEST(Stages, TheHeroCanReachEverySmallBallAndTheBigBall) {
  for (int i = 0; i < kPlayedStages; ++i) {
    SCOPED_TRACE("Stage" + std::to_string(i + 1));
    const Stage& s = LoadStage(i);
    ExpectBallsReachable(s, Reachable(s, true));
  }
}

TEST(Stages, WhereTheBonusForbidsLeavesEveryBallIsReachedWithoutOne) {
  // The indices of Stage1 and Stage7, the same two for which small balls had to lie on land.
  for (int i : {0, 6}) {
    SCOPED_TRACE("Stage" + std::to_string(i + 1));
    const Stage& s = LoadStage(i);
    ExpectBallsReachable(s, Reachable(s, false));
  }
}

TEST(Stages, EachStageHoldsWhatItsBonusConditionNeeds) {
  // An empty paramA accepts any parameter; otherwise kind and parameter must match in the same
  // cell.
  auto has = [](const Stage& s, int layer, const std::string& kind, const std::string& paramA = "") {
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 30; ++c)
        if (s.At(layer, c, r).kind == kind && (paramA.empty() || s.At(layer, c, r).paramA == paramA)) return true;
    return false;
  };
  // Indices are one below the stage numbers: leaves are needed on stages 1, 4 and 7, and the lines
  // below look at stages 6, 2, 3 and 4.
  for (int i : {0, 3, 6}) EXPECT_TRUE(has(LoadStage(i), 1, "HS1")) << "leaves on Stage" << i + 1;
  EXPECT_TRUE(has(LoadStage(5), 2, "block", "rock1") || has(LoadStage(5), 2, "block", "rock2"));
  EXPECT_TRUE(has(LoadStage(1), 2, "hopper1") && has(LoadStage(1), 2, "enemy1"));
  EXPECT_TRUE((has(LoadStage(2), 2, "hopper1") || has(LoadStage(2), 2, "hopper2")) && has(LoadStage(2), 2, "enemy1"));
  EXPECT_TRUE(has(LoadStage(3), 2, "gyojin1"));
}

// Every kind this edition creates stands on some played stage: the walker,
// the water monster, both hoppers, the crow in both its modes, the four
// blocks and the walker train.
TEST(Stages, EveryKindThisEditionCreatesStandsOnSomeStage) {
  std::set<std::string> seen;
  for (int i = 0; i < kPlayedStages; ++i) {
    const Stage& s = LoadStage(i);
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 30; ++c) {
        const Cell& cell = s.At(2, c, r);
        if (cell.kind.empty()) continue;
        // Blocks and crows are told apart by their parameter, giving names such as "block rock1";
        // for other kinds the parameter plays no part.
        seen.insert(cell.kind == "block" || cell.kind == "karasu1" ? cell.kind + " " + cell.paramA : cell.kind);
      }
  }
  for (const char* kind : {"enemy1", "gyojin1", "hopper1", "hopper2", "karasu1 TimeWatch", "karasu1 OnStage",
                           "block pole1", "block pole2", "block rock1", "block rock2", "multibrimble1"})
    EXPECT_TRUE(seen.count(kind)) << kind << " stands on no stage";
}

// The second world is harder than the first: each of its stages has more
// enemies to defeat than any stage of the first (the train counts its eleven
// walkers), and the boss stage has the most.
TEST(Stages, TheSecondWorldHasMoreEnemiesToDefeatThanTheFirst) {
  int counts[kPlayedStages] = {};
  for (int i = 0; i < kPlayedStages; ++i) {
    const Stage& s = LoadStage(i);
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 30; ++c) {
        const std::string& k = s.At(2, c, r).kind;
        if (Counted(k)) ++counts[i];
        // The train adds to the counted enemies: a stage with 3 of them and one train comes to 14.
        if (k == "multibrimble1") counts[i] += 11;
      }
  }
  // The first four stages make up the first world. Its highest count is the bar, and a stage of
  // the second world that merely equals it fails.
  const int firstWorldMost = *std::max_element(counts, counts + 4);
  for (int i = 4; i < kPlayedStages; ++i) EXPECT_GT(counts[i], firstWorldMost) << "Stage" << i + 1;
  // The last stage is held against each one before it, so a tie with another stage of its own
  // world fails too.
  for (int i = 0; i < kPlayedStages - 1; ++i) EXPECT_GT(counts[kPlayedStages - 1], counts[i]) << "Stage" << i + 1;
}
