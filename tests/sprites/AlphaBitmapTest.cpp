#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "sprites/PavikAlphaBitmap.h"
#include "tests/sprites/PixelsTestFiles.h"

namespace {
const TAlphaBitmapColorTable& Tables() {
  static TAlphaBitmapColorTable tables;
  return tables;
}

// A one-pixel picture with a grey image value, grey mask value, drawn onto a
// one-pixel grey target; the result's blue byte.
struct OnePixel {
  int s, m, d;
};

int DrawOne(OnePixel p, int opacity, uint8_t additive) {
  TAlphaBitmap a(1, 1, 1, &Tables());
  FillBitmap(*a.Image, MakeColor(p.s, p.s, p.s));
  FillBitmap(*a.Mask, MakeColor(p.m, p.m, p.m));
  TBitmap target(1, 1);
  FillBitmap(target, MakeColor(p.d, p.d, p.d));
  a.Opacity = opacity;
  a.Additive = additive;
  a.Draw(0, 0, target);
  TColor c = GetPixelSafe(0, 0, target);
  EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF) << "channels differ";
  return static_cast<int>(c & 0xFF);
}
}  // namespace

TEST(AlphaBitmap, CreateAndSetSize) {
  TAlphaBitmap a(4, 3, 1, &Tables());
  EXPECT_EQ(a.Opacity, 100);
  EXPECT_EQ(a.Additive, 0);
  ASSERT_TRUE(a.Image && a.Mask);
  EXPECT_EQ(a.Width(), 4);
  EXPECT_EQ(a.Height(), 3);
  EXPECT_EQ(GetPixelSafe(3, 2, *a.Mask), 0u);  // all opaque
  a.SetSize(2, 5, 0);
  EXPECT_EQ(a.Image->Width(), 2);
  EXPECT_EQ(a.Image->Height(), 5);
  EXPECT_EQ(a.Mask, nullptr);

  TAlphaBitmap empty(0, 5, 1, &Tables());
  EXPECT_EQ(empty.Image, nullptr);
  TBitmap target(2, 2);
  empty.Draw(0, 0, target);  // nothing to draw, nothing happens
}

TEST(AlphaBitmap, OpaqueBlend) {
  // m = 0 copies, m = 255 keeps the target, between: d + T[m][s - d].
  struct Case { OnePixel p; int out; } cases[] = {
      {{200, 0, 10}, 200}, {{200, 255, 10}, 10}, {{255, 128, 0}, 127}, {{0, 128, 255}, 128},
      {{100, 64, 200}, 125},  // 200 + T[64][-100] = 200 - 75
      {{255, 1, 0}, 254}, {{255, 254, 0}, 1},
  };
  for (auto c : cases) EXPECT_EQ(DrawOne(c.p, 100, 0), c.out) << c.p.s << "/" << c.p.m << "/" << c.p.d;
}

TEST(AlphaBitmap, TranslucentBlend) {
  // c = s (m = 0) or d + T[m][s - d]; then d + T[255 - o][c - d], o = Round(Opacity / 100 * 255).
  struct Case { OnePixel p; int opacity, out; } cases[] = {
      {{255, 0, 0}, 50, 128},
      {{255, 0, 0}, 30, 76},    // 76.5 rounds to even 76
      {{255, 0, 0}, 70, 178},   // 178.5 rounds to even 178
      {{255, 0, 0}, 10, 26},    // 25.5 rounds to even 26
      {{255, 0, 0}, 1, 3},
      {{255, 0, 0}, 0, 0},      // invisible: nothing drawn
      {{0, 0, 200}, 50, 100},   // 200 + T[127][-200] = 200 - 100
      {{255, 255, 40}, 50, 40}, // transparent pixels stay
      {{255, 128, 0}, 50, 64},  // c = 127, then T[127][127] = 64
      {{255, 0, 0}, 99, 252},
      {{255, 0, 0}, 150, 255},  // held to 100
      {{255, 0, 7}, -10, 7},    // held to 0: invisible
  };
  for (auto c : cases)
    EXPECT_EQ(DrawOne(c.p, c.opacity, 0), c.out) << c.p.s << "/" << c.p.m << "/" << c.p.d << " at " << c.opacity;
}

