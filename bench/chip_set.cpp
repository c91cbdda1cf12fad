// Loading a long chip set: 10,000 and 100,000 one-pixel chips with a ".rct"
// line each, against the same set without its ".rct". Every ".rct" line names
// another chip, so its lookups are what the figure measures: the load with
// them should stay within a small multiple of the load without (the chips'
// names are found through an index, not by going through every frame).
// Also a set whose ".rct" is one line of 16 MB of commas, against reading
// that file: the line's fields are not split off one string each, and its
// decoding copies ASCII as it stands, so the load stays a small multiple of
// the read.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/SameRun.h"
#include "platform/TextLines.h"
#include "sprites/ImageFiles.h"
#include "sprites/SpriteChips.h"

namespace {
// A folder holding "long.spr" with its ".rct", and "plain.spr" without one.
class LongSet {
 public:
  explicit LongSet(int Chips) {
    std::string pattern = (std::filesystem::temp_directory_path() / "gelto_bench_XXXXXX").string();
    if (mkdtemp(pattern.data())) FDir = pattern;
    std::ofstream spr(FDir + "/long.spr", std::ios::binary), rct(FDir + "/long.rct", std::ios::binary);
    for (int i = 0; i < Chips; ++i) {
      spr << 'c' << i << ",0,1,1,1,0,0,0,0,,,,\r\n";
      rct << 'c' << i << ",0,0,0,1,1,,1\r\n";
    }
    spr.close();
    std::filesystem::copy_file(FDir + "/long.spr", FDir + "/plain.spr");
    TBitmap sheet(8, 8);
    SaveBmpFile(FDir + "/long.bmp", sheet);
    SaveBmpFile(FDir + "/plain.bmp", sheet);
  }
  ~LongSet() {
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
  }
  std::string File(const char* Name) const { return FDir + "/" + Name; }

 private:
  std::string FDir;
};

void BM_LongChipSetWithRectangles(benchmark::State& state) {
  const LongSet set(static_cast<int>(state.range(0)));
  const TSpriteProvider provider(set.File(""));
  auto load = [&](const char* name) {
    TSpriteChips chips(&provider);
    chips.LoadFromFile(set.File(name));
    benchmark::DoNotOptimize(chips.ChipCount());
  };
  bench::AgainstReference(
      state, "without_rct", [&] { load("long.spr"); }, [&] { load("plain.spr"); });
}
BENCHMARK(BM_LongChipSetWithRectangles)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChipSetWithALineOfCommas(benchmark::State& state) {
  const LongSet set(1);
  {
    std::ofstream rct(set.File("long.rct"), std::ios::binary | std::ios::trunc);
    rct << std::string((size_t{16} << 20) - 1, ',');
  }
  const TSpriteProvider provider(set.File(""));
  bench::AgainstReference(
      state, "read",
      [&] {
        TSpriteChips chips(&provider);
        try {
          chips.LoadFromFile(set.File("long.spr"));
        } catch (const ESpriteError&) {
          // the line is a damaged one: its name is empty
        }
        benchmark::DoNotOptimize(chips.ChipCount());
      },
      [&] {
        std::string bytes;
        platform::ReadFileBytes(set.File("long.rct"), bytes);
        benchmark::DoNotOptimize(bytes.data());
      });
}
BENCHMARK(BM_ChipSetWithALineOfCommas)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace
