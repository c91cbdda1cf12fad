// The whole edition run headless without pacing: the program's start, the
// title, a new game, the eight stages by the runs recorded in sequence with
// their cards, clear banners and tallies, the game clear with its closing
// text, the title again and its quit entry, with a frame on every pass of the
// frame loop. The figure is frames per second of the whole run (stage loads,
// flow scenes, play and painting).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/SameRun.h"
#include "tests/e2e/WholeGame.h"

namespace {
using e2e::TWholeGame;

constexpr int kStages = 8;

void BM_EditionRunWithoutPacing(benchmark::State& state) {
  std::vector<std::shared_ptr<std::vector<uint8_t>>> runs;
  std::string missing;
  for (int stage = 0; stage < kStages; ++stage) {
    runs.push_back(e2e::LoadRecordedRun(stage, missing, true));
    if (!runs.back()) {
      state.SkipWithError(missing.c_str());
      return;
    }
  }
  int64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    TWholeGame game("bench_edition");
    game.MsPerPass = 33;
    game.Then("title", [](TWholeGame& g) { return g.Scene().TitleScene->Active; }, 10);
    game.Then("a second of title", [n = 0](TWholeGame&) mutable { return ++n > 30; });
    game.Then("はじめから", game.Tap(platform::Key::Z));
    for (int stage = 0; stage < kStages; ++stage) {
      game.Then("stage " + std::to_string(stage + 1),
                stage == 0 ? game.PlayRecorded(0, runs[0], e2e::RecordedStartSeed(0)) : game.PlayRecorded(runs[stage]),
                static_cast<int64_t>(runs[stage]->size()) + 600);
      game.Then("tally", [](TWholeGame& g) { return g.Scene().TallyScene->Active; }, 600);
      game.Then("tally's end", [](TWholeGame& g) { return !g.Scene().TallyScene->Active; }, 3000);
    }
    game.Then("game clear", [](TWholeGame& g) { return g.Scene().GameOverScene->Active; }, 600);
    game.Then("title again", [](TWholeGame& g) { return g.Scene().TitleScene->Active; }, 3000);
    game.Then("title: quit entry", game.Tap(platform::Key::Up));
    game.Then("title: quit", game.Tap(platform::Key::Z));
    const auto t0 = std::chrono::steady_clock::now();
    game.Run();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    frames += game.FramesRun;
    if (!game.Failures.empty()) {
      state.SkipWithError(game.Failures.front().c_str());
      return;
    }
  }
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["frames_per_second"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0;
  // The reference in the same run: a memcpy of the 640 x 480 client picture
  // that each frame hands to the window.
  bench::MemcpyReference copy(static_cast<size_t>(640) * 480 * 3);
  constexpr int kCopies = 2000;
  const auto c0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCopies; ++i) copy();
  const double perCopy = std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count() / kCopies;
  state.counters["memcpy24_us"] = perCopy * 1e6;
  if (frames > 0) state.counters["x_memcpy24"] = seconds / static_cast<double>(frames) / perCopy;
}
}  // namespace

BENCHMARK(BM_EditionRunWithoutPacing)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