TEST(AlphaBitmap, AdditiveBlend) {
  // c = min(255, d + T[m][s]); then d + T[255 - o][c - d].
  struct Case { OnePixel p; int opacity, out; } cases[] = {
      {{200, 0, 100}, 100, 255},  // saturated
      {{200, 0, 100}, 50, 178},   // 100 + round(155 * 128 / 255)
      {{50, 0, 100}, 100, 150},
      {{200, 128, 10}, 100, 110}, // 10 + T[128][200] = 10 + 100
      {{200, 255, 10}, 100, 10},  // transparent: nothing added
      {{200, 0, 100}, 0, 100},
      {{200, 0, 100}, 30, 146},   // 100 + T[179][155] = 100 + round(155 * 76 / 255)
      {{200, 0, 100}, 250, 255},  // held to 100
  };
  for (auto c : cases)
    EXPECT_EQ(DrawOne(c.p, c.opacity, 1), c.out) << c.p.s << "/" << c.p.m << "/" << c.p.d << " at " << c.opacity;
}

TEST(AlphaBitmap, ChannelsBlendSeparately) {
  TAlphaBitmap a(1, 1, 1, &Tables());
  FillBitmap(*a.Image, MakeColor(255, 0, 100));
  TBitmap target(1, 1);
  FillBitmap(target, MakeColor(0, 255, 100));
  a.Opacity = 50;
  a.Draw(0, 0, target);
  EXPECT_EQ(GetPixelSafe(0, 0, target), MakeColor(128, 127, 100));
}

TEST(AlphaBitmap, DrawExTakesItsOwnOptions) {
  TAlphaBitmap a(1, 1, 1, &Tables());
  FillBitmap(*a.Image, 0xFFFFFF);
  a.Opacity = 100;
  TBitmap target(1, 1);
  a.DrawEx(0, 0, target, {50, 1, 0});
  EXPECT_EQ(GetPixelSafe(0, 0, target), 0x808080u);
  EXPECT_EQ(a.Opacity, 100);  // the fields stay as they were
  FillBitmap(target, 0);
  a.DrawEx(0, 0, target, {0, 0, 0});  // not skipped, but an opacity of 0 changes nothing
  EXPECT_EQ(GetPixelSafe(0, 0, target), 0u);
}

TEST(AlphaBitmap, ClippedAtEveryEdge) {
  // A 4 x 4 image whose pixel (x, y) is 10 + x + 4y, drawn onto a 6 x 5 target of 0xEE.
  struct Case { int x, y; } positions[] = {
      {-2, -2}, {4, 3}, {-3, 2}, {2, -3}, {5, 4}, {1, 1}, {-4, 0}, {0, -4}, {6, 0}, {0, 5}, {-100, 100}};
  for (auto pos : positions) {
    TAlphaBitmap a(4, 4, 1, &Tables());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) SetPixelSafe(x, y, *a.Image, TColor(10 + x + 4 * y));
    TBitmap target = MakeBitmap(6, 5, [](int, int) { return 0xEEu; });
    a.Draw(pos.x, pos.y, target);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        int sx = x - pos.x, sy = y - pos.y;
        TColor want = (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) ? TColor(10 + sx + 4 * sy) : 0xEEu;
        ASSERT_EQ(GetPixelSafe(x, y, target), want) << "at " << pos.x << "," << pos.y << " pixel " << x << "," << y;
      }
  }
}

TEST(AlphaBitmap, ClippedTranslucentAndAdditiveDrawsStayInside) {
  for (uint8_t additive : {0, 1}) {
    TAlphaBitmap a(3, 3, 1, &Tables());
    FillBitmap(*a.Image, 0xFFFFFF);
    a.Opacity = 50;
    a.Additive = additive;
    TBitmap target(2, 2);
    a.Draw(-2, -2, target);
    EXPECT_EQ(GetPixelSafe(0, 0, target), 0x808080u);
    EXPECT_EQ(GetPixelSafe(1, 0, target), 0u);
    EXPECT_EQ(GetPixelSafe(0, 1, target), 0u);
  }
}

