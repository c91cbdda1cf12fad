// The title screen's cost per frame: ten high-resolution lines drawn onto the
// enlarged picture at zoom 4, and the same lines measured (the flow scenes
// measure their texts every frame they lay them out).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/SameRun.h"
#include "platform/Font.h"
#include "sprites/SpriteScreen.h"

namespace {

const std::vector<std::string> kTitle = {"はじめから", "ステージ選択", "ハイスコアを見る", "終了", " クリア！",
                                         "はじめから", "ステージ選択", "ハイスコアを見る", "終了", " クリア！"};

void BM_TitleTextsAtZoom(benchmark::State& state) {
  TSpriteAppScreen app(156, 120);
  app.SetZoom(static_cast<int>(state.range(0)));
  TSpriteScreen panel(app.GetProvider(), 156, 120, 0, 1);
  app.AddItem(&panel);
  panel.FontName = "IPAゴシック";
  panel.FontHeight = 11;
  panel.DefaultAlign = txaCenter;
  panel.Lines = kTitle;
  panel.SetHiResText(1);
  panel.RenderText(1);
  app.Render();
  // Against a memcpy of the enlarged 24-bit picture, timed in the same loop.
  bench::AgainstReference(
      state, "memcpy24",
      [&] {
        app.Render();
        benchmark::DoNotOptimize(app.OutputPixels());
      },
      bench::MemcpyReference(app.OutputStride() * static_cast<size_t>(app.OutputPixelsHeight())));
  panel.Detach();
}
BENCHMARK(BM_TitleTextsAtZoom)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MeasureTitleLine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::MeasureText("IPAゴシック", 44, "ハイスコアを見る"));
}
BENCHMARK(BM_MeasureTitleLine);

}  // namespace
