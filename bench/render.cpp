// One frame of a full playfield: four 30 x 30 tile layers of 12-pixel cells,
// 60 sprites (half of them translucent) on the 156 x 120 picture, enlarged to
// the window at zoom 4 and at zoom 8. The goal is well under 1 ms a frame at
// zoom 4 on one core, a few percent of the 33 ms frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/SameRun.h"
#include "sprites/BgMap.h"
#include "sprites/ImageFiles.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A chip set of eight 12 x 12 tiles (two of them animated) and four 16 x 16
// sprite chips of four frames, on one sheet whose magenta pixels are transparent.
void WriteChipSet(const std::string& dir) {
  const int w = 8 * 12 + 16 * 16;
  TBitmap sheet(w, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < w; ++x) {
      TColor c = static_cast<TColor>((x * 37 + y * 91) & 0xFFFFFF);
      // Round sprites: the corners of every 16 x 16 frame are transparent.
      if (x >= 96) {
        int fx = (x - 96) % 16 - 8, fy = y - 8;
        if (fx * fx + fy * fy > 56) c = 0xFF00FF;
      }
      if (x < 96 && (x + y) % 11 == 0 && x >= 48) c = 0xFF00FF;  // some holes in the upper tiles
      SetPixelSafe(x, y, sheet, c);
    }
  SetPixelSafe(0, 0, sheet, 0xFF00FF);  // the key colour of the mask
  SaveBmpFile(dir + "/Bg.bmp", sheet);
  std::string spr;
  for (int t = 0; t < 8; ++t) {
    std::string name = "tile" + std::to_string(t);
    int frames = t < 2 ? 2 : 1;
    for (int f = 0; f < frames; ++f)
      spr += name + ",0,8,12,12,0,0," + std::to_string(t * 12) + ",0,,,,\r\n";
  }
  for (int s = 0; s < 4; ++s)
    for (int f = 0; f < 4; ++f)
      spr += "sprite" + std::to_string(s) + ",0,3,16,16,8,14," + std::to_string(96 + (s * 4 + f) % 16 * 16) +
             ",0,,,,\r\n";
  WriteText(dir + "/Bg.spr", spr);
}

// A 30 x 30 layer in which about fill of 100 cells hold a tile of the range.
void WriteLayer(const std::string& file, int firstTile, int tiles, int fill) {
  std::string text = "<BGMAP>\r\n12,12\r\n30,30\r\n<PALETTE>\r\n";
  for (int t = 0; t < 8; ++t) text += "tile" + std::to_string(t) + "," + std::to_string(t) + "\r\n";
  text += "</PALETTE>\r\n<DATA>\r\n";
  static const char* hex[] = {"0000", "0001", "0002", "0003", "0004", "0005", "0006", "0007"};
  for (int r = 0; r < 30; ++r) {
    for (int c = 0; c < 30; ++c) {
      int h = (c * 7 + r * 13) % 100;
      text += h < fill ? hex[firstTile + (c + r) % tiles] : "FFFF";
    }
    text += "\r\n";
  }
  WriteText(file, text + "</DATA>\r\n");
}

struct Playfield {
  std::string Dir;
  std::unique_ptr<TSpriteAppScreen> App;
  std::unique_ptr<TSpriteScreen> Field;
  std::vector<std::unique_ptr<TBgMap>> Layers;
  std::shared_ptr<TSpriteChips> Chips;
  std::vector<std::unique_ptr<TSprite>> Sprites;

  explicit Playfield(int zoom) {
    std::string pattern = (std::filesystem::temp_directory_path() / "gelto_bench_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    Dir = mkdtemp(buf.data()) ? buf.data() : ".";
    WriteChipSet(Dir);
    // Water and ground are full layers; objects and markers are sparse.
    const struct { const char* name; int first, tiles, fill, priority; } layers[] = {
        {"Stage.map", 0, 2, 100, 3000}, {"Stage.map2", 2, 3, 70, 2000},
        {"Stage.map3", 5, 2, 15, 1000}, {"Stage.map4", 7, 1, 8, 500}};
    App = std::make_unique<TSpriteAppScreen>(156, 120, Dir);
    Field = std::make_unique<TSpriteScreen>(App->Provider, 156, 120, 0, 1);
    App->AddItem(Field.get());
    for (const auto& l : layers) {
      WriteLayer(Dir + "/" + l.name, l.first, l.tiles, l.fill);
      auto map = std::make_unique<TBgMap>(App->Provider, 12, 12, 30, 30);
      if (!map->LoadFromFile(Dir + "/" + l.name, Dir + "/Bg.spr")) throw std::runtime_error("map load failed");
      map->OffsetX = -24;
      map->OffsetY = -24;
      map->Priority = l.priority;
      for (int i = 0; i < map->CellCount(); ++i) map->CellByIndex(i)->LoopMode = lmLoop;
      Field->AddItem(map.get());
      Layers.push_back(std::move(map));
    }
    Chips = std::make_shared<TSpriteChips>(App->Provider);
    if (!Chips->LoadFromFile(Dir + "/Bg.spr")) throw std::runtime_error("chip load failed");
    for (int i = 0; i < 60; ++i) {
      auto s = std::make_unique<TSprite>(App->Provider);
      s->LoopMode = lmLoop;
      s->SetChip(Chips->ChipByName("sprite" + std::to_string(i % 4)));
      s->X = 8 + (i * 29) % 140;
      s->Y = 14 + (i * 17) % 100;
      s->Priority = 100 + i % 7;
      if (i % 2) s->SetAlpha(50);
      Field->AddItem(s.get());
      Sprites.push_back(std::move(s));
    }
    App->SetZoom(zoom);
  }
  ~Playfield() {
    Sprites.clear();
    Layers.clear();
    Field.reset();
    App.reset();
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }

  // One frame: every sprite and the two lower layers animate, the picture renders.
  void Frame(int n) {
    for (auto& s : Sprites) {
      s->Animate();
      s->X = 8 + (s->X + 1 + n % 2) % 148;
    }
    Layers[0]->AnimateCells();
    Layers[1]->AnimateCells();
    App->Render();
  }
};

// Against a memcpy of the enlarged 24-bit picture, timed in the same loop.
void BM_RenderPlayfield(benchmark::State& state) {
  Playfield field(static_cast<int>(state.range(0)));
  int n = 0;
  field.Frame(n++);  // the output at its zoom
  bench::AgainstReference(
      state, "memcpy24",
      [&] {
        field.Frame(n++);
        benchmark::DoNotOptimize(field.App->OutputPixels());
      },
      bench::MemcpyReference(field.App->OutputStride() * static_cast<size_t>(field.App->OutputPixelsHeight())));
  state.SetLabel("zoom " + std::to_string(state.range(0)));
}
BENCHMARK(BM_RenderPlayfield)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The enlargement alone, for comparison.
void BM_ZoomOnly(benchmark::State& state) {
  const int zoom = static_cast<int>(state.range(0));
  TBitmap source(156, 120), output(156 * zoom, 120 * zoom);
  bench::AgainstReference(
      state, "memcpy24",
      [&] {
        ZoomBitmap(source, output, zoom);
        benchmark::DoNotOptimize(output.Bits());
      },
      bench::MemcpyReference(output.RowBytes() * static_cast<size_t>(output.Height())));
}
BENCHMARK(BM_ZoomOnly)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);
}  // namespace
