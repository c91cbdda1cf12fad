#pragma once
// Reading the game's pictures: Windows bitmaps (".bmp", and ".spb", a Windows
// bitmap under another extension) and JPEG (".jpg"), always into 24-bit
// bitmaps. Picture files are outside input: a file that cannot be read is a
// failed load (a null bitmap), never a crash or a huge allocation.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sprites/PavikGraphics.h"

// The largest picture side and pixel count that the game reads.
inline constexpr int kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

// A Windows bitmap in memory: 1, 4, 8 bits with a palette, 16, 24 or 32 bits,
// uncompressed or with bit fields, bottom-up or top-down. Null when unreadable.
std::unique_ptr<TBitmap> DecodeBmp(std::span<const uint8_t> Data);
// A JPEG in memory, through libjpeg, in 24-bit colour. Null when unreadable.
std::unique_ptr<TBitmap> DecodeJpeg(std::span<const uint8_t> Data);

// Chooses the decoder by the file's extension, without regard to case: ".spb"
// and ".bmp" as Windows bitmaps, ".jpg" as JPEG. Any other extension (".png"
// included: there is no PNG decoder) and any unreadable file give null.
std::unique_ptr<TBitmap> LoadImageFile(const std::string& FileName);

// The bitmap as an uncompressed bottom-up 24-bit Windows bitmap file.
std::vector<uint8_t> EncodeBmp24(const TBitmap& Bitmap);
// Writes EncodeBmp24 to a temporary file beside FileName and renames it into place.
bool SaveBmpFile(const std::string& FileName, const TBitmap& Bitmap);
