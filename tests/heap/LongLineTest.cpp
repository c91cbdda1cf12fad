// What the text loaders take while they read a file whose lines hold
// anything at all: a line of commas, a line of many fields, of katakana or
// kanji, a long palette or data line. Each keeps its peak near the file's size, a few times it at
// most (the file's bytes, its lines, their decoding), never a string for each
// field of a line.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "game/StageTables.h"
#include "platform/TextLines.h"
#include "sprites/BgMap.h"
#include "sprites/SpriteChips.h"
#include "tests/heap/CountingHeap.h"
#include "tests/sprites/PixelsTestFiles.h"

namespace {
// The files are 4 MB: a string a field would take 32 times that.
constexpr size_t kLineBytes = size_t{4} << 20;
// The most a load may take above what was in use before it, as a multiple of the file's size.
constexpr size_t kMostTimesTheFile = 6;

std::string Commas() { return std::string(kLineBytes, ','); }

std::string Repeated(const std::string& unit) {
  std::string s;
  while (s.size() < kLineBytes) s += unit;
  return s;
}

const std::string kMapHead = "<BGMAP>\r\n12,12\r\n30,30\r\n";
const std::string kGoodChip = "a,0,5,2,2,0,0,0,0,t,k,pa,pb";
}  // namespace

TEST(LongLines, EveryTextLoaderTakesLittleMoreThanItsFileWhateverALineHolds) {
  TempFolder dir;
  TSpriteProvider provider(dir.Path());
  WriteBytes(dir / "Bg.bmp", MakeBmp(8, 4, 24, false, [](int, int) { return TColor{0x102030}; }));
  auto chips = [&](const std::string& name) {
    return [&, name] {
      TSpriteChips set(&provider);
      try {
        set.LoadFromFile(dir / name);
      } catch (const ESpriteError&) {
      }
    };
  };
  auto map = [&] {
    TBgMap layer(&provider, 12, 12, 30, 30);
    layer.LoadFromFile(dir / "Stage1.map", dir / "Bg.spr");
  };
  auto list = [&] { BuildStageList(dir.Path()); };
  struct Case {
    const char* what;
    std::string file, text;
    std::function<void()> load;
  } cases[] = {
      {"a chip line of commas", "Bg.spr", kGoodChip + "\n" + Commas(), chips("Bg.spr")},
      {"a chip line of many fields", "Bg.spr", kGoodChip + Commas(), chips("Bg.spr")},
      {"a rectangle line of commas", "Bg.rct", Commas(), chips("Bg.spr")},
      {"a rectangle line of many fields", "Bg.rct", "a,0,0,0,1,1,,1" + Commas(), chips("Bg.spr")},
      {"a rectangle line of half-width katakana", "Bg.rct", std::string(kLineBytes, '\xb6'), chips("Bg.spr")},
      {"a chip line of kanji", "Bg.spr", kGoodChip + "\n" + Repeated("\x8f\x49"), chips("Bg.spr")},
      {"a map header of commas", "Stage1.map", "<BGMAP>\r\n" + Commas(), map},
      {"a map header line of many fields", "Stage1.map", "<BGMAP>\r\n12,12\r\n30,30" + Commas(), map},
      {"a palette line of commas", "Stage1.map", kMapHead + "<PALETTE>\r\n" + Commas(), map},
      {"a palette line of good pairs", "Stage1.map",
       kMapHead + "<PALETTE>\r\n" + Repeated("a,1,") + "a,1\r\n</PALETTE>\r\n<DATA>\r\n0001\r\n", map},
      {"a data line past the cells", "Stage1.map",
       kMapHead + "<PALETTE>\r\na,1\r\n</PALETTE>\r\n<DATA>\r\n" + Repeated("0001"), map},
      {"a stage list line of commas", "gelto.spr", Commas(), list},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(dir / "Bg.spr", kGoodChip + "\n");
    WriteText(dir / "Bg.rct", "");
    WriteText(dir / "Stage1.map", kMapHead + "<PALETTE>\r\na,1\r\n</PALETTE>\r\n<DATA>\r\n0001\r\n");
    std::remove((dir / "gelto.spr").c_str());
    WriteText(dir / c.file, c.text);
    const size_t before = heap::Live();
    heap::ResetPeak();
    c.load();
    const size_t taken = heap::Peak() - before;
    EXPECT_LE(taken, kMostTimesTheFile * c.text.size())
        << taken / 1024 << " KB for a file of " << c.text.size() / 1024 << " KB";
    EXPECT_LE(heap::Live(), before + 4096) << "nothing is left behind";
  }
}

// A line is a string of its own, however short: a text of line breaks only
// would take 32 times its size. Past the most lines a text may have it is
// refused as too large; at the most, its lines take a few times the text cap.
TEST(LongLines, EveryTextLoaderTakesAFewTimesTheTextCapAtMostWhateverItsLines) {
  TempFolder dir;
  TSpriteProvider provider(dir.Path());
  WriteBytes(dir / "Bg.bmp", MakeBmp(8, 4, 24, false, [](int, int) { return TColor{0x102030}; }));
  auto chips = [&] {
    TSpriteChips set(&provider);
    try {
      set.LoadFromFile(dir / "Bg.spr");
    } catch (const ESpriteError&) {
    }
  };
  auto map = [&] {
    TBgMap layer(&provider, 12, 12, 30, 30);
    layer.LoadFromFile(dir / "Stage1.map", dir / "Bg.spr");
  };
  auto list = [&] { BuildStageList(dir.Path()); };
  const std::string most(platform::kMaxTextLines, '\n');
  const std::string past(platform::kMaxTextFileBytes, '\n');
  struct Case {
    const char* what;
    std::string file;
    const std::string& text;
    std::function<void()> load;
  } cases[] = {
      {"a chip set of the most lines", "Bg.spr", most, chips},
      {"a chip set of line breaks", "Bg.spr", past, chips},
      {"rectangles of the most lines", "Bg.rct", most, chips},
      {"rectangles of line breaks", "Bg.rct", past, chips},
      {"a map of line breaks", "Stage1.map", past, map},
      {"a stage list of line breaks", "gelto.spr", past, list},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(dir / "Bg.spr", kGoodChip + "\n");
    WriteText(dir / "Bg.rct", "");
    WriteText(dir / "Stage1.map", kMapHead + "<PALETTE>\r\na,1\r\n</PALETTE>\r\n<DATA>\r\n0001\r\n");
    std::remove((dir / "gelto.spr").c_str());
    WriteText(dir / c.file, c.text);
    const size_t before = heap::Live();
    heap::ResetPeak();
    c.load();
    const size_t taken = heap::Peak() - before;
    EXPECT_LE(taken, 3 * platform::kMaxTextFileBytes)
        << taken / 1024 << " KB for a file of " << c.text.size() / 1024 << " KB";
    EXPECT_LE(heap::Live(), before + 4096) << "nothing is left behind";
  }
}
