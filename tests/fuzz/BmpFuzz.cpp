// A Windows bitmap sheet, read under both names the game gives one.
#include "sprites/ImageFiles.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto& folder = fuzz::Folder();
  for (const char* name : {"sheet.bmp", "sheet.spb"}) LoadImageFile(folder.Write(name, fuzz::Bytes(Data, Size)));
  return 0;
}
