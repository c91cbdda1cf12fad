// What the text loaders take while they read a file whose lines hold
// anything at all: a line of commas, a line of many fields, of katakana or
// kanji, a long palette or data line. Each keeps its peak near the file's size, a few times it at
// most (the file's bytes, its lines, their decoding), never a string for each
// field of a line.
#include <gtest/gtest.h>

#include <cstdio>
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

enum class Loader { Chips, Map, StageList };

// The loaders over a folder of good files but for the one a case writes.
class LongLines : public ::testing::Test {
 protected:
  LongLines() : Provider(Dir.Path()) {
    WriteBytes(Dir / "Bg.bmp", MakeBmp(8, 4, 24, false, [](int, int) { return TColor{0x102030}; }));
  }

  // What a load with the file written so takes above what was in use before it.
  size_t Taken(const std::string& file, const std::string& text, Loader loader) {
    WriteText(Dir / "Bg.spr", kGoodChip + "\n");
    WriteText(Dir / "Bg.rct", "");
    WriteText(Dir / "Stage1.map", kMapHead + "<PALETTE>\r\na,1\r\n</PALETTE>\r\n<DATA>\r\n0001\r\n");
    std::remove((Dir / "gelto.spr").c_str());
    WriteText(Dir / file, text);
    const size_t before = heap::Live();
    heap::ResetPeak();
    Load(loader);
    EXPECT_LE(heap::Live(), before + 4096) << "nothing is left behind";
    return heap::Peak() - before;
  }

  void Load(Loader loader) {
    switch (loader) {
      case Loader::Chips: {
        TSpriteChips set(&Provider);
        try {
          set.LoadFromFile(Dir / "Bg.spr");
        } catch (const ESpriteError&) {
        }
        break;
      }
      case Loader::Map: {
        TBgMap layer(&Provider, 12, 12, 30, 30);
        layer.LoadFromFile(Dir / "Stage1.map", Dir / "Bg.spr");
        break;
      }
      case Loader::StageList:
        try {
          BuildStageList(Dir.Path());
        } catch (const EStageListError&) {
        }
        break;
    }
  }

  TempFolder Dir;
  TSpriteProvider Provider;
};
}  // namespace

TEST_F(LongLines, EveryTextLoaderTakesLittleMoreThanItsFileWhateverALineHolds) {
  struct Case {
    const char* what;
    std::string file, text;
    Loader loader;
  } cases[] = {
      {"a chip line of commas", "Bg.spr", kGoodChip + "\n" + Commas(), Loader::Chips},
      {"a chip line of many fields", "Bg.spr", kGoodChip + Commas(), Loader::Chips},
      {"a rectangle line of commas", "Bg.rct", Commas(), Loader::Chips},
      {"a rectangle line of many fields", "Bg.rct", "a,0,0,0,1,1,,1" + Commas(), Loader::Chips},
      {"a rectangle line of half-width katakana", "Bg.rct", std::string(kLineBytes, '\xb6'), Loader::Chips},
      {"a chip line of kanji", "Bg.spr", kGoodChip + "\n" + Repeated("\x8f\x49"), Loader::Chips},
      {"a map header of commas", "Stage1.map", "<BGMAP>\r\n" + Commas(), Loader::Map},
      {"a map header line of many fields", "Stage1.map", "<BGMAP>\r\n12,12\r\n30,30" + Commas(), Loader::Map},
      {"a palette line of commas", "Stage1.map", kMapHead + "<PALETTE>\r\n" + Commas(), Loader::Map},
      {"a palette line of good pairs", "Stage1.map",
       kMapHead + "<PALETTE>\r\n" + Repeated("a,1,") + "a,1\r\n</PALETTE>\r\n<DATA>\r\n0001\r\n", Loader::Map},
      {"a data line past the cells", "Stage1.map",
       kMapHead + "<PALETTE>\r\na,1\r\n</PALETTE>\r\n<DATA>\r\n" + Repeated("0001"), Loader::Map},
      {"a stage list line of commas", "gelto.spr", Commas(), Loader::StageList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t taken = Taken(c.file, c.text, c.loader);
    EXPECT_LE(taken, kMostTimesTheFile * c.text.size())
        << taken / 1024 << " KB for a file of " << c.text.size() / 1024 << " KB";
  }
}

// A line is a string of its own, however short: a text of line breaks only
// would take 32 times its size. Past the most lines a text may have it is
// refused as too large; at the most, its lines take a few times the text cap.
TEST_F(LongLines, EveryTextLoaderTakesAFewTimesTheTextCapAtMostWhateverItsLines) {
  const std::string most(platform::kMaxTextLines, '\n');
  const std::string past(platform::kMaxTextFileBytes, '\n');
  struct Case {
    const char* what;
    std::string file;
    const std::string& text;
    Loader loader;
  } cases[] = {
      {"a chip set of the most lines", "Bg.spr", most, Loader::Chips},
      {"a chip set of line breaks", "Bg.spr", past, Loader::Chips},
      {"rectangles of the most lines", "Bg.rct", most, Loader::Chips},
      {"rectangles of line breaks", "Bg.rct", past, Loader::Chips},
      {"a map of line breaks", "Stage1.map", past, Loader::Map},
      {"a stage list of line breaks", "gelto.spr", past, Loader::StageList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t taken = Taken(c.file, c.text, c.loader);
    EXPECT_LE(taken, 3 * platform::kMaxTextFileBytes)
        << taken / 1024 << " KB for a file of " << c.text.size() / 1024 << " KB";
  }
}
