// The picture's way to the screen: the enlargement of the 156 x 120 picture
// into the 24-bit output, then the output converted in one pass into the
// 32-bit buffer that the window shows, at zoom 4 (the 640 x 480 window) and at zoom
// 9 (full screen on a 1920 x 1080 desktop). The reference, timed in the same
// loop, is a memcpy of the 32-bit output; the goal is within 2.5 times it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/SameRun.h"
#include "platform/Window.h"
#include "sprites/SpriteScreen.h"

namespace {

// The application screen with a logical picture of blocks of colour (tiles
// and sprites have runs of equal pixels), rendered once at the zoom.
struct TPicture {
  explicit TPicture(int Zoom) : App(156, 120, ".") {
    App.SetZoom(Zoom);
    App.Render();
    std::mt19937 random(4);
    TBitmap& image = *App.Image();
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); x += 3) {
        const TColor c = static_cast<TColor>(random() & 0xFFFFFF);
        for (int k = x; k < x + 3 && k < image.Width(); ++k) SetPixelSafe(k, y, image, c);
      }
    Pixels.resize(static_cast<size_t>(App.OutputWidth()) * static_cast<size_t>(App.OutputHeight()));
    Copy.resize(Pixels.size());
  }
  size_t Pitch() const { return static_cast<size_t>(App.OutputWidth()); }
  void CopyOut() {
    std::memcpy(Copy.data(), Pixels.data(), Pixels.size() * 4);
    benchmark::DoNotOptimize(Copy.data());
    benchmark::ClobberMemory();
  }
  TSpriteAppScreen App;
  std::vector<uint32_t> Pixels, Copy;
};

// The zoom and the output converted row by row into the 32-bit buffer, as
// the window writes its texture.
void BM_PresentChain(benchmark::State& state) {
  TPicture p(static_cast<int>(state.range(0)));
  const TBitmap& out = *p.App.Output;
  bench::AgainstReference(
      state, "memcpy32",
      [&] {
        ZoomBitmap(*p.App.Image(), *p.App.Output, p.App.Zoom);
        for (int y = 0; y < out.Height(); ++y)
          platform::Pixels24To32(out.ScanLine(y), p.Pixels.data() + static_cast<size_t>(y) * p.Pitch(),
                                 static_cast<size_t>(out.Width()));
        benchmark::ClobberMemory();
      },
      [&] { p.CopyOut(); });
}
BENCHMARK(BM_PresentChain)->Arg(4)->Arg(9)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The zoom alone, against a memcpy of the 24-bit output it writes.
void BM_Zoom(benchmark::State& state) {
  TPicture p(static_cast<int>(state.range(0)));
  bench::MemcpyReference copy(p.App.Output->RowBytes() * static_cast<size_t>(p.App.Output->Height()));
  bench::AgainstReference(
      state, "memcpy24",
      [&] {
        ZoomBitmap(*p.App.Image(), *p.App.Output, p.App.Zoom);
        benchmark::ClobberMemory();
      },
      copy);
}
BENCHMARK(BM_Zoom)->Arg(4)->Arg(9)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole present of a real window on SDL's dummy video driver (software
// renderer): the zoom, the texture written, copied to the window and shown.
void BM_PresentToADummyWindow(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  const int zoom = static_cast<int>(state.range(0));
  TPicture p(zoom);
  std::unique_ptr<platform::Window> w;
  try {
    w = platform::Window::Open("bench", p.App.OutputWidth(), p.App.OutputHeight(), false);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  w->Show();
  const TSpriteAppScreen& app = p.App;
  bench::AgainstReference(
      state, "memcpy32",
      [&] {
        ZoomBitmap(*p.App.Image(), *p.App.Output, zoom);
        w->Present(app.OutputPixels(), app.OutputPixelsWidth(), app.OutputPixelsHeight(),
                   static_cast<int32_t>(app.OutputStride()), 0, 0);
      },
      [&] { p.CopyOut(); });
}
BENCHMARK(BM_PresentToADummyWindow)->Arg(4)->Arg(9)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