TEST(AlphaBitmap, EmptyTargetDrawsNothing) {
  TAlphaBitmap a(2, 2, 1, &Tables());
  TBitmap target;
  a.Draw(0, 0, target);
  EXPECT_EQ(target.Width(), 0);
}

TEST(AlphaBitmap, WithoutMaskCopiesOrAddsNothing) {
  TAlphaBitmap a(2, 1, 0, &Tables());
  FillBitmap(*a.Image, 0x445566);
  TBitmap target(3, 1);
  FillBitmap(target, 0x111111);
  a.Opacity = 20;  // a plain copy ignores opacity
  a.Draw(1, 0, target);
  EXPECT_EQ(GetPixelSafe(0, 0, target), 0x111111u);
  EXPECT_EQ(GetPixelSafe(1, 0, target), 0x445566u);
  EXPECT_EQ(GetPixelSafe(2, 0, target), 0x445566u);
  FillBitmap(target, 0x111111);
  a.Additive = 1;
  a.Draw(0, 0, target);
  EXPECT_EQ(GetPixelSafe(0, 0, target), 0x111111u);
}

TEST(AlphaBitmap, MaskSmallerThanImageLimitsTheDraw) {
  TAlphaBitmap a(3, 3, 1, &Tables());
  FillBitmap(*a.Image, 0xFFFFFF);
  a.Mask->SetSize(2, 1);  // only a damaged caller does this; the draw keeps to the mask
  TBitmap target(3, 3);
  a.Draw(0, 0, target);
  EXPECT_EQ(GetPixelSafe(1, 0, target), 0xFFFFFFu);
  EXPECT_EQ(GetPixelSafe(2, 0, target), 0u);
  EXPECT_EQ(GetPixelSafe(0, 1, target), 0u);
}

TEST(AlphaBitmap, OpaqueDrawOverRunsOfEveryLengthFollowsThePixelRule) {
  // Rows of solid, empty and partly covered runs of 1 to 19 pixels, with mask
  // green and red bytes unlike the blue that decides, drawn at offsets that
  // cut the runs at both sides.
  std::mt19937 random(2105);
  const TAlphaDrawByteTable& table = Tables().ByteTable();
  for (int offset : {0, -1, -5, -7, 3, 40}) {
    TAlphaBitmap a(61, 7, 1, &Tables());
    for (int y = 0; y < 7; ++y) {
      uint8_t* m = a.Mask->ScanLine(y);
      uint8_t* s = a.Image->ScanLine(y);
      for (int x = 0; x < 61;) {
        const int kind = static_cast<int>(random() % 3);
        const uint8_t cover = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(1 + random() % 254);
        for (int end = std::min(61, x + 1 + static_cast<int>(random() % 19)); x < end; ++x) {
          m[x * 3] = cover;
          m[x * 3 + 1] = static_cast<uint8_t>(random());
          m[x * 3 + 2] = static_cast<uint8_t>(random());
          for (int c = 0; c < 3; ++c) s[x * 3 + c] = static_cast<uint8_t>(random());
        }
      }
    }
    TBitmap target = MakeBitmap(64, 7, [&](int, int) { return static_cast<TColor>(random() & 0xFFFFFF); });
    TBitmap want = target;
    for (int y = 0; y < 7; ++y)
      for (int x = std::max(0, offset); x < std::min(64, offset + 61); ++x) {
        const uint8_t* s = a.Image->ScanLine(y) + (x - offset) * 3;
        const int m = a.Mask->ScanLine(y)[(x - offset) * 3];
        uint8_t* d = want.ScanLine(y) + x * 3;
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + table.At(m, s[c] - d[c]));
      }
    a.Draw(offset, 0, target);
    for (int y = 0; y < 7; ++y)
      ASSERT_EQ(std::memcmp(target.ScanLine(y), want.ScanLine(y), 64 * 3), 0) << "offset " << offset << ", row " << y;
  }
}
