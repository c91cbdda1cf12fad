/*
 * Checks loading, drawing, animation and hit testing of chip-based map grids against small files
 * written for each test. The fixture puts a chip set in a temporary folder, a test adds the map
 * text, and the load turns the map's cell codes into chips by way of its palette. Cells point into
 * the set the map holds, so a failed load must not leave a cell on a chip of a dropped set; a
 * shared helper checks that. Drawing tests render through an app screen and read pixels back,
 * while lookups, hit tests and single cells are tried without one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "sprites/BgMap.h"
#include "sprites/SpriteScreen.h"
#include "tests/sprites/PixelsTestFiles.h"
#include "tests/sprites/SpriteTestFixtures.h"

namespace {
// TColor keeps blue in its high byte, so 0xFF0000 is pure blue and 0xFFFF00 is cyan. The four
// values all differ, so one pixel tells which chip frame was drawn.
constexpr TColor kGrass = 0x00FF00, kWater0 = 0xFF0000, kWater1 = 0xFFFF00, kRock = 0x808080;

// A chip set "Bg.spr" of 12 x 12 chips: grass, water (two frames of 2 ticks)
// and rock (with a hit rectangle of kind 1), and a map "Stage.map" beside it.
class BgMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(Dir / "Bg.bmp", MakeBmp(48, 12, 24, false, [](int x, int) {
                 const TColor c[] = {kGrass, kWater0, kWater1, kRock};
                 // The sheet is four flat columns of 12 pixels, so the division picks the frame: x
                 // from 12 to 23 gives 1, the first water frame.
                 return c[x / 12];
               }));
    // An all-black mask keeps the whole sheet opaque, so a drawn cell shows its chip's colour
    // right up to its edges.
    WriteBytes(Dir / "Bg_Mask.bmp", MakeBmp(48, 12, 24, false, [](int, int) { return TColor{0}; }));
    // Field 3 is the frame's ticks and field 8 its left edge on the sheet, so the two water lines
    // make one chip from columns 12 and 24. Field 12 reaches the frame as ParamA, which is "a" for
    // rock.
    WriteText(Dir / "Bg.spr",
              "grass,0,0,12,12,0,0,0,0,,grass,,\r\n"
              "water,0,2,12,12,0,0,12,0,,water,,\r\n"
              "water,1,2,12,12,0,0,24,0,,water,,\r\n"
              "rock,0,0,12,12,0,0,36,0,,rock,a,b\r\n");
    // The four numbers are inclusive offsets from the position a caller passes in, not sheet
    // coordinates, so -2 to 2 covers 5 pixels each way. The last field is the kind.
    WriteText(Dir / "Bg.rct", "rock,0,-2,-2,2,2,,1\r\n");
  }

  std::string WriteMap(const std::string& text, const std::string& name = "Stage.map") {
    WriteText(Dir / name, text);
    return Dir / name;
  }

  // The map of the worked example: a 3 x 2 grid.
  std::string WorkedMap() {
    // Palette codes are decimal but cell codes are four hex digits, so the cell 0010 is the
    // palette's rock,16. FFFF marks an empty cell. The second data line has one group for three
    // cells, and ghost is a chip Bg.spr lacks, which does no harm while no cell uses code 5.
    return WriteMap(
        "<BGMAP>\r\n12,12\r\n3,2\r\n"
        "<PALETTE>\r\ngrass,1,water,2\r\nrock,16,ghost,5\r\n</PALETTE>\r\n"
        "<DATA>\r\n00010002FFFF\r\n0010\r\n</DATA>\r\n");
  }

  // Every cell that holds a chip holds one of the map's current set.
  void ExpectCellsInCurrentSet(const TBgMap& map) {
    // The flag and the pointer must agree both ways, so a cleared HasChip over a leftover pointer
    // fails as well.
    for (int i = 0; i < map.CellCount(); ++i) {
      const TBgCell* c = map.CellByIndex(i);
      if (c->HasChip) {
        // ASSERT leaves only this helper, not the calling test, and does so before the next line
        // would follow a null pointer.
        ASSERT_NE(c->Chip, nullptr);
        EXPECT_EQ(c->Chip->Owner(), map.Chips.get()) << i;
      } else {
        EXPECT_EQ(c->Chip, nullptr) << i;
      }
    }
  }

  TempFolder Dir;
  // Maps are given this provider's address. They are locals of the test bodies, so they are
  // destroyed before the fixture and its provider.
  TSpriteProvider Provider{"."};
};
}  // namespace

TEST_F(BgMapTest, WorkedMapLoadsItsCellsAndIntegrityValue) {
  // The constructor's sizes differ from the file's, so the 12 x 12 cells and the 3 x 2 grid below
  // can only come from the header.
  TBgMap map(&Provider, 16, 16, 30, 30);
  ASSERT_TRUE(map.LoadFromFile(WorkedMap(), Dir / "Bg.spr"));
  EXPECT_EQ(map.CellWidth, 12);
  EXPECT_EQ(map.CellHeight, 12);
  EXPECT_EQ(map.Cols, 3);
  EXPECT_EQ(map.Rows, 2);
  ASSERT_EQ(map.CellCount(), 6);
  // 4 pairs + 1 + 2 + 65535 (empty) + 16; the unused "ghost" costs nothing.
  EXPECT_EQ(map.IntegrityValue, 65558u);
  // Cells fill row by row, so the fourth group, 0010, lands on column 0 of row 1. Cell (2, 0) is
  // empty because of its FFFF, the last two because the data ended.
  struct Want { int Col, Row; const char* Chip; } want[] = {
      {0, 0, "grass"}, {1, 0, "water"}, {2, 0, nullptr}, {0, 1, "rock"}, {1, 1, nullptr}, {2, 1, nullptr}};
  for (const Want& w : want) {
    const TBgCell* c = map.CellAt(w.Col, w.Row);
    if (w.Chip) {
      ASSERT_EQ(c->HasChip, 1) << w.Col << "," << w.Row;
      EXPECT_EQ(c->Chip->Name(), w.Chip);
    } else {
      EXPECT_EQ(c->HasChip, 0) << w.Col << "," << w.Row;
    }
  }
  EXPECT_EQ(map.CellAt(0, 1)->Chip->GetFrame(0)->ParamA, "a");
  EXPECT_TRUE(map.Palette.empty());  // freed after a good load
  EXPECT_TRUE(map.Lines.empty());
}

TEST_F(BgMapTest, TheChipFileIsTheGivenOneOrTheMapsOwnWithSpr) {
  std::string mapFile = WorkedMap();
  TBgMap map(&Provider, 12, 12, 30, 30);
  EXPECT_TRUE(map.LoadFromFile(mapFile, Dir / "Bg.bmp"));  // the extension becomes .spr
  // This rock is 1 pixel wide against 12 in Bg.spr, so the frame width tells which of the two
  // files was read.
  WriteText(Dir / "Stage.spr", "grass,0,0,12,12,0,0,0,0,,grass,,\r\nwater,0,0,12,12,0,0,0,0,,,,\r\nrock,0,0,1,1,0,0,0,0,,,,\r\n");
  WriteBytes(Dir / "Stage.bmp", MakeBmp(12, 12, 24, false, [](int, int) { return TColor{0x123456}; }));
  ASSERT_TRUE(map.LoadFromFile(mapFile, ""));
  EXPECT_EQ(map.CellAt(0, 1)->Chip->GetFrame(0)->Width, 1);  // Stage.spr's rock
  // Stage.spr still exists at this point, so a given chip file that is missing fails the load
  // instead of falling back to the map's own.
  EXPECT_FALSE(map.LoadFromFile(mapFile, Dir / "Missing.spr"));
}

// The palette is made by the load that reads it: a map not loaded yet (the
// game's four layers as the scene is built) holds none.
TEST_F(BgMapTest, KeepingThePaletteLeavesItsEntries) {
  TBgMap map(&Provider, 12, 12, 30, 30);
  EXPECT_TRUE(map.Palette.empty());
  EXPECT_EQ(map.PaletteItem(0), nullptr);
  // The false keeps the palette after a good load; LoadFromFile leaves it empty, and PaletteItem
  // would then have nothing to return.
  ASSERT_TRUE(map.LoadFromFileEx(WorkedMap(), Dir / "Bg.spr", false));
  ASSERT_NE(map.PaletteItem(16), nullptr);
  EXPECT_EQ(map.PaletteItem(16)->ChipName, "rock");
  EXPECT_EQ(map.PaletteItem(16)->ChipIndex, map.Chips->IndexOfChipWithFrame("rock"));
  // A name the chip set lacks keeps its entry with index -1. The load fails only when a cell uses
  // such a code.
  EXPECT_EQ(map.PaletteItem(5)->ChipName, "ghost");
  EXPECT_EQ(map.PaletteItem(5)->ChipIndex, -1);
  // Code 7 is not in the file yet has an entry, also with -1. 65536 is one above the largest
  // four-digit hex code and has none.
  EXPECT_EQ(map.PaletteItem(7)->ChipIndex, -1);
  EXPECT_EQ(map.PaletteItem(65536), nullptr);
}

TEST_F(BgMapTest, DamagedMapsFailTheLoad) {
  const std::string head = "<BGMAP>\r\n12,12\r\n2,2\r\n<PALETTE>\r\ngrass,1,rock,2\r\n</PALETTE>\r\n";
  const std::string fault = "Stage.map could not be read as a map: ";
  // The error of a failed load names the file and the cause.
  struct Case { const char* what; std::string text; bool ok; std::string error; } cases[] = {
      {"a good map", head + "<DATA>\r\n00010002\r\n0002FFFF\r\n</DATA>\r\n", true, ""},
      {"fewer groups than cells leave the rest empty", head + "<DATA>\r\n0001\r\n", true, ""},
      {"no end tag reads the data to the end", head + "<DATA>\r\n0001\r\n0002", true, ""},
      {"a header line with many fields", "<BGMAP>\r\n12,12" + std::string(1 << 20, ',') +
                                            "\r\n2,2\r\n<PALETTE>\r\n</PALETTE>\r\n<DATA>\r\n", true, ""},
      {"more groups than cells", head + "<DATA>\r\n00010002\r\n0002FFFF\r\nFFFF\r\n", false,
       fault + "line 10: more cell codes than the 2 x 2 cells"},
      {"a code without a chip", head + "<DATA>\r\n0003\r\n", false,
       fault + "line 8: the cell code 0003 has no palette entry"},
      {"zzzz reads as code 0, which has no chip", head + "<DATA>\r\nzzzz\r\n", false,
       fault + "line 8: the cell code 0000 has no palette entry"},
      {"a code naming a chip the set lacks",
       "<BGMAP>\r\n12,12\r\n2,2\r\n<PALETTE>\r\nghost,7\r\n</PALETTE>\r\n<DATA>\r\n0007\r\n", false,
       fault + "line 8: the cell code 0007 names the chip \"ghost\", which Bg.spr does not hold"},
      {"no data section", head, false, fault + "there is no <DATA> line"},
      {"no header", "<PALETTE>\r\ngrass,1\r\n</PALETTE>\r\n<DATA>\r\n0001\r\n", false,
       fault + "there is no <BGMAP> line"},
      {"a header cut short", "<BGMAP>\r\n12,12\r\n", false,
       fault + "the <BGMAP> line is not followed by the cell size and the grid size"},
      {"a cell size of 0", "<BGMAP>\r\n0,12\r\n2,2\r\n<PALETTE>\r\n</PALETTE>\r\n<DATA>\r\n", false,
       fault + "line 2: the cell size 0 x 12 is below 1"},
      {"a negative grid", "<BGMAP>\r\n12,12\r\n-2,2\r\n<PALETTE>\r\n</PALETTE>\r\n<DATA>\r\n", false,
       fault + "line 3: the grid of -2 x 2 cells is outside 0 x 0 to 256 x 256"},
      {"a huge grid", "<BGMAP>\r\n12,12\r\n100000,100000\r\n<PALETTE>\r\n</PALETTE>\r\n<DATA>\r\n", false,
       fault + "line 3: the grid of 100000 x 100000 cells is outside 0 x 0 to 256 x 256"},
      {"a header value that is no number", "<BGMAP>\r\n12,12\r\nten,2\r\n<PALETTE>\r\n</PALETTE>\r\n<DATA>\r\n", false,
       fault + "line 3: the grid size is not two integers"},
      {"a header line of commas", "<BGMAP>\r\n" + std::string(1 << 20, ',') + "\r\n2,2\r\n", false,
       fault + "line 2: the cell size is not two integers"},
      {"an odd palette line", "<BGMAP>\r\n12,12\r\n2,2\r\n<PALETTE>\r\ngrass,1,rock\r\n</PALETTE>\r\n<DATA>\r\n", false,
       fault + "line 5: the palette line has an odd number of fields (3)"},
      {"a palette code above 65535", "<BGMAP>\r\n12,12\r\n2,2\r\n<PALETTE>\r\ngrass,70000\r\n</PALETTE>\r\n<DATA>\r\n",
       false, fault + "line 5: field 2: the code \"70000\" is not an integer from 0 to 65535"},
      {"a palette line of commas", "<BGMAP>\r\n12,12\r\n2,2\r\n<PALETTE>\r\n" + std::string(1 << 20, ',') + "\r\n",
       false, fault + "line 5: the palette line has an odd number of fields (1048577)"},
      {"no palette section", "<BGMAP>\r\n12,12\r\n2,2\r\n<DATA>\r\nFFFF\r\n", false, fault + "there is no <PALETTE> line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new map, so neither cells nor an error text can carry over from the case
    // before.
    TBgMap map(&Provider, 12, 12, 30, 30);
    EXPECT_EQ(map.LoadFromFile(WriteMap(c.text), Dir / "Bg.spr"), c.ok);
    EXPECT_EQ(map.LoadError, c.error);
    ExpectCellsInCurrentSet(map);
    EXPECT_TRUE(map.Lines.empty());
  }
  TBgMap map(&Provider, 12, 12, 30, 30);
  EXPECT_FALSE(map.LoadFromFile(Dir / "Nowhere.map", Dir / "Bg.spr"));
  // A map that was never loaded returns null here, so this entry with -1 shows that even a load
  // without a file builds a new palette, and that a failed load keeps it.
  EXPECT_EQ(map.PaletteItem(1)->ChipIndex, -1);  // the palette is reset
  EXPECT_EQ(map.LoadError, "Nowhere.map could not be read as a map: there is no such file");
}

TEST_F(BgMapTest, AFailedChipSetIsNamedAsTheFault) {
  struct Case { const char* what; std::string spr, rct; std::string error; } cases[] = {
      {"a chip line cut short", "grass,0,0,12\r\n", "", "the chip set of Stage.map: Bg.spr line 1: the line has 4 fields; a chip line has 13"},
      {"a rectangle of no chip", "grass,0,0,12,12,0,0,0,0,,grass,,\r\n", "grass,0,0,0,1,1,,1\r\nrock,0,0,0,1,1,,1\r\n",
       "the chip set of Stage.map: Bg.rct line 2: no chip is named \"rock\""},
      {"a rectangle line of commas", "grass,0,0,12,12,0,0,0,0,,grass,,\r\n", std::string(1 << 20, ','),
       "the chip set of Stage.map: Bg.rct line 1: the chip name is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(Dir / "Bg.spr", c.spr);
    WriteText(Dir / "Bg.rct", c.rct);
    TBgMap map(&Provider, 12, 12, 30, 30);
    // The map file is a good one, so the error can only come from the chip files just written. Its
    // text names the map first, then the chip file and the line within it.
    EXPECT_FALSE(map.LoadFromFile(WorkedMap(), Dir / "Bg.spr"));
    EXPECT_EQ(map.LoadError, c.error);
  }
  TBgMap map(&Provider, 12, 12, 30, 30);
  EXPECT_FALSE(map.LoadFromFile(WorkedMap(), Dir / "Missing.spr"));
  EXPECT_EQ(map.LoadError, "the chip set of Stage.map: Missing.spr: there is no such file");
}

TEST_F(BgMapTest, AFailedReloadLeavesNoCellOnAFreedChip) {
  TBgMap map(&Provider, 12, 12, 30, 30);
  ASSERT_TRUE(map.LoadFromFile(WorkedMap(), Dir / "Bg.spr"));
  // The palette line has three fields, so this load fails in the map text although its chip set is
  // good.
  const std::string bad = WriteMap("<BGMAP>\r\n12,12\r\n3,2\r\n<PALETTE>\r\ngrass,1,water\r\n</PALETTE>\r\n<DATA>\r\n0001\r\n",
                                   "Bad.map");
  // A chip set that fails to load, then a palette that fails to parse.
  EXPECT_FALSE(map.LoadFromFile(WorkedMap(), Dir / "Missing.spr"));
  ExpectCellsInCurrentSet(map);
  // A good load in between gives the cells live chips again, so the second failure is tested from
  // the same state as the first.
  ASSERT_TRUE(map.LoadFromFile(WorkedMap(), Dir / "Bg.spr"));
  EXPECT_FALSE(map.LoadFromFile(bad, Dir / "Bg.spr"));
  ExpectCellsInCurrentSet(map);
  // Drawing after the failure touches only live chips.
  TSpriteAppScreen app(36, 24, ".");
  app.AddItem(&map);
  app.Render();
}

TEST_F(BgMapTest, CellsDrawTheirChipsAndAnimate) {
  TSpriteAppScreen app(36, 24, ".");
  // This colour is neither a chip's nor plain black, so a pixel nobody drew cannot be mistaken for
  // a drawn one.
  app.BackColor = 0x000001;
  TBgMap map(app.Provider, 12, 12, 30, 30);
  ASSERT_TRUE(map.LoadFromFile(WorkedMap(), Dir / "Bg.spr"));
  for (int i = 0; i < map.CellCount(); ++i) map.CellByIndex(i)->LoopMode = lmLoop;
  app.AddItem(&map);
  auto seen = [&](int x, int y) {
    // Each look renders first, since the output is only as new as the last render. Rendering does
    // not advance the animation: after five looks the water is still on its first frame.
    app.Render();
    return PixelAt(*app.Output, x, y);
  };
  EXPECT_EQ(seen(0, 0), kGrass);
  EXPECT_EQ(seen(11, 11), kGrass);
  EXPECT_EQ(seen(12, 0), kWater0);
  EXPECT_EQ(seen(24, 0), 0x000001u);  // the empty cell shows the back colour
  EXPECT_EQ(seen(0, 12), kRock);
  // Each water frame lasts 2 ticks: tick 1 stays on frame 0, tick 2 moves to frame 1, and tick 4
  // wraps to frame 0 because the cells were set to loop.
  map.AnimateCells();
  EXPECT_EQ(seen(12, 0), kWater0);
  map.AnimateCells();
  EXPECT_EQ(seen(12, 0), kWater1);
  map.AnimateCells();
  map.AnimateCells();
  EXPECT_EQ(seen(12, 0), kWater0);  // looped
  // The grid origin and the screen's scroll move every cell.
  map.OffsetX = 5;
  EXPECT_EQ(seen(4, 0), 0x000001u);
  EXPECT_EQ(seen(5, 0), kGrass);
  // Scrolling down by one cell height brings row 1 to the top of the screen, so rock replaces
  // grass at the same pixel.
  app.ScrollY = 12;
  EXPECT_EQ(seen(5, 0), kRock);
  map.Visible = 0;
  EXPECT_EQ(seen(5, 0), 0x000001u);
}

TEST_F(BgMapTest, OnlyTheCellsOverTheOwnerScreenAreDrawn) {
  std::string data;
  for (int r = 0; r < 30; ++r) {
    for (int c = 0; c < 30; ++c) data += "0001";
    data += "\r\n";
  }
  std::string mapFile = WriteMap("<BGMAP>\r\n12,12\r\n30,30\r\n<PALETTE>\r\ngrass,1\r\n</PALETTE>\r\n<DATA>\r\n" + data);
  TSpriteAppScreen app(156, 120, ".");
  TBgMap map(app.Provider, 12, 12, 30, 30);
  ASSERT_TRUE(map.LoadFromFile(mapFile, Dir / "Bg.spr"));
  // One palette pair plus 900 cells of code 1 make 901.
  EXPECT_EQ(map.IntegrityValue, 1u + 900u);
  map.OffsetX = -24;
  map.OffsetY = -24;
  app.AddItem(&map);
  app.Render();
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 30; ++c) {
      // The screen is 13 x 10 cells and the offset hides two on each axis. Column 14 starts at 14
      // * 12 - 24 = 144 and is the last one inside 156; row 11 starts at 108 and is the last
      // inside 120.
      bool drawn = c >= 2 && c <= 14 && r >= 2 && r <= 11;
      // A cell gets its Frame only when it is drawn, so a null Frame proves that it was skipped.
      EXPECT_EQ(map.CellAt(c, r)->Frame != nullptr, drawn) << c << "," << r;
    }
}

TEST_F(BgMapTest, AGridOnNoScreenDrawsNothing) {
  TBgMap map(&Provider, 12, 12, 30, 30);
  ASSERT_TRUE(map.LoadFromFile(WorkedMap(), Dir / "Bg.spr"));
  TAlphaBitmap target(36, 24, 1, &Provider.Tables());
  map.DrawTo(nullptr, target);
  EXPECT_EQ(map.CellAt(0, 0)->Frame, nullptr);
  EXPECT_EQ(PixelAt(*target.Image, 0, 0), 0u);
}

TEST_F(BgMapTest, CellLookupsCheckTheirRange) {
  // This constructor takes columns and rows before the cell size. The index is row * 30 + column,
  // so (3, 1) is 33.
  TBGScreen grid(&Provider, 30, 30, 12, 12);
  EXPECT_EQ(grid.CellCount(), 900);
  EXPECT_EQ(grid.CellAt(29, 29), grid.CellByIndex(899));
  EXPECT_EQ(grid.CellAt(3, 1), grid.CellByIndex(33));
  // Column and row are checked separately. {30, 0} and {-1, 1} would give the indices 30 and 29,
  // which exist but belong to other cells.
  const std::pair<int, int> bad[] = {{30, 0}, {-1, 1}, {0, 30}, {0, -1}, {29, 30}};
  for (auto [c, r] : bad) EXPECT_THROW(grid.CellAt(c, r), std::out_of_range) << c << "," << r;
  EXPECT_THROW(grid.CellByIndex(900), std::out_of_range);
  // Because of the truncation, pixels up to 11 above or left of the grid still give row or column
  // 0. The result is not range-checked either: -13 gives column -1, which CellAt would refuse.
  EXPECT_EQ(grid.PixelToCell(25, -5), (TPoint{2, 0}));  // truncating toward zero
  EXPECT_EQ(grid.PixelToCell(-13, 12), (TPoint{-1, 1}));
}

TEST_F(BgMapTest, HitFrameRectFindsTheCellsRectangleOfTheKind) {
  TBgMap map(&Provider, 12, 12, 30, 30);
  ASSERT_TRUE(map.LoadFromFile(WorkedMap(), Dir / "Bg.spr"));
  TBgCell* rock = map.CellAt(0, 1);
  // The offsets -2 to 2 around (100, 50) give 98 to 102 and 48 to 52 with both edges inside, so
  // 102 hits and 103 misses.
  struct Case { TPoint P; int Kind; bool Hit; } cases[] = {
      {{102, 52}, 1, true}, {{98, 48}, 1, true}, {{103, 52}, 1, false}, {{102, 53}, 1, false}, {{100, 50}, 2, false}};
  for (const Case& c : cases) {
    // The sevens show that a miss leaves the caller's rectangle untouched.
    TRect r{7, 7, 7, 7};
    EXPECT_EQ(HitFrameRect(c.P, rock, c.Kind, 100, 50, r), c.Hit) << c.P.X << "," << c.P.Y;
    EXPECT_EQ(r, c.Hit ? (TRect{98, 48, 102, 52}) : (TRect{7, 7, 7, 7}));
  }
  TRect r{};
  EXPECT_FALSE(HitFrameRect({0, 0}, map.CellAt(0, 0), 1, 0, 0, r));  // grass has no rectangles
  EXPECT_FALSE(HitFrameRect({0, 0}, map.CellAt(2, 0), 1, 0, 0, r));  // empty cell
  EXPECT_FALSE(HitFrameRect({0, 0}, nullptr, 1, 0, 0, r));
  // The point is the centre of the rectangle and would hit, so only the cleared Visible can cause
  // the miss.
  rock->Visible = 0;
  EXPECT_FALSE(HitFrameRect({100, 50}, rock, 1, 100, 50, r));
}

TEST_F(BgMapTest, HitRectanglesFarOutDoNotOverflow) {
  // Left, right and bottom are already at the largest int, so adding the position must stop there;
  // a wrapped sum would turn negative.
  WriteText(Dir / "Bg.rct", "rock,0,2147483647,-2147483648,2147483647,2147483647,,1\r\n");
  TBgMap map(&Provider, 12, 12, 30, 30);
  ASSERT_TRUE(map.LoadFromFile(WorkedMap(), Dir / "Bg.spr"));
  TRect r{};
  EXPECT_FALSE(HitFrameRect({100, 50}, map.CellAt(0, 1), 1, 100, 50, r));
  EXPECT_TRUE(HitFrameRect({INT32_MAX, 0}, map.CellAt(0, 1), 1, 100, 50, r));
  // The top moves normally from INT32_MIN by 50, as that sum fits; the other three edges stay at
  // INT32_MAX.
  EXPECT_EQ(r, (TRect{INT32_MAX, INT32_MIN + 50, INT32_MAX, INT32_MAX}));
}

TEST_F(BgMapTest, ACellWithoutAChipNeverAnimates) {
  TBgCell cell(&Provider);
  cell.FrameTimer = 3;
  cell.Animate();
  cell.TickFrame();
  EXPECT_EQ(cell.FrameTimer, 3);
  auto chip = MakeWaitChip(Provider, {2, 2});
  // The next Animate takes the timer from 3 to 1, so it was the missing chip alone that had
  // stopped it.
  cell.SetChip(chip.get());
  EXPECT_EQ(cell.HasChip, 1);
  cell.Animate();
  EXPECT_EQ(cell.FrameTimer, 1);
  // Detach clears the chip but keeps the timer. It also comes in time: chip is declared after cell
  // and so is destroyed first.
  cell.Detach();
  EXPECT_EQ(cell.HasChip, 0);
  EXPECT_EQ(cell.Chip, nullptr);
  cell.Animate();
  EXPECT_EQ(cell.FrameTimer, 1);
}
