/*
 * Computes the integer geometry, pixel access and colour mixing that drawing rests on. A
 * percentage becomes a blend byte in PercentToByte, and TintBitmap uses that byte to pick a row of
 * the shared difference table, so no division or rounding is needed per pixel. The functions keep
 * no state of their own: callers pass in the bitmaps and tables. Rectangles include their right
 * and bottom edges, which is why widths add 1 and loops run through the last edge.
 */
#include "sprites/PavikGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/Rounding.h"

TBitmap::TBitmap(int Width, int Height) { SetSize(Width, Height); }

void TBitmap::SetSize(int Width, int Height) {
  FWidth = Width > 0 ? Width : 0;
  FHeight = Height > 0 ? Height : 0;
  // The product is taken in size_t so it cannot overflow int. assign also overwrites old pixels,
  // so setting the same size again still blackens the picture.
  FPixels.assign(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight) * 3, 0);
}

TAlphaDrawByteTable::TAlphaDrawByteTable() : FData(static_cast<size_t>(Rows) * Columns) {
  // Column d + 255 puts the difference 0 in the middle of each row. Row 127 with d = 100 holds
  // Round(100 * 128 / 255) = 50.
  for (int m = 0; m < Rows; ++m)
    for (int d = -255; d <= 255; ++d)
      FData[static_cast<size_t>(m) * Columns + (d + 255)] =
          static_cast<int16_t>(RoundInt(static_cast<double>(d) * (255 - m) / 255.0));
}

TAlphaBitmapColorTable::TAlphaBitmapColorTable() : FByteTable(std::make_unique<TAlphaDrawByteTable>()) {}

const int16_t* BlendTableData(const TAlphaBitmapColorTable& Tables) { return Tables.ByteTable().Data(); }

int ClampPercent(int Percent) { return std::clamp(Percent, 0, 100); }

int PercentToByte(int Percent) { return RoundInt(ClampPercent(Percent) / 100.0 * 255); }

double PointDistance(int X1, int Y1, int X2, int Y2) {
  // Widened before subtracting, so that coordinates far apart do not overflow int.
  double dx = static_cast<double>(X2) - X1, dy = static_cast<double>(Y2) - Y1;
  return std::sqrt(dx * dx + dy * dy);
}

double PointAngle(int X1, int Y1, int X2, int Y2) {
  return std::atan2(static_cast<double>(Y2) - Y1, static_cast<double>(X2) - X1);
}

double CosLength(double Length, double Angle) { return Length * std::cos(Angle); }
double SinLength(double Length, double Angle) { return Length * std::sin(Angle); }

TPoint MidPointOf(int X1, int Y1, int X2, int Y2) {
  double d = PointDistance(X1, Y1, X2, Y2);
  double a = PointAngle(X1, Y1, X2, Y2);
  // The offset from the first point is rounded, so the order of the ends matters: from 0 to 3 the
  // offset 1.5 rounds to 2 and gives 2, from 3 to 0 it is -2 and gives 1.
  return {X1 + RoundInt(CosLength(d / 2, a)), Y1 + RoundInt(SinLength(d / 2, a))};
}

TRect NormalizeRect(TRect R) {
  if (R.Left > R.Right) std::swap(R.Left, R.Right);
  if (R.Top > R.Bottom) std::swap(R.Top, R.Bottom);
  return R;
}

int RectWidthIncl(const TRect& R) { return std::abs(R.Right - R.Left) + 1; }
int RectHeightIncl(const TRect& R) { return std::abs(R.Bottom - R.Top) + 1; }

TRect CenterRectAt(int X, int Y, const TRect& R) {
  int w = RectWidthIncl(R), h = RectHeightIncl(R);
  // An even size has its extra pixel on the left and top: width 4 at X = 10 covers 8..11, width 5
  // covers 8..12.
  int left = X - w / 2, top = Y - h / 2;
  return {left, top, left + w - 1, top + h - 1};
}

TPoint RectCenter(const TRect& R) { return {R.Left + (R.Right - R.Left) / 2, R.Top + (R.Bottom - R.Top) / 2}; }

bool PointInRect(int X, int Y, const TRect& R) {
  return R.Left <= X && X <= R.Right && R.Top <= Y && Y <= R.Bottom;
}

TRect IntersectRectIncl(TRect A, TRect B) {
  A = NormalizeRect(A);
  B = NormalizeRect(B);
  // Rectangles that share just an edge still meet, because the edges are inside: 0..4 and 4..9
  // give 4..4.
  TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
  if (r.Left > r.Right || r.Top > r.Bottom) return NoRect;
  return r;
}

bool IsNoRect(const TRect& R) { return R.Left == -1 && R.Top == -1 && R.Right == -1 && R.Bottom == -1; }

void SplitColor(TColor Color, uint8_t& R, uint8_t& G, uint8_t& B) {
  R = static_cast<uint8_t>(Color & 0xFF);
  G = static_cast<uint8_t>((Color >> 8) & 0xFF);
  B = static_cast<uint8_t>((Color >> 16) & 0xFF);
}

TColor MakeColor(uint8_t R, uint8_t G, uint8_t B) {
  return static_cast<TColor>(R) | (static_cast<TColor>(G) << 8) | (static_cast<TColor>(B) << 16);
}

