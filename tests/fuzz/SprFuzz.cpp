// A chip set: the ".spr" lines, its ".rct" rectangles, the sheet and its mask
// (four parts; an absent ".rct" or mask is left out as the game allows). A
// picture that starts as a JPEG is the set's ".jpg", any other its ".bmp".
#include "tests/fuzz/ChipSetFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto parts = fuzz::SplitParts(fuzz::Bytes(Data, Size), 4);
  fuzz::LoadAndCheckChipSet(parts[0], parts[1], parts[2], parts[3]);
  return 0;
}
