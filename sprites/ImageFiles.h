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

// The largest picture the game reads, by its side and its pixel count (2048 x
// 2048 pixels, 12 MB as a 24-bit bitmap, over 40 times the largest sheet the
// game ships), and the largest picture file. A larger picture is refused from
// its header, before anything of its size is allocated.
inline constexpr int kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 22;
inline constexpr uint64_t kMaxImageFileBytes = uint64_t{32} << 20;

// A Windows bitmap in memory: 1, 4, 8 bits with a palette, 16, 24 or 32 bits,
// uncompressed or with bit fields, bottom-up or top-down. Null when unreadable;
// TooLarge, when given, then tells whether the header asked for more than the
// largest picture.
std::unique_ptr<TBitmap> DecodeBmp(std::span<const uint8_t> Data, bool* TooLarge = nullptr);
// A JPEG in memory, through libjpeg, in 24-bit colour. Null when unreadable
// (TooLarge as above), and so is a progressive file whose scans come to more
// than 32 passes over the largest picture, or to more than 500: a damaged
// picture, however small the file.
std::unique_ptr<TBitmap> DecodeJpeg(std::span<const uint8_t> Data, bool* TooLarge = nullptr);

// Chooses the decoder by the file's extension, without regard to case: ".spb"
// and ".bmp" as Windows bitmaps, ".jpg" as JPEG. Any other extension (".png"
// included: there is no PNG decoder) and any unreadable file give null.
// TooLarge, when given, tells whether the file or the picture its header
// describes is larger than the largest the game reads.
std::unique_ptr<TBitmap> LoadImageFile(const std::string& FileName, bool* TooLarge = nullptr);

// The bitmap as an uncompressed bottom-up 24-bit Windows bitmap file.
std::vector<uint8_t> EncodeBmp24(const TBitmap& Bitmap);
// Writes EncodeBmp24 to a temporary file beside FileName and renames it into place.
bool SaveBmpFile(const std::string& FileName, const TBitmap& Bitmap);
