// A chip set: the ".spr" lines, its ".rct" rectangles, the sheet and its mask
// (four parts; an absent ".rct" or mask is left out as the game allows).
#include "sprites/SpriteChips.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const TSpriteProvider provider(fuzz::Folder().Path.string());
  const auto& folder = fuzz::Folder();
  auto parts = fuzz::SplitParts(fuzz::Bytes(Data, Size), 4);
  const std::string spr = folder.Write("chips.spr", parts[0]);
  folder.Write("chips.rct", parts[1]);
  folder.Write("chips.bmp", parts[2]);
  folder.Write("chips_Mask.bmp", parts[3]);
  TSpriteChips chips(&provider);
  try {
    chips.LoadFromFile(spr);
  } catch (const ESpriteError&) {
    // A malformed set: the game shows its one fatal message.
  }
  // What sprites and maps ask of a loaded set.
  for (int c = 0; c < chips.ChipCount(); ++c) {
    const TSpriteChip* chip = chips.Chips(c);
    for (int f = 0; f < chip->FrameCount(); ++f) {
      const TSpriteFrame* frame = chip->GetFrame(f);
      FUZZ_CHECK(frame->Width >= 1 && frame->Width <= kMaxFrameSide);
      FUZZ_CHECK(frame->Height >= 1 && frame->Height <= kMaxFrameSide);
      chips.IndexOfChipWithFrame(frame->Name);
      for (int r = 0; r < frame->Rects.Count(); ++r) (void)frame->Rects.Items(r);
    }
  }
  return 0;
}
