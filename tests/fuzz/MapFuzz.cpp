// A stage layer (".map") over the shipped "Bg.spr" chip set, loaded onto the
// playfield and drawn for a few animation steps as a stage shows it.
#include "sprites/BgMap.h"
#include "sprites/BgMapFile.h"
#include "sprites/SpriteScreen.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto& folder = fuzz::Folder();
  static const bool copied = [&] {
    for (const char* name : {"Bg.spr", "Bg.rct", "Bg.bmp", "Bg_Mask.bmp"}) folder.CopyData(name);
    return true;
  }();
  (void)copied;
  static TSpriteAppScreen screen(156, 120, folder.Path.string());
  const std::string map = folder.Write("Stage1.map", fuzz::Bytes(Data, Size));
  TBgMap layer(screen.GetProvider(), 12, 12, 30, 30);
  screen.AddItem(&layer);
  if (layer.LoadFromFile(map, folder.File("Bg.spr"))) {
    FUZZ_CHECK(layer.Cols >= 0 && layer.Cols <= kBgMapMaxCols && layer.Rows >= 0 && layer.Rows <= kBgMapMaxRows);
    FUZZ_CHECK(layer.CellCount() == layer.Cols * layer.Rows);
    for (int frame = 0; frame < 3; ++frame) {
      layer.AnimateCells();
      screen.Render();
    }
  }
  return 0;
}
