#pragma once
// The engine's 2-D helpers: integer geometry, 24-bit bitmaps and pixel access,
// the colour-key mask, filling, tinting and the shared blend table through which
// every masked, translucent, additive and tinted drawing is computed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/Point.h"

// A colour laid out as $00BBGGRR.
using TColor = uint32_t;

// Inclusive on all sides: covers Left..Right and Top..Bottom, both ends.
// (-1, -1, -1, -1) stands for no rectangle.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline constexpr TRect NoRect{-1, -1, -1, -1};

// A 24-bit picture: rows top to bottom, each row left to right, every pixel
// three bytes in the order blue, green, red. Rows are packed (Width * 3 bytes).
class TBitmap {
 public:
  TBitmap() = default;
  // Negative sizes count as 0. The pixels start black.
  TBitmap(int Width, int Height);
  void SetSize(int Width, int Height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  size_t RowBytes() const { return static_cast<size_t>(FWidth) * 3; }
  // The first byte of row Y; the caller keeps 0 <= Y < Height.
  uint8_t* ScanLine(int Y) { return FPixels.data() + static_cast<size_t>(Y) * RowBytes(); }
  const uint8_t* ScanLine(int Y) const { return FPixels.data() + static_cast<size_t>(Y) * RowBytes(); }
  uint8_t* Bits() { return FPixels.data(); }
  const uint8_t* Bits() const { return FPixels.data(); }

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint8_t> FPixels;
};

// The blend table: 256 rows (cover m) by 511 columns (difference d from -255
// to 255); T[m][d] = round(d * (255 - m) / 255), the part of a colour
// difference d that survives the cover m. Row 0 keeps d whole, row 255 gives 0.
class TAlphaDrawByteTable {
 public:
  static constexpr int Rows = 256;
  static constexpr int Columns = 511;
  TAlphaDrawByteTable();
  TAlphaDrawByteTable(const TAlphaDrawByteTable&) = delete;
  TAlphaDrawByteTable& operator=(const TAlphaDrawByteTable&) = delete;

  // 0 <= m <= 255, -255 <= d <= 255.
  int At(int m, int d) const { return FData[static_cast<size_t>(m) * Columns + (d + 255)]; }
  // The address of the block: entry (m, d) at m * 511 + (d + 255).
  const int16_t* Data() const { return FData.data(); }

 private:
  std::vector<int16_t> FData;
};

// The blend tables of one sprite provider; every bitmap made with that provider
// draws through them.
class TAlphaBitmapColorTable {
 public:
  TAlphaBitmapColorTable();
  TAlphaBitmapColorTable(const TAlphaBitmapColorTable&) = delete;
  TAlphaBitmapColorTable& operator=(const TAlphaBitmapColorTable&) = delete;
  const TAlphaDrawByteTable& ByteTable() const { return *FByteTable; }

 private:
  std::unique_ptr<TAlphaDrawByteTable> FByteTable;
};

// The address of the provider's blend table block.
const int16_t* BlendTableData(const TAlphaBitmapColorTable& Tables);

// A percentage (tint rate, opacity) to the blend byte Round(P / 100 * 255),
// halves to even (30 -> 76, 50 -> 128, 70 -> 178). P is first held to 0..100
// so that no rate reads outside the table.
int ClampPercent(int Percent);
int PercentToByte(int Percent);

// Geometry (Round halves to even; div truncates toward zero).
double PointDistance(int X1, int Y1, int X2, int Y2);
double PointAngle(int X1, int Y1, int X2, int Y2);
double CosLength(double Length, double Angle);
double SinLength(double Length, double Angle);
TPoint MidPointOf(int X1, int Y1, int X2, int Y2);
inline int MaxOf(int A, int B) { return A > B ? A : B; }
inline int MinOf(int A, int B) { return A < B ? A : B; }
TRect NormalizeRect(TRect R);
int RectWidthIncl(const TRect& R);
int RectHeightIncl(const TRect& R);
TRect CenterRectAt(int X, int Y, const TRect& R);
TPoint RectCenter(const TRect& R);
// R is not normalised first; the right and bottom edges are inside.
bool PointInRect(int X, int Y, const TRect& R);
// Both normalised, then the common part; NoRect when they do not meet.
TRect IntersectRectIncl(TRect A, TRect B);
bool IsNoRect(const TRect& R);

// Colour and pixels.
void SplitColor(TColor Color, uint8_t& R, uint8_t& G, uint8_t& B);
TColor MakeColor(uint8_t R, uint8_t G, uint8_t B);
// 0 for a point outside the bitmap.
TColor GetPixelSafe(int X, int Y, const TBitmap& Bitmap);
// The caller stays inside the bitmap.
TColor GetPixelFast(int X, int Y, const TBitmap& Bitmap);
// A point outside the bitmap writes nothing.
void SetPixelSafe(int X, int Y, TBitmap& Bitmap, TColor Color);
void FillBitmap(TBitmap& Bitmap, TColor Color);
std::unique_ptr<TBitmap> CreateBitmap24(int Width, int Height);
// Mask becomes Source's size, black (opaque) everywhere except white
// (transparent) where Source has exactly the colour Key.
void MakeColorKeyMask(TColor Key, const TBitmap& Source, TBitmap& Mask);
// Moves every pixel toward Color by Rate percent (0 leaves it, 100 makes it Color).
void TintBitmap(TBitmap& Bitmap, TColor Color, int Rate, const TAlphaBitmapColorTable& Tables);
// Nearest-neighbour copy of the whole Source onto R of Target (NoRect: the whole
// Target). Target pixels outside Target are skipped.
void StretchBitmapRect(const TBitmap& Source, TBitmap& Target, TRect R, const TAlphaBitmapColorTable& Tables);
