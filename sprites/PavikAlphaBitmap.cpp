#include "sprites/PavikAlphaBitmap.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TAlphaBitmap::TAlphaBitmap(int Width, int Height, uint8_t WithMask, const TAlphaBitmapColorTable* Tables)
    : Tables(Tables) {
  if (Width > 0 && Height > 0) SetSize(Width, Height, WithMask);
}

void TAlphaBitmap::SetSize(int Width, int Height, uint8_t WithMask) {
  Image = CreateBitmap24(Width, Height);
  Mask.reset();
  if (WithMask == 1) Mask = CreateBitmap24(Width, Height);  // starts black: all opaque
}

void TAlphaBitmap::Draw(int X, int Y, TBitmap& Target) {
  DrawEx(X, Y, Target, TAlphaDrawOptions{Opacity, 1, Additive});
}

namespace {
// The target pixels that an image of W x H at (X, Y) covers; false when none.
bool ClipToTarget(int X, int Y, int W, int H, const TBitmap& Target, TRect& R) {
  if (W <= 0 || H <= 0 || Target.Width() <= 0 || Target.Height() <= 0) return false;
  int64_t right = static_cast<int64_t>(X) + W - 1, bottom = static_cast<int64_t>(Y) + H - 1;
  int64_t l = std::max<int64_t>(X, 0), t = std::max<int64_t>(Y, 0);
  int64_t r = std::min<int64_t>(right, Target.Width() - 1), b = std::min<int64_t>(bottom, Target.Height() - 1);
  if (l > r || t > b) return false;
  R = {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
  return true;
}

// The drawn size: the image, and never more than the mask holds.
bool DrawArea(const TBitmap& Image, const TBitmap& Mask, int X, int Y, const TBitmap& Target, TRect& R) {
  int w = std::min(Image.Width(), Mask.Width()), h = std::min(Image.Height(), Mask.Height());
  return ClipToTarget(X, Y, w, h, Target, R);
}

// Row m of the blend table, indexed by d from -255 to 255.
const int16_t* TableRow(const TAlphaBitmapColorTable& Tables, int m) {
  return BlendTableData(Tables) + static_cast<size_t>(m) * TAlphaDrawByteTable::Columns + 255;
}

// Calls Pixel(s, m, d) for every target pixel the image covers, rows outer and
// columns inner: s the image pixel, m its mask pixel, d the target pixel (each
// three bytes blue, green, red). Row addresses are taken once per row.
template <class PixelFn>
void ForEachCovered(const TBitmap& Image, const TBitmap& Mask, int X, int Y, TBitmap& Target, PixelFn Pixel) {
  TRect r;
  if (!DrawArea(Image, Mask, X, Y, Target, r)) return;
  for (int y = r.Top; y <= r.Bottom; ++y) {
    const uint8_t* s = Image.ScanLine(y - Y) + static_cast<size_t>(r.Left - X) * 3;
    const uint8_t* m = Mask.ScanLine(y - Y) + static_cast<size_t>(r.Left - X) * 3;
    uint8_t* d = Target.ScanLine(y) + static_cast<size_t>(r.Left) * 3;
    for (int x = r.Left; x <= r.Right; ++x, s += 3, m += 3, d += 3) Pixel(s, m[0], d);
  }
}
}  // namespace

namespace {
// The first pixel from X + 1 on, before W, whose mask byte is not Mx (W if none).
int RunEnd(const uint8_t* M, int X, int W, uint8_t Mx) {
  int e = X + 1;
#if defined(__SSE2__)
  // Six pixels at a time: the first bytes of pixels e to e + 5 lie at 0, 3, ..., 15.
  const __m128i want = _mm_set1_epi8(static_cast<char>(Mx));
  constexpr int kFirstBytes = 0x9249;
  for (; e + 6 <= W; e += 6) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(M + static_cast<size_t>(e) * 3));
    const int differ = ~_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)) & kFirstBytes;
    if (differ != 0) return e + __builtin_ctz(static_cast<unsigned>(differ)) / 3;
  }
#endif
  while (e < W && M[static_cast<size_t>(e) * 3] == Mx) ++e;
  return e;
}
}  // namespace

