// A stage layer (".map") over the shipped "Bg.spr" chip set.
#include "sprites/BgMap.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto& folder = fuzz::Folder();
  static const bool copied = [&] {
    for (const char* name : {"Bg.spr", "Bg.rct", "Bg.bmp", "Bg_Mask.bmp"}) folder.CopyData(name);
    return true;
  }();
  static const TSpriteProvider provider(folder.Path.string());
  (void)copied;
  const std::string map = folder.Write("Stage1.map", fuzz::Bytes(Data, Size));
  TBgMap layer(&provider, 12, 12, 30, 30);
  layer.LoadFromFile(map, folder.File("Bg.spr"));
  for (int i = 0; i < layer.CellCount(); ++i) layer.CellByIndex(i)->ResetAnimation();
  return 0;
}
