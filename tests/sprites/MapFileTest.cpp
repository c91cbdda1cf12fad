/*
 * Tests for the text form of background maps, from single lines up to whole files. A map has a
 * header with cell and grid sizes, a palette section that pairs names with codes, and a data
 * section of hexadecimal cell codes. The first tests take the line and section parsers one at a
 * time; later ones run the full parser, which combines them, checks codes against the palette and
 * grid, and adds up an integrity value. Refusals are compared with their exact message, so
 * changing a text or a line count there means changing these tables.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/TextLines.h"
#include "sprites/BgMapFile.h"

namespace {
// Drops the parser's other results so that a table row can compare the codes alone.
std::vector<int32_t> DataCodes(const std::string& line) {
  std::vector<int32_t> codes;
  ParseBgMapDataLine(line, codes);
  return codes;
}

// A small map as the stage files write it: 12-pixel cells, a 3 x 2 grid.
const char* const kWorkedMap =
    "; a line outside the sections\r\n"
    "<BGMAP>\r\n"
    "12,12\r\n"
    "3,2\r\n"
    "<PALETTE>\r\n"
    "grass,1,water,2\r\n"
    "\r\n"
    "rock,16\r\n"
    "</PALETTE>\r\n"
    "<DATA>\r\n"
    "00010002FFFF\r\n"
    "0010\r\n"
    "</DATA>\r\n";
}  // namespace

TEST(MapText, DataGroupsStartEveryFourCharactersBeforeTheLastCharacter) {
  // A group starts at 0, 4, 8 and so on while that is below the length minus one. With 5
  // characters the bound is 4, so only the group at 0 is read; with 6 it is 5, so the group at 4
  // is read too, as "02". For an empty line the bound is -1, which an unsigned length cannot hold.
  struct Case { const char* line; std::vector<int32_t> codes; } cases[] = {
      {"0001FFFF0002", {1, 65535, 2}},
      {"00010", {1}},            // a last single character is not read
      {"000102", {1, 2}},        // a last group of two characters is
      {"0001002", {1, 2}},       // and of three
      {"zzzz0003", {0, 3}},      // not hexadecimal reads as 0
      {"00ff00FF", {255, 255}},  // either case
      {"-001", {0}},
      {"", {}},
      {"7", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DataCodes(c.line), c.codes) << c.line;
}

TEST(MapText, PaletteLinesArePairsOfNameAndCode) {
  // A refused line must leave no pairs, even when its first pair was good, as in "grass,1,water".
  struct Case { const char* line; bool ok; size_t pairs; } cases[] = {
      {"grass,1,water,2", true, 2},
      {"", true, 0},
      {"grass,0", true, 1},
      {"grass,65535", true, 1},
      {"grass,1,water", false, 0},  // odd field count
      {"grass,70000", false, 0},
      {"grass,-1", false, 0},
      {"grass, 1", false, 0},  // codes are strict integers
      {"grass,", false, 0},
      {"grass,1,", false, 0},  // a trailing comma adds an empty field
  };
  for (const auto& c : cases) {
    // A fresh list for each case, so the count belongs to this line only.
    std::vector<BgMapPalettePair> pairs;
    EXPECT_EQ(ParseBgMapPaletteLine(c.line, pairs), c.ok) << c.line;
    EXPECT_EQ(pairs.size(), c.pairs) << c.line;
  }
  std::vector<BgMapPalettePair> pairs;
  ASSERT_TRUE(ParseBgMapPaletteLine("grass,1,water,2", pairs));
  EXPECT_EQ(pairs[0].Name, "grass");
  EXPECT_EQ(pairs[0].Code, 1);
  EXPECT_EQ(pairs[1].Name, "water");
  EXPECT_EQ(pairs[1].Code, 2);
}

TEST(MapText, PaletteNamesAreReadFromCp932) {
  std::vector<BgMapPalettePair> pairs;
  // Map files hold names in CP932, while the parsed name is compared as UTF-8.
  ASSERT_TRUE(ParseBgMapPaletteLine(platform::Utf8ToCp932("草むら,5"), pairs));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].Name, "草むら");
  EXPECT_EQ(pairs[0].Code, 5);
}

TEST(MapText, SectionsRunToTheFileEndWithoutAnEndTag) {
  std::vector<std::string> lines = {"<DATA>", "0001", "0002"};
  auto s = FindMapSection(lines, "<DATA>", "</DATA>");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->First, 1u);
  EXPECT_EQ(s->Last, 3u);

  std::vector<std::string> early = {"</DATA>", "<DATA>", "0001"};
  s = FindMapSection(early, "<DATA>", "</DATA>");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->First, s->Last);  // an end tag before the start: empty

  EXPECT_FALSE(FindMapSection({"0001"}, "<DATA>", "</DATA>"));
  // Tags are whole lines compared exactly.
  EXPECT_FALSE(FindMapSection({"<DATA> ", "<data>"}, "<DATA>", "</DATA>"));
}

TEST(MapText, BadHeadersAreRejected) {
  // The line after the tag holds the cell size, which must be at least 1 each way; the next holds
  // the grid, from 0 to 256 each way. 3000000000 does not fit a signed 32-bit integer and must be
  // refused, not wrapped.
  struct Case { std::vector<std::string> lines; bool ok; } cases[] = {
      {{"<BGMAP>", "12,12", "30,30"}, true},
      {{"<BGMAP>", "12,12,9", "30,30,x"}, true},  // further fields ignored
      {{"<BGMAP>", "12,12", "0,0"}, true},
      {{"<BGMAP>", "12,12", "256,256"}, true},
      {{"<BGMAP>", "12,12", "257,1"}, false},
      {{"<BGMAP>", "12,12", "1,257"}, false},
      {{"<BGMAP>", "12,12", "-1,30"}, false},
      {{"<BGMAP>", "12,12", "30,-30"}, false},
      {{"<BGMAP>", "0,12", "30,30"}, false},
      {{"<BGMAP>", "12,-1", "30,30"}, false},
      {{"<BGMAP>", "12,12", "3000000000,1"}, false},
      {{"<BGMAP>", "12,12", "30"}, false},
      {{"<BGMAP>", "12,x", "30,30"}, false},
      {{"<BGMAP>", "12,12"}, false},
      {{"BGMAP", "12,12", "30,30"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    auto h = ReadBgMapHeader(c.lines);
    // Some cases have fewer than three lines, so the message indexes them only when they exist.
    EXPECT_EQ(h.has_value(), c.ok) << (c.lines.size() > 2 ? c.lines[1] + " / " + c.lines[2] : "short");
  }
  // The tag need not be the first line. Four different numbers show that no two fields are
  // swapped.
  auto h = ReadBgMapHeader({"x", "<BGMAP>", "12,16", "30,20"});
  ASSERT_TRUE(h);
  EXPECT_EQ(h->CellWidth, 12);
  EXPECT_EQ(h->CellHeight, 16);
  EXPECT_EQ(h->Cols, 30);
  EXPECT_EQ(h->Rows, 20);
}

TEST(MapText, WorkedMapGivesItsCellsAndIntegrityValue) {
  // The process id keeps test runs at the same time from sharing one file.
  auto path = std::filesystem::temp_directory_path() / ("gelto_maptext_worked_" + std::to_string(getpid()) + ".map");
  {
    // The inner block closes the stream, so the text is on disk before it is read back.
    std::ofstream out(path, std::ios::binary);
    out << kWorkedMap;
  }
  std::vector<std::string> lines;
  // The file has CRLF line ends, and tags are compared exactly, so the reader must strip both
  // characters for the sections to be found.
  ASSERT_TRUE(platform::ReadTextLines(path.string(), lines));
  std::filesystem::remove(path);

  std::string error;
  auto map = ParseBgMapText(lines, &error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->Header.CellWidth, 12);
  EXPECT_EQ(map->Header.Cols, 3);
  EXPECT_EQ(map->Header.Rows, 2);
  // The blank line inside the palette section adds no pair and is no error.
  ASSERT_EQ(map->Palette.size(), 3u);
  EXPECT_EQ(map->Palette[2].Name, "rock");
  // The grid has 6 cells but the data only 4 groups: missing ones are accepted and not filled in.
  // Data codes are hexadecimal and palette codes decimal, so "0010" is the 16 of "rock,16".
  EXPECT_EQ(map->Codes, (std::vector<int32_t>{1, 2, 65535, 16}));
  // 3 pairs + 1 + 2 + 65535 + 16
  EXPECT_EQ(map->IntegrityValue, 65557u);
}

TEST(MapText, IntegrityValueCountsPairsAndEveryGroup) {
  std::vector<std::string> lines = {"<BGMAP>", "12,12", "2,1", "<PALETTE>", "a,1,b,2", "</PALETTE>",
                                    "<DATA>", "0001FFFF", "</DATA>"};
  auto map = ParseBgMapText(lines);
  ASSERT_TRUE(map);
  // The total is 65538: an empty cell, FFFF, counts with its full value.
  EXPECT_EQ(map->IntegrityValue, 2u + 1u + 65535u);
}

TEST(MapText, IntegrityValueWrapsInUnsigned32Bits) {
  // 65536 empty cells add 65536 x 65535; with 65536 pairs the sum is 2^32.
  std::vector<int32_t> codes(65536, 65535);
  EXPECT_EQ(BgMapIntegrityValue(65536, codes), 0u);
  // One more pair gives 1, so the 0 above is a wrapped sum and not a failure value.
  EXPECT_EQ(BgMapIntegrityValue(65537, codes), 1u);
}

TEST(MapText, DamagedMapsAreRejected) {
  auto with = [](std::vector<std::string> tail) {
    std::vector<std::string> lines = {"<BGMAP>", "12,12", "2,1", "<PALETTE>", "a,1", "</PALETTE>"};
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
  };
  // An empty error text marks a map that must load. FFFF needs no palette entry, but 0000 does, so
  // unreadable groups are caught here although the line parser turns them into 0.
  struct Case { const char* what; std::vector<std::string> lines; const char* error; } cases[] = {
      {"full grid", with({"<DATA>", "00010001", "</DATA>"}), ""},
      {"fewer groups than cells", with({"<DATA>", "0001"}), ""},
      {"empty cells need no palette entry", with({"<DATA>", "FFFFFFFF"}), ""},
      {"more groups than cells", with({"<DATA>", "000100010001", "</DATA>"}), "line 8: more cell codes than the 2 x 1 cells"},
      {"groups beyond the cells across lines", with({"<DATA>", "00010001", "0001"}),
       "line 9: more cell codes than the 2 x 1 cells"},
      {"a code without a palette entry", with({"<DATA>", "0002"}), "line 8: the cell code 0002 has no palette entry"},
      {"zzzz reads as code 0, which has no entry", with({"<DATA>", "zzzz"}), "line 8: the cell code 0000 has no palette entry"},
      {"no data section", with({"0001"}), "there is no <DATA> line"},
      {"no palette section", {"<BGMAP>", "12,12", "2,1", "<DATA>", "FFFF"}, "there is no <PALETTE> line"},
      {"a bad palette line", {"<BGMAP>", "12,12", "2,1", "<PALETTE>", "a,1,b", "</PALETTE>", "<DATA>"},
       "line 5: the palette line has an odd number of fields (3)"},
      {"no header", {"<PALETTE>", "a,1", "</PALETTE>", "<DATA>", "0001"}, "there is no <BGMAP> line"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ParseBgMapText(c.lines, &error).has_value(), *c.error == 0) << c.what;
    // On success the text must still be empty.
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(MapText, PaletteCausesNameTheField) {
  // Fields count from 1. A line of 1048576 commas has 1048577 fields, an odd number, so the count
  // is reported; one more comma makes it even, and the first code, field 2, is found empty.
  struct Case { std::string line; const char* why; } cases[] = {
      {"grass,1,water", "the palette line has an odd number of fields (3)"},
      {"grass,1,water,x", "field 4: the code \"x\" is not an integer from 0 to 65535"},
      {"grass,-1", "field 2: the code \"-1\" is not an integer from 0 to 65535"},
      // An odd count is told before a bad code, however long the line.
      {std::string(1 << 20, ','), "the palette line has an odd number of fields (1048577)"},
      {"," + std::string(1 << 20, ','), "field 2: the code \"\" is not an integer from 0 to 65535"},
  };
  for (const auto& c : cases) {
    std::vector<BgMapPalettePair> pairs;
    std::string why;
    // The message shows only the first 20 characters, since two of the lines are over a million
    // long.
    EXPECT_FALSE(ParseBgMapPaletteLine(c.line, pairs, &why)) << c.line.substr(0, 20);
    EXPECT_EQ(why, c.why) << c.line.substr(0, 20);
    EXPECT_TRUE(pairs.empty());
  }
  // A good line hands on every pair in order.
  std::string line;
  for (int i = 0; i < 1000; ++i) {
    // The comma goes between pairs only: one at the end would add an empty field and make the
    // count odd.
    if (i) line += ',';
    line += 'c';
    line += std::to_string(i) + "," + std::to_string(i);
  }
  std::vector<std::pair<std::string, int32_t>> seen;
  // The name arrives as a view, and emplace_back copies it into a string of its own.
  ASSERT_TRUE(ForEachBgMapPalettePair(line, [&](std::string_view name, int32_t code) { seen.emplace_back(name, code); }));
  ASSERT_EQ(seen.size(), 1000u);
  EXPECT_EQ(seen[0], (std::pair<std::string, int32_t>{"c0", 0}));
  EXPECT_EQ(seen[999], (std::pair<std::string, int32_t>{"c999", 999}));
}