void BlendOpaque(const TBitmap& Image, const TBitmap& Mask, int X, int Y, TBitmap& Target,
                 const TAlphaBitmapColorTable& Tables) {
  const int16_t* table = TableRow(Tables, 0);
  TRect r;
  if (!DrawArea(Image, Mask, X, Y, Target, r)) return;
  const int w = r.Right - r.Left + 1;
  for (int y = r.Top; y <= r.Bottom; ++y) {
    const uint8_t* s = Image.ScanLine(y - Y) + static_cast<size_t>(r.Left - X) * 3;
    const uint8_t* m = Mask.ScanLine(y - Y) + static_cast<size_t>(r.Left - X) * 3;
    uint8_t* d = Target.ScanLine(y) + static_cast<size_t>(r.Left) * 3;
    // Pictures are mostly runs of solid or empty pixels: a solid run is one copy.
    for (int x = 0; x < w;) {
      const uint8_t mx = m[x * 3];
      const int end = RunEnd(m, x, w, mx);
      if (mx == 0) {
        std::memmove(d + x * 3, s + x * 3, static_cast<size_t>(end - x) * 3);
      } else if (mx != 255) {
        const int16_t* row = table + mx * TAlphaDrawByteTable::Columns;
        for (int i = x * 3; i < end * 3; ++i) d[i] = static_cast<uint8_t>(d[i] + row[s[i] - d[i]]);
      }
      x = end;
    }
  }
}

void BlendTranslucent(const TBitmap& Image, const TBitmap& Mask, int X, int Y, TBitmap& Target, int O,
                      const TAlphaBitmapColorTable& Tables) {
  const int16_t* table = TableRow(Tables, 0);
  const int16_t* fade = TableRow(Tables, 255 - std::clamp(O, 0, 255));
  ForEachCovered(Image, Mask, X, Y, Target, [table, fade](const uint8_t* s, int m, uint8_t* d) {
    if (m == 255) return;
    const int16_t* row = table + m * TAlphaDrawByteTable::Columns;
    for (int c = 0; c < 3; ++c) {
      int masked = m == 0 ? s[c] : d[c] + row[s[c] - d[c]];
      d[c] = static_cast<uint8_t>(d[c] + fade[masked - d[c]]);
    }
  });
}

void BlendAdditive(const TBitmap& Image, const TBitmap& Mask, int X, int Y, TBitmap& Target, int O,
                   const TAlphaBitmapColorTable& Tables) {
  const int16_t* table = TableRow(Tables, 0);
  const int16_t* fade = TableRow(Tables, 255 - std::clamp(O, 0, 255));
  ForEachCovered(Image, Mask, X, Y, Target, [table, fade](const uint8_t* s, int m, uint8_t* d) {
    const int16_t* row = table + m * TAlphaDrawByteTable::Columns;
    for (int c = 0; c < 3; ++c) {
      int lit = std::min(255, d[c] + row[s[c]]);
      d[c] = static_cast<uint8_t>(d[c] + fade[lit - d[c]]);
    }
  });
}

void TAlphaBitmap::DrawEx(int X, int Y, TBitmap& Target, const TAlphaDrawOptions& Options) {
  if (!Image || !Tables) return;
  int opacity = ClampPercent(Options.Opacity);
  bool additive = Options.Additive != 0;
  if (!Mask) {
    // Without a mask a draw is a plain copy, and adding light draws nothing.
    if (additive) return;
    TRect r;
    if (!ClipToTarget(X, Y, Image->Width(), Image->Height(), Target, r)) return;
    for (int y = r.Top; y <= r.Bottom; ++y)
      std::memcpy(Target.ScanLine(y) + static_cast<size_t>(r.Left) * 3,
                  Image->ScanLine(y - Y) + static_cast<size_t>(r.Left - X) * 3,
                  static_cast<size_t>(r.Right - r.Left + 1) * 3);
    return;
  }
  if (!additive && opacity == 100) {
    BlendOpaque(*Image, *Mask, X, Y, Target, *Tables);
    return;
  }
  int o = PercentToByte(opacity);
  if (o == 0 && Options.SkipInvisible == 1) return;
  if (additive)
    BlendAdditive(*Image, *Mask, X, Y, Target, o, *Tables);
  else
    BlendTranslucent(*Image, *Mask, X, Y, Target, o, *Tables);
}
