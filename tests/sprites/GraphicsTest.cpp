/*
 * Checks the pixel and geometry helpers with exact numbers: the blend table, percent conversion,
 * inclusive rectangles, pixel access, colour-key masks, tinting and stretching. One blend table
 * serves the whole file, since tint and stretch take it as an argument. Rounding and edge handling
 * differ between helpers, so many cases sit on halves, on the last pixel inside and on the first
 * one outside.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sprites/PavikGraphics.h"
#include "tests/sprites/PixelsTestFiles.h"

namespace {
const TAlphaBitmapColorTable& Tables() {
  static TAlphaBitmapColorTable tables;
  return tables;
}
// The entry is d * (255 - m) / 255 rounded, so m = 0 passes the difference d in full and m = 255
// drops it.
int T(int m, int d) { return Tables().ByteTable().At(m, d); }
}  // namespace

TEST(BlendTable, KnownEntries) {
  struct Case { int m, d, value; } cases[] = {
      {0, 255, 255}, {0, -255, -255}, {0, 17, 17}, {255, 255, 0}, {255, -200, 0},
      {128, 255, 127}, {127, -255, -128}, {128, 0, 0}, {179, 100, 30}, {76, -1, -1},
  };
  for (auto c : cases) EXPECT_EQ(T(c.m, c.d), c.value) << "m=" << c.m << " d=" << c.d;
}

TEST(BlendTable, EveryEntryIsTheRoundedShare) {
  for (int m = 0; m < 256; ++m)
    for (int d = -255; d <= 255; ++d) {
      // Exact integer rounding: the quotient never falls on a half.
      int num = d * (255 - m);
      // Adding half of the divisor before dividing rounds to nearest. C++ division truncates
      // toward zero, so negative values are rounded as positives and negated afterwards.
      int q = num >= 0 ? (2 * num + 255) / 510 : -((-2 * num + 255) / 510);
      // ASSERT stops at the first wrong entry; EXPECT could report all 130816 of them.
      ASSERT_EQ(T(m, d), q) << "m=" << m << " d=" << d;
    }
  EXPECT_EQ(BlendTableData(Tables()), Tables().ByteTable().Data());
  // A row has 511 entries and starts at d = -255, so the index is m * 511 + d + 255. Code that
  // reads the raw table depends on this layout.
  EXPECT_EQ(BlendTableData(Tables())[128 * 511 + 255 + 255], 127);
}

TEST(PercentToByte, RoundsHalvesToEvenAndClamps) {
  struct Case { int percent, byte; } cases[] = {
      {0, 0}, {1, 3}, {10, 26}, {30, 76}, {50, 128}, {70, 178}, {90, 230}, {100, 255},
      {-5, 0}, {117, 255}, {1000000, 255}};
  for (auto c : cases) EXPECT_EQ(PercentToByte(c.percent), c.byte) << c.percent;
  for (int p = 0; p <= 100; ++p) {
    // Integer arithmetic shows a tie exactly, as a remainder of 50. For 30 percent, 7650 / 100 is
    // 76 with 50 left and stays at the even 76; for 50 percent, 127 with 50 left goes up to 128.
    int num = p * 255, q = num / 100, r = num % 100;
    if (r > 50 || (r == 50 && q % 2 == 1)) ++q;
    EXPECT_EQ(PercentToByte(p), q) << p;
  }
}

TEST(Geometry, MidPointsRoundHalvesToEven) {
  struct Case { int x1, y1, x2, y2; TPoint mid; } cases[] = {
      {0, 0, 3, 0, {2, 0}}, {0, 0, 1, 0, {0, 0}}, {0, 0, 4, 4, {2, 2}}, {10, 10, 10, 15, {10, 12}},
      {0, 0, -3, 0, {-2, 0}}};
  // 1.5 goes to 2, 0.5 to 0, 12.5 to 12 and -1.5 to -2.
  for (auto c : cases) EXPECT_EQ(MidPointOf(c.x1, c.y1, c.x2, c.y2), c.mid) << c.x2 << "," << c.y2;
  EXPECT_DOUBLE_EQ(PointDistance(0, 0, 3, 4), 5.0);
  EXPECT_DOUBLE_EQ(PointAngle(0, 0, 0, 5), M_PI / 2);  // down the screen
  EXPECT_DOUBLE_EQ(CosLength(2, 0), 2.0);
  EXPECT_NEAR(SinLength(2, M_PI / 2), 2.0, 1e-12);
  EXPECT_EQ(MaxOf(-3, 2), 2);
  EXPECT_EQ(MinOf(-3, 2), -3);
}

TEST(Geometry, InclusiveRectangles) {
  // The middle is -2.5 and gives -3, whereas rounding halves to even, as MidPointOf does, would
  // give -2.
  EXPECT_EQ(RectCenter({-5, 0, 0, 0}), (TPoint{-3, 0}));
  // The size stays at 4 x 4. An even size has no middle pixel, so the rectangle lies one pixel
  // further to the left and top of the point.
  EXPECT_EQ(CenterRectAt(10, 10, {0, 0, 3, 3}), (TRect{8, 8, 11, 11}));
  EXPECT_EQ(NormalizeRect({5, 6, 1, 2}), (TRect{1, 2, 5, 6}));
  EXPECT_EQ(RectWidthIncl({5, 0, 1, 0}), 5);
  EXPECT_EQ(RectHeightIncl({0, 2, 0, 2}), 1);
  EXPECT_TRUE(IsNoRect(NoRect));
  EXPECT_FALSE(IsNoRect({-1, -1, -1, 0}));

  struct In { int x, y; bool inside; } points[] = {
      {0, 0, true}, {4, 4, true}, {4, 0, true}, {5, 0, false}, {0, 5, false}, {-1, 2, false}};
  for (auto p : points) EXPECT_EQ(PointInRect(p.x, p.y, {0, 0, 4, 4}), p.inside) << p.x << "," << p.y;
  EXPECT_FALSE(PointInRect(2, 2, {4, 4, 0, 0}));  // not normalised first

  struct Cut { TRect a, b, out; } cuts[] = {
      {{0, 0, 4, 4}, {4, 4, 9, 9}, {4, 4, 4, 4}},
      {{0, 0, 4, 4}, {5, 5, 9, 9}, NoRect},
      {{4, 4, 0, 0}, {2, 9, 9, 2}, {2, 2, 4, 4}},
      {{0, 0, 10, 10}, {3, 4, 5, 6}, {3, 4, 5, 6}},
  };
  // Edges belong to both rectangles, so sharing a corner leaves one pixel and a gap of one leaves
  // NoRect. Unlike PointInRect, this puts reversed corners in order first: {4, 4, 0, 0} counts as
  // 0 to 4.
  for (auto c : cuts) EXPECT_EQ(IntersectRectIncl(c.a, c.b), c.out);
}

TEST(Pixels, ColoursAreBgrOnTheScanline) {
  TBitmap b(3, 2);
  SetPixelSafe(1, 1, b, MakeColor(0x11, 0x22, 0x33));
  // Pixels take 3 bytes, so x = 1 starts at byte 3. Memory runs blue, green, red, the reverse of
  // TColor, whose low byte is red.
  const uint8_t* p = b.ScanLine(1) + 3;
  EXPECT_EQ(p[0], 0x33);  // blue first
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x11);
  EXPECT_EQ(GetPixelSafe(1, 1, b), 0x332211u);
  EXPECT_EQ(GetPixelFast(1, 1, b), 0x332211u);
  uint8_t r, g, bl;
  SplitColor(0x332211, r, g, bl);
  EXPECT_EQ(r, 0x11);
  EXPECT_EQ(g, 0x22);
  EXPECT_EQ(bl, 0x33);
}

TEST(Pixels, OutsidePointsReadZeroAndWriteNothing) {
  TBitmap b = MakeBitmap(2, 2, [](int, int) { return 0xFFFFFFu; });
  struct P { int x, y; } outside[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {-100000, 100000}};
  for (auto p : outside) {
    EXPECT_EQ(GetPixelSafe(p.x, p.y, b), 0u);
    SetPixelSafe(p.x, p.y, b, 0x123456);
  }
  // Reading everything back shows that no outside write landed on a pixel of the bitmap.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(GetPixelSafe(x, y, b), 0xFFFFFFu);
}

TEST(Pixels, FillSetsEveryPixel) {
  for (TColor c : {0x000000u, 0xFFFFFFu, 0x808080u, 0x0000FFu, 0x123456u}) {
    TBitmap b(5, 3);
    FillBitmap(b, c);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(GetPixelSafe(x, y, b), c);
  }
  auto b = CreateBitmap24(7, 4);
  EXPECT_EQ(b->Width(), 7);
  EXPECT_EQ(b->Height(), 4);
  // 7 pixels of 3 bytes make 21, so rows are not padded to a multiple of 4 as they are in a BMP
  // file.
  EXPECT_EQ(b->RowBytes(), 21u);
  EXPECT_EQ(CreateBitmap24(-3, 2)->Width(), 0);
}

TEST(Pixels, ColourKeyMaskIsWhiteOnlyOnTheExactKey) {
  TBitmap src = MakeBitmap(3, 1, [](int x, int) { return x == 0 ? 0xFF00FFu : x == 1 ? 0xFE00FFu : 0xFF00FFu; });
  TBitmap mask(1, 1);
  // The grey is neither white nor black, so leftover mask content would show. The 1 x 1 mask must
  // also take on the source's size.
  FillBitmap(mask, 0x777777);
  MakeColorKeyMask(0xFF00FF, src, mask);
  ASSERT_EQ(mask.Width(), 3);
  ASSERT_EQ(mask.Height(), 1);
  EXPECT_EQ(GetPixelSafe(0, 0, mask), 0xFFFFFFu);
  EXPECT_EQ(GetPixelSafe(1, 0, mask), 0u);
  EXPECT_EQ(GetPixelSafe(2, 0, mask), 0xFFFFFFu);
}

TEST(Tint, MovesEveryChannelTowardTheColour) {
  // c + T[255 - k][C - c] per channel, k = PercentToByte(Rate).
  struct Case { int rate; TColor from, to, expect; } cases[] = {
      {0, 0x102030, 0x0000FF, 0x102030},
      {100, 0x102030, 0x0000FF, 0x0000FF},
      {100, 0xFFFFFF, 0x0000FF, 0x0000FF},
      {50, 0x000000, 0xFFFFFF, 0x808080},    // 0 + T[127][255] = 128
      {30, 0x000000, 0x0000FF, 0x00004C},    // k = 76: T[179][255] = 76
      {30, 0xFF0000, 0x000000, 0xB30000},    // blue 255 + T[179][-255] = 255 - 76
      {10, 0x00C800, 0x000000, 0x00B400},    // 200 + T[229][-200] = 200 - 20
      {117, 0x102030, 0x0000FF, 0x0000FF},   // held to 100
      {-20, 0x102030, 0x0000FF, 0x102030},   // held to 0
  };
  for (auto c : cases) {
    TBitmap b = MakeBitmap(3, 2, [&](int, int) { return c.from; });
    // At rate 100 k is 255, and T[0] passes the whole difference, so the target colour is reached
    // exactly; at rate 0, T[255] is 0 and nothing changes.
    TintBitmap(b, c.to, c.rate, Tables());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        ASSERT_EQ(GetPixelSafe(x, y, b), c.expect) << "rate " << c.rate << std::hex << " from " << c.from;
  }
}

TEST(Stretch, NearestNeighbourOntoTheRectangle) {
  TBitmap src = MakeBitmap(3, 2, [](int x, int y) { return TColor(1 + x + 3 * y); });
  TBitmap dst(5, 3);
  StretchBitmapRect(src, dst, NoRect, Tables());
  // Steps of (3 - 1) / 4 and (2 - 1) / 2 in 14-bit fixed point.
  int expect[3][5] = {{1, 1, 2, 2, 3}, {1, 1, 2, 2, 3}, {4, 4, 5, 5, 6}};
  // Both steps are 0.5 and the source position is cut to a whole pixel: 0, 0.5, 1, 1.5, 2 read
  // columns 0, 0, 1, 1, 2.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixelSafe(x, y, dst), TColor(expect[y][x])) << x << "," << y;
  // A step that does not divide evenly truncates: 1/3 never reaches the last column.
  TBitmap two = MakeBitmap(2, 1, [](int x, int) { return TColor(1 + x); });
  TBitmap four(4, 1);
  StretchBitmapRect(two, four, NoRect, Tables());
  // 1/3 in 14 bits is 5461, and three steps make 16383, one short of the 16384 that would reach
  // source column 1.
  EXPECT_EQ(GetPixelSafe(3, 0, four), 1u);

  TBitmap small(3, 3);
  // Clipping leaves the step alone: the target is 9 wide, so it is 2 / 8. Column 0 lies 2 steps
  // in, at 0.5, and reads source column 0; column 2 lies 4 steps in and reads column 1.
  StretchBitmapRect(src, small, {-2, 1, 6, 1}, Tables());  // reaches past both sides: clipped
  EXPECT_EQ(GetPixelSafe(0, 1, small), 1u);  // target -2..6 over source 0..2 in steps of 1/4
  EXPECT_EQ(GetPixelSafe(2, 1, small), 2u);
  EXPECT_EQ(GetPixelSafe(0, 0, small), 0u);
}
