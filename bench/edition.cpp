// The edition run headless without pacing: the program's start, the title,
// a new game, the first stage by its recorded keys, its clear banner and
// tally, the second stage under its card and played by its recorded keys,
// the return-to-title overlay and the quit entry, with a frame on every pass
// of the frame loop. The figure is frames per second of the whole run
// (stage loads, flow scenes, play and painting).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/WholeGame.h"

namespace {
using e2e::TWholeGame;

std::shared_ptr<std::vector<uint8_t>> Run(int Stage) {
  auto keys = std::make_shared<std::vector<uint8_t>>();
  int stage = -1;
  if (!e2e::ReadRecordedRun(e2e::RecordedRunFile(Stage), stage, *keys)) return nullptr;
  return keys;
}

void BM_EditionRunWithoutPacing(benchmark::State& state) {
  auto first = Run(0), second = Run(1);
  if (!first || !second) {
    state.SkipWithError("the recorded runs of the first two stages are missing");
    return;
  }
  const uint32_t seed0 = e2e::RecordedStartSeed(0), seed1 = e2e::RecordedStartSeed(1);
  int64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    TWholeGame game("bench_edition");
    game.MsPerPass = 33;
    game.Then("title", [](TWholeGame& g) { return g.Scene().TitleScene->Active; }, 10);
    game.Then("a second of title", [n = 0](TWholeGame&) mutable { return ++n > 30; });
    game.Then("はじめから", game.Tap(platform::Key::Z));
    game.Then("stage 1", game.PlayRecorded(0, first, seed0), 3000);
    game.Then("tally", [](TWholeGame& g) { return g.Scene().TallyScene->Active; }, 600);
    game.Then("stage 2", game.PlayRecorded(1, second, seed1), 5000);
    game.Then("R", [](TWholeGame& g) {
      g.WindowKey('R');
      return true;
    });
    game.Then("overlay", [](TWholeGame& g) { return g.Scene().ResetScene->Active; }, 5);
    game.Then("overlay: title entry", game.Tap(platform::Key::Up));
    game.Then("overlay: confirm", game.Tap(platform::Key::Z));
    game.Then("title again", [](TWholeGame& g) { return g.Scene().TitleScene->Active; }, 300);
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
}
}  // namespace

BENCHMARK(BM_EditionRunWithoutPacing)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