TColor GetPixelFast(int X, int Y, const TBitmap& Bitmap) {
  const uint8_t* p = Bitmap.ScanLine(Y) + static_cast<size_t>(X) * 3;
  return MakeColor(p[2], p[1], p[0]);
}

TColor GetPixelSafe(int X, int Y, const TBitmap& Bitmap) {
  if (X < 0 || Y < 0 || X >= Bitmap.Width() || Y >= Bitmap.Height()) return 0;
  return GetPixelFast(X, Y, Bitmap);
}

void SetPixelSafe(int X, int Y, TBitmap& Bitmap, TColor Color) {
  if (X < 0 || Y < 0 || X >= Bitmap.Width() || Y >= Bitmap.Height()) return;
  uint8_t* p = Bitmap.ScanLine(Y) + static_cast<size_t>(X) * 3;
  SplitColor(Color, p[2], p[1], p[0]);
}

void FillBitmap(TBitmap& Bitmap, TColor Color) {
  uint8_t r, g, b;
  SplitColor(Color, r, g, b);
  size_t n = static_cast<size_t>(Bitmap.Width()) * Bitmap.Height();
  uint8_t* p = Bitmap.Bits();
  // With three equal bytes the channel order does not matter, so one memset fills the whole packed
  // block.
  if (r == g && g == b) {
    std::memset(p, r, n * 3);
    return;
  }
  for (size_t i = 0; i < n; ++i, p += 3) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
}

std::unique_ptr<TBitmap> CreateBitmap24(int Width, int Height) { return std::make_unique<TBitmap>(Width, Height); }

void MakeColorKeyMask(TColor Key, const TBitmap& Source, TBitmap& Mask) {
  // Mask must be a different bitmap from Source, since this wipes its pixels before Source is
  // read.
  Mask.SetSize(Source.Width(), Source.Height());
  FillBitmap(Mask, 0);
  uint8_t kr, kg, kb;
  SplitColor(Key, kr, kg, kb);
  for (int y = 0; y < Source.Height(); ++y) {
    const uint8_t* s = Source.ScanLine(y);
    uint8_t* m = Mask.ScanLine(y);
    for (int x = 0; x < Source.Width(); ++x, s += 3, m += 3)
      if (s[0] == kb && s[1] == kg && s[2] == kr) m[0] = m[1] = m[2] = 255;
  }
}

void TintBitmap(TBitmap& Bitmap, TColor Color, int Rate, const TAlphaBitmapColorTable& Tables) {
  int k = PercentToByte(Rate);
  // A row holds what is left under a cover, so blend byte k needs row 255 - k, whose entries are
  // round(d * k / 255). The final + 255 points at d = 0, which lets negative differences index
  // backwards inside the same row.
  const int16_t* row = BlendTableData(Tables) + static_cast<size_t>(255 - k) * TAlphaDrawByteTable::Columns + 255;
  uint8_t cr, cg, cb;
  SplitColor(Color, cr, cg, cb);
  const int target[3] = {cb, cg, cr};
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    // At Rate 50, k is 128: a byte of 200 moving toward 0 has d = -200, reads -100 and becomes
    // 100. The step is never larger than the difference, so the sum stays within a byte.
    for (int x = 0; x < Bitmap.Width(); ++x, p += 3)
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] + row[target[c] - p[c]]);
  }
}

void StretchBitmapRect(const TBitmap& Source, TBitmap& Target, TRect R, const TAlphaBitmapColorTable&) {
  if (Source.Width() <= 0 || Source.Height() <= 0 || Target.Width() <= 0 || Target.Height() <= 0) return;
  if (IsNoRect(R)) R = {0, 0, Target.Width() - 1, Target.Height() - 1};
  R = NormalizeRect(R);
  constexpr int kFrac = 14;
  auto step = [](int sourceSize, int span) -> int64_t {
    // A span of 0 is a single pixel, which reads source position 0; returning here avoids dividing
    // by zero.
    if (span == 0) return int64_t{1} << kFrac;
    // Source steps in 1/16384 of a pixel. A source of 5 over 9 target pixels gives (4 << 14) / 8 =
    // 8192, half a pixel, so offset 3 reads pixel 1 and offset 8 reads pixel 4.
    return (static_cast<int64_t>(std::abs(sourceSize - 1)) << kFrac) / span;
  };
  int64_t sx = step(Source.Width(), R.Right - R.Left);
  int64_t sy = step(Source.Height(), R.Bottom - R.Top);
  // fy advances on skipped rows too, so a rectangle partly outside the target is cut off rather
  // than squeezed. The columns below work the same way.
  for (int64_t y = R.Top, fy = 0; y <= R.Bottom; ++y, fy += sy) {
    if (y < 0 || y >= Target.Height()) continue;
    int srcY = static_cast<int>(std::min<int64_t>(fy >> kFrac, Source.Height() - 1));
    const uint8_t* s = Source.ScanLine(srcY);
    uint8_t* t = Target.ScanLine(static_cast<int>(y));
    for (int64_t x = R.Left, fx = 0; x <= R.Right; ++x, fx += sx) {
      if (x < 0 || x >= Target.Width()) continue;
      int srcX = static_cast<int>(std::min<int64_t>(fx >> kFrac, Source.Width() - 1));
      std::memcpy(t + x * 3, s + static_cast<size_t>(srcX) * 3, 3);
    }
  }
}
