// What the close would save, looked at as the frame loop does after each
// frame's tick and at its end (copied only when it changed, which it has
// not here): the window's work for a close that the main thread may not
// live to carry out. The reference, timed in the same loop, is one whole
// frame of the title (the scene's tick and the picture rendered and shown,
// headless); the goal is a small share of it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/SameRun.h"
#include "framework/BasicGameFormUnit.h"
#include "game/GeltoOsara.h"

namespace {
namespace fs = std::filesystem;

void BM_WhatTheCloseSavesLookedAtTwiceAFrame(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("gelto_bench_close_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(GELTO_BIN_DIR, dir, fs::copy_options::recursive);
  {
    uint32_t now = 1000;
    TGameFormOptions o;
    o.Headless = true;
    o.ProgramFolder = dir.string();
    o.Clock = [&] { return now; };
    o.Scene = GameSceneClassOf<TGeltoOsara>();
    TGameForm form(std::move(o));
    if (form.Closed()) {
      state.SkipWithError("the game did not start");
      return;
    }
    bench::AgainstReference(
        state, "frame",
        [&] {
          form.PublishSaves();
          form.PublishSaves();
        },
        [&] {
          now += 33;
          form.RunFrame();
          form.PaintScreen();
        });
  }
  fs::remove_all(dir);
}
}  // namespace

// Five runs; the median is the figure to read.
BENCHMARK(BM_WhatTheCloseSavesLookedAtTwiceAFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
