/*
 * Checks how the colour strip is filled from the first pixel row of an image in a folder. The file
 * gra.spb wins over gra.bmp, and an image that is absent, unreadable or too narrow is replaced by
 * random colours.
 */
#include <gtest/gtest.h>

#include "framework/Random.h"
#include "game/ColourStrip.h"
#include "sprites/ImageFiles.h"
#include "sprites/PavikGraphics.h"
#include "tests/game/TempFolder.h"

namespace {
// A strip image of the given width whose pixel (i, 0) is colour i * 3 + 1.
TBitmap StripImage(int width) {
  TBitmap b(width, 2);
  for (int i = 0; i < width; ++i) {
    // The low part stays far below 0x450000, so the OR acts as an addition: pixel 251 holds 754 +
    // 0x450000. The white second row would expose a read of the wrong row.
    SetPixelSafe(i, 0, b, static_cast<TColor>(i * 3 + 1) | 0x450000u);
    SetPixelSafe(i, 1, b, 0xFFFFFFu);
  }
  return b;
}
}  // namespace

TEST(ColourStrip, FirstRowOfTheBitmap) {
  TempFolder dir("strip_bmp");
  ASSERT_TRUE(SaveBmpFile(dir.File("gra.bmp"), StripImage(260)));
  TColourStrip strip{};
  LoadColourStripFrom(dir.Str(), strip);
  EXPECT_EQ(strip[0], 0x450001);
  EXPECT_EQ(strip[251], 251 * 3 + 1 + 0x450000);
}

TEST(ColourStrip, SpbIsPreferredOverBmp) {
  TempFolder dir("strip_spb");
  ASSERT_TRUE(SaveBmpFile(dir.File("gra.bmp"), StripImage(252)));
  TBitmap other(252, 1);
  FillBitmap(other, 0x123456u);
  ASSERT_TRUE(SaveBmpFile(dir.File("gra.spb"), other));
  TColourStrip strip{};
  LoadColourStripFrom(dir.Str(), strip);
  EXPECT_EQ(strip[0], 0x123456);
  EXPECT_EQ(strip[251], 0x123456);
}

TEST(ColourStrip, MissingNarrowOrDamagedImagesGiveRandomColours) {
  struct Case { const char* what; int width; bool damaged; bool present; } cases[] = {
      {"missing", 0, false, false}, {"narrow", 251, false, true}, {"damaged", 0, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir("strip_bad");
    if (c.present && c.damaged) {
      dir.Write("gra.bmp", "BM this is not a bitmap");
    } else if (c.present) {
      ASSERT_TRUE(SaveBmpFile(dir.File("gra.bmp"), StripImage(c.width)));
    }
    // The same seed is set before the load and before the comparison, so the load must draw
    // exactly one number per entry, in order.
    RandSeed = 0;
    TColourStrip strip{};
    LoadColourStripFrom(dir.Str(), strip);
    RandSeed = 0;
    for (int i = 0; i < kColourStripLength; ++i) {
      int want = Random(16000000);
      ASSERT_EQ(strip[static_cast<size_t>(i)], want) << i;
    }
  }
}
