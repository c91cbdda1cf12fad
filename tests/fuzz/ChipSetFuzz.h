#pragma once
// A chip set loaded from its four files as the game loads one, and what the
// load promises of it: frame sizes, the pixel bound against its sheet, the
// memory bounds, the sheet within the largest picture, the name lookups, and
// nothing left counted once the set is gone.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "sprites/ImageFiles.h"
#include "sprites/SpriteChips.h"
#include "tests/fuzz/FuzzFiles.h"

namespace fuzz {
// A picture part is written as a JPEG when it starts as one, else as a bitmap;
// the other name is removed, so the set finds the one written.
inline std::string WritePicture(const std::string& Stem, std::optional<std::string_view> Bytes) {
  const bool jpeg = Bytes && Bytes->size() >= 2 && static_cast<uint8_t>((*Bytes)[0]) == 0xFF &&
                    static_cast<uint8_t>((*Bytes)[1]) == 0xD8;
  Folder().Write(Stem + (jpeg ? ".bmp" : ".jpg"), std::nullopt);
  return Folder().Write(Stem + (jpeg ? ".jpg" : ".bmp"), Bytes);
}

inline void LoadAndCheckChipSet(std::optional<std::string_view> Spr, std::optional<std::string_view> Rct,
                                std::optional<std::string_view> Sheet, std::optional<std::string_view> Mask) {
  static const TSpriteProvider provider(Folder().Path.string());
  const std::string spr = Folder().Write("chips.spr", Spr);
  Folder().Write("chips.rct", Rct);
  const std::string sheetFile = WritePicture("chips", Sheet);
  WritePicture("chips_Mask", Mask);
  // The sheet's size, as the set is to see it (the picture itself is let go first).
  bool tooLarge = false;
  int64_t sheetPixels = -1;
  if (Sheet)
    if (const auto sheet = LoadImageFile(sheetFile, &tooLarge))
      sheetPixels = int64_t{sheet->Width()} * sheet->Height();
  {
    TSpriteChips chips(&provider);
    bool raised = false;
    try {
      chips.LoadFromFile(spr);
    } catch (const ESpriteError&) {
      // A damaged set: the game shows its one fatal message.
      raised = true;
    }
    if (tooLarge) FUZZ_CHECK(raised && chips.ChipCount() == 0);
    if (sheetPixels < 0) FUZZ_CHECK(chips.ChipCount() == 0);
    int64_t pixels = 0;
    for (int c = 0; c < chips.ChipCount(); ++c) {
      const TSpriteChip* chip = chips.Chips(c);
      // What sprites and maps ask of a loaded set.
      const int first = chips.IndexOfChip(chip->Name());
      const int last = chips.IndexOfChipWithFrame(chip->Name());
      FUZZ_CHECK(first >= 0 && first <= c && chips.Chips(first)->Name() == chip->Name());
      FUZZ_CHECK(last >= c && chips.Chips(last)->Name() == chip->Name());
      FUZZ_CHECK(chips.ChipByName(chip->Name()) == chips.Chips(first));
      for (int f = 0; f < chip->FrameCount(); ++f) {
        const TSpriteFrame* frame = chip->GetFrame(f);
        FUZZ_CHECK(frame->Width >= 1 && frame->Width <= kMaxFrameSide);
        FUZZ_CHECK(frame->Height >= 1 && frame->Height <= kMaxFrameSide);
        FUZZ_CHECK(frame->Name == chip->Name() && frame->Index == f);
        pixels += int64_t{frame->Width} * frame->Height;
        for (int r = 0; r < frame->Rects.Count(); ++r) (void)frame->Rects.Items(r);
      }
    }
    if (sheetPixels >= 0) {
      FUZZ_CHECK(sheetPixels <= kMaxImagePixels);
      FUZZ_CHECK(pixels <= std::max(kChipSetPixelsPerSheetPixel * sheetPixels, kMinChipSetPixels));
    }
    FUZZ_CHECK(chips.LoadedBytes() <= kMaxChipSetBytes);
    FUZZ_CHECK(chips.LoadedBytes() >= pixels * 6);
    FUZZ_CHECK(TSpriteChips::HeldBytes() == chips.LoadedBytes());
  }
  FUZZ_CHECK(TSpriteChips::HeldBytes() == 0);
}
}  // namespace fuzz
