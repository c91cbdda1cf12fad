// A JPEG sheet.
#include "sprites/ImageFiles.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto bitmap = LoadImageFile(fuzz::Folder().Write("sheet.jpg", fuzz::Bytes(Data, Size)));
  // Input the loader refuses gives a null bitmap and passes; only a picture that did load has its
  // sides and its 64-bit pixel count held to the limits.
  if (bitmap) {
    FUZZ_CHECK(bitmap->Width() >= 1 && bitmap->Width() <= kMaxImageSide);
    FUZZ_CHECK(bitmap->Height() >= 1 && bitmap->Height() <= kMaxImageSide);
    FUZZ_CHECK(int64_t{bitmap->Width()} * bitmap->Height() <= kMaxImagePixels);
  }
  return 0;
}
