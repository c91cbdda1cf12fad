// A JPEG sheet.
#include "sprites/ImageFiles.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  LoadImageFile(fuzz::Folder().Write("sheet.jpg", fuzz::Bytes(Data, Size)));
  return 0;
}
