/*
 * Tests for reading and writing bitmaps and JPEGs, in memory and through files. Helpers from the
 * test header build a file byte by byte or with libjpeg, a test may then damage it, and the
 * decoder must return either a picture or null. Bitmap pixels are compared exactly, mostly against
 * a pattern that depends on the position, while JPEG samples get a tolerance because the format is
 * lossy. An optional flag tells a picture that is too large from a damaged one. The random tests
 * start from fixed seeds, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "sprites/ImageFiles.h"
#include "tests/sprites/PixelsTestFiles.h"

namespace {
// Red follows the column, green the row and blue their sum, so swapped channels, mirrored columns
// or flipped rows give a different colour. Pixel (2, 1) is (21, 22, 6).
TColor Pattern(int x, int y) { return MakeColor(uint8_t(10 * x + 1), uint8_t(20 * y + 2), uint8_t(x + y + 3)); }

// A failed ASSERT leaves only this helper, and the calling test runs on. The null check has to
// stay first because the lines after it dereference the bitmap.
void ExpectPattern(const TBitmap* b, int w, int h) {
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Width(), w);
  ASSERT_EQ(b->Height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(GetPixelSafe(x, y, *b), Pattern(x, y)) << x << "," << y;
}
}  // namespace

TEST(BmpReader, TwentyFourBitsBothRowOrders) {
  for (bool topDown : {false, true})
    for (int w : {1, 3, 4, 5}) {  // row padding of 1, 3, 0 and 1 bytes... and none
      // The row order is carried by the sign of the height: a top-down picture of 3 rows is stored
      // with height -3.
      auto data = MakeBmp(w, 3, 24, topDown, Pattern);
      auto b = DecodeBmp(data);
      // ExpectPattern reports only the pixel, so the trace adds which width and row order failed.
      SCOPED_TRACE(testing::Message() << "width " << w << (topDown ? " top-down" : " bottom-up"));
      ExpectPattern(b.get(), w, 3);
    }
}

TEST(BmpReader, ThirtyTwoBits) {
  // MakeBmp leaves the fourth byte of each 32-bit pixel at 0, and it must not show up in the
  // colour.
  auto b = DecodeBmp(MakeBmp(3, 2, 32, false, Pattern));
  ExpectPattern(b.get(), 3, 2);
}

TEST(BmpReader, PalettedPictures) {
  std::vector<TColor> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
  for (int bits : {1, 4, 8})
    for (bool topDown : {false, true}) {
      // One bit can only index entries 0 and 1, so that file gets a table of two colours.
      int colours = bits == 1 ? 2 : 5;
      std::vector<TColor> pal(palette.begin(), palette.begin() + colours);
      // With five colours each row starts two entries further on: row 1 at entry 2, row 2 at entry
      // 4. Nine pixels also leave a partly used byte at 1 and 4 bits: the ninth index is alone in
      // byte 2 or byte 5.
      auto index = [&](int x, int y) { return uint32_t((x + 2 * y) % colours); };
      auto b = DecodeBmp(MakeBmp(9, 3, bits, topDown, index, pal));
      SCOPED_TRACE(testing::Message() << bits << " bits" << (topDown ? " top-down" : " bottom-up"));
      ASSERT_NE(b, nullptr);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(GetPixelSafe(x, y, *b), pal[index(x, y)]) << x << "," << y;
    }
}

TEST(BmpReader, IndexPastTheColourTableIsBlack) {
  // The table has one entry, while the two pixels hold indices 0 and 200. The second must read as
  // black instead of reaching beyond the table.
  auto b = DecodeBmp(MakeBmp(2, 1, 8, false, [](int x, int) { return uint32_t(x * 200); }, {0x00FF00}));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetPixelSafe(0, 0, *b), 0x00FF00u);
  EXPECT_EQ(GetPixelSafe(1, 0, *b), 0u);
}

TEST(BmpReader, SixteenBitsAndBitFields) {
  // 5-5-5 without bit fields: full red, half green (15 of 31), no blue.
  auto data = MakeBmp(1, 1, 24, false, [](int, int) { return 0u; });
  // One pixel pads to a 4-byte row at 16 bits as it does at 24, so the file keeps its 58 bytes and
  // only the bit count and the pixel value really change.
  data.resize(54 + 4);
  Put32(data, 2, 58);
  Put16(data, 28, 16);
  Put16(data, 54, (31 << 10) | (15 << 5));
  auto b = DecodeBmp(data);
  ASSERT_NE(b, nullptr);
  // Five-bit channels are widened to eight bits: 31 becomes 255, and 15 becomes 123 because 15 x
  // 255 / 31 is 123.4.
  EXPECT_EQ(GetPixelSafe(0, 0, *b), MakeColor(255, 123, 0));

  // 5-6-5 with bit fields after the header.
  std::vector<uint8_t> bf(54 + 12 + 4, 0);
  bf[0] = 'B', bf[1] = 'M';
  Put32(bf, 2, uint32_t(bf.size()));
  // The pixels start at 66: 14 bytes of file header, 40 of info header and 12 for the three masks.
  Put32(bf, 10, 66);
  Put32(bf, 14, 40);
  Put32(bf, 18, 1);
  Put32(bf, 22, 1);
  Put16(bf, 26, 1);
  Put16(bf, 28, 16);
  // Compression 3 means bit fields: the red, green and blue masks follow the info header, from
  // offset 54.
  Put32(bf, 30, 3);
  Put32(bf, 54, 0xF800);
  Put32(bf, 58, 0x07E0);
  Put32(bf, 62, 0x001F);
  // The pixel is 0x07FF: no red, and green and blue with every bit of their masks set, which must
  // widen to 255 although green has six bits and blue five.
  Put16(bf, 66, (0 << 11) | (63 << 5) | 31);
  b = DecodeBmp(bf);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetPixelSafe(0, 0, *b), MakeColor(0, 255, 255));
}

TEST(BmpReader, DamagedFilesAreRefused) {
  const auto good = MakeBmp(4, 4, 24, false, Pattern);
  // Each case changes its own copy of the good file, so a refusal comes from that case's damage
  // alone.
  auto with = [&](auto change) {
    auto d = good;
    change(d);
    return d;
  };
  // Offsets in the file: 10 pixel offset, 14 header size, 18 width, 22 height, 28 bit count, 30
  // compression, 46 palette size. Some values aim at arithmetic: height 0x80000000 has no positive
  // 32-bit counterpart, and pixel offset 0xFFFFFFF0 plus the 48 pixel bytes would wrap to 32 in 32
  // bits. A palette of 256 entries is legal for 8 bits but needs 1024 bytes, and the whole file
  // has 102.
  struct Case { const char* what; std::vector<uint8_t> data; } cases[] = {
      {"empty", {}},
      {"file header only", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
      {"truncated info header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"not BM", with([](auto& d) { d[0] = 'X'; })},
      {"zero width", with([](auto& d) { Put32(d, 18, 0); })},
      {"negative width", with([](auto& d) { Put32(d, 18, uint32_t(-4)); })},
      {"zero height", with([](auto& d) { Put32(d, 22, 0); })},
      {"most negative height", with([](auto& d) { Put32(d, 22, 0x80000000u); })},
      {"huge width", with([](auto& d) { Put32(d, 18, 0x7FFFFFFFu); })},
      {"side above the cap", with([](auto& d) { Put32(d, 18, 16385); Put32(d, 22, 1); })},
      {"pixel count above the cap", with([](auto& d) { Put32(d, 18, 16384); Put32(d, 22, 16384); })},
      {"odd bit count", with([](auto& d) { Put16(d, 28, 7); })},
      {"run-length", with([](auto& d) { Put32(d, 30, 1); })},
      {"embedded png", with([](auto& d) { Put32(d, 30, 5); })},
      {"bit fields on 24 bits", with([](auto& d) { Put32(d, 30, 3); })},
      {"unknown header size", with([](auto& d) { Put32(d, 14, 41); })},
      {"pixel offset past the end", with([](auto& d) { Put32(d, 10, 0xFFFFFFF0u); })},
      {"pixel offset inside the header", with([](auto& d) { Put32(d, 10, 20); })},
      {"palette larger than the bits allow", with([](auto& d) { Put16(d, 28, 8); Put32(d, 46, 257); })},
      {"palette past the end", with([](auto& d) { Put16(d, 28, 8); Put32(d, 46, 256); })},
  };
  for (auto& c : cases) EXPECT_EQ(DecodeBmp(c.data), nullptr) << c.what;
}

TEST(BmpReader, CoreHeaderBitmap) {
  // The old 12-byte header with three-byte palette entries.
  std::vector<uint8_t> d(14 + 12 + 2 * 3 + 4, 0);
  d[0] = 'B', d[1] = 'M';
  // The pixels start right after the palette, at 32. In this header width, height, planes and bit
  // count are 16-bit fields at 18, 20, 22 and 24.
  Put32(d, 10, 14 + 12 + 6);
  Put32(d, 14, 12);
  Put16(d, 18, 2);
  Put16(d, 20, 1);
  Put16(d, 22, 1);
  Put16(d, 24, 1);
  d[26] = 0x30, d[27] = 0x20, d[28] = 0x10;  // entry 0: blue, green, red
  d[29] = 0xFF, d[30] = 0xFF, d[31] = 0xFF;
  // The leftmost pixel is the highest bit: 0x40 is 01000000, so pixel 0 reads 0 and pixel 1 reads
  // 1.
  d[32] = 0x40;  // pixels 0 and 1: indices 0 and 1
  auto b = DecodeBmp(d);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetPixelSafe(0, 0, *b), MakeColor(0x10, 0x20, 0x30));
  EXPECT_EQ(GetPixelSafe(1, 0, *b), 0xFFFFFFu);
}

TEST(BmpReader, RandomDamageNeverCrashes) {
  // Flipped bytes anywhere in a small paletted file: the reader either refuses it or reads it.
  const auto good = MakeBmp(5, 3, 8, false, [](int x, int) { return uint32_t(x); }, {1, 2, 3, 4, 5});
  // The generator's state runs on across rounds, while the damage does not pile up: each round
  // starts again from the good file.
  uint32_t seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    auto d = good;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      d[(seed >> 8) % d.size()] = uint8_t(seed >> 20);
    }
    auto b = DecodeBmp(d);
    // Either outcome is accepted, but a bitmap that is returned must have at least one pixel.
    if (b) {
      EXPECT_GE(b->Width(), 1);
      EXPECT_GE(b->Height(), 1);
    }
  }
}

TEST(BmpWriter, RoundTrip) {
  TBitmap b = MakeBitmap(5, 3, Pattern);
  // Five 24-bit pixels take 15 bytes, so writer and reader must agree on one byte of row padding.
  auto back = DecodeBmp(EncodeBmp24(b));
  ExpectPattern(back.get(), 5, 3);

  TempFolder dir;
  ASSERT_TRUE(SaveBmpFile(dir / "round.bmp", b));
  ExpectPattern(LoadImageFile(dir / "round.bmp").get(), 5, 3);
  // A successful save must leave no temporary file beside the picture.
  EXPECT_FALSE(std::filesystem::exists(dir / "round.bmp.tmp"));
  EXPECT_FALSE(SaveBmpFile(dir / "no/such/folder.bmp", b));
}

TEST(JpegReader, DecodesColourAndGrey) {
  auto b = DecodeJpeg(MakeJpeg(16, 8, MakeColor(200, 40, 90)));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 16);
  EXPECT_EQ(b->Height(), 8);
  uint8_t r, g, bl;
  SplitColor(GetPixelSafe(7, 5, *b), r, g, bl);
  // The compression is lossy even at quality 100, so the channels may be off by a few steps.
  EXPECT_NEAR(r, 200, 3);
  EXPECT_NEAR(g, 40, 3);
  EXPECT_NEAR(bl, 90, 3);

  auto grey = DecodeJpeg(MakeJpeg(4, 4, 0x80, true));
  ASSERT_NE(grey, nullptr);
  SplitColor(GetPixelSafe(1, 1, *grey), r, g, bl);
  EXPECT_NEAR(r, 0x80, 2);
  // A grey JPEG has one component, so the three channels must be exactly equal even where the
  // shade is slightly off.
  EXPECT_EQ(r, g);
  EXPECT_EQ(g, bl);
}

TEST(JpegReader, DamagedFilesFailWithoutEndingTheProgram) {
  // libjpeg's standard error handler exits the process, so merely reaching the checks below shows
  // that the decoder handles errors in another way.
  const auto good = MakeJpeg(8, 8, 0x336699);
  struct Case { const char* what; std::vector<uint8_t> data; } cases[] = {
      {"empty", {}},
      {"not a jpeg", {'B', 'M', 0, 0, 0, 0}},
      {"start marker only", {0xFF, 0xD8}},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"garbage after the start marker", {0xFF, 0xD8, 0xFF, 0x12, 0x00, 0x02, 0x55, 0x55}},
  };
  for (auto& c : cases) EXPECT_EQ(DecodeJpeg(c.data), nullptr) << c.what;
}

TEST(JpegReader, RandomDamageNeverCrashesOrLeaks) {
  const auto good = MakeJpeg(16, 16, 0x336699);
  uint32_t seed = 777;
  int loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    auto d = good;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1103515245u + 12345u;
      d[(seed >> 8) % d.size()] = uint8_t(seed >> 20);
    }
    // Every fifth round also shortens the file, possibly to nothing.
    if (round % 5 == 0) d.resize((seed >> 4) % d.size());  // cut short as well
    if (auto b = DecodeJpeg(d)) {
      ++loaded;
      EXPECT_GE(b->Width(), 1);
    }
  }
  // Without this check a decoder that refused every file would pass.
  EXPECT_GT(loaded, 0);  // small damage in the picture data still decodes
}

TEST(JpegReader, ScansPastThirtyTwoPassesOverTheLargestPictureAreADamagedPicture) {
  // Each repeated refinement scan is a dozen bytes and a pass over every block.
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool loads;
  } cases[] = {
      {"2048 x 2048, 500 scans, arithmetic", ManyScanJpeg(2048, 2048, 500), false},
      {"2048 x 2048, 500 scans, Huffman", ManyScanJpeg(2048, 2048, 500, false), false},
      {"2048 x 2048, 33 scans", ManyScanJpeg(2048, 2048, 33), false},
      {"2048 x 2048, 32 scans", ManyScanJpeg(2048, 2048, 32), true},
      {"1024 x 1024, 129 scans", ManyScanJpeg(1024, 1024, 129), false},
      {"1024 x 1024, 128 scans", ManyScanJpeg(1024, 1024, 128), true},
      {"64 x 64, 500 scans", ManyScanJpeg(64, 64, 500), true},
      {"64 x 64, 501 scans", ManyScanJpeg(64, 64, 501), false},
      {"2048 x 2048 colour, libjpeg's progression, arithmetic",
       ManyScanJpeg(2048, 2048, 0, true, JpegScans::Progression, false), true},
      {"2048 x 2048 colour, libjpeg's progression, Huffman",
       ManyScanJpeg(2048, 2048, 0, false, JpegScans::Progression, false), true},
  };
  for (auto& c : cases) {
    // Starts as true so that the check for false proves the decoder wrote the flag.
    bool tooLarge = true;
    auto b = DecodeJpeg(c.data, &tooLarge);
    EXPECT_EQ(b != nullptr, c.loads) << c.what;
    EXPECT_FALSE(tooLarge) << c.what << ": damaged, not too large";
    if (b) {
      EXPECT_NEAR(int(GetPixelSafe(5, 5, *b) & 0xFF), 0x5A, 2) << c.what;
    }
  }

  // The fuzzing seed of this kind is such a file too.
  bool tooLarge = true;
  EXPECT_EQ(LoadImageFile(std::string(GELTO_SOURCE_DIR) + "/tests/fuzz/corpus/jpeg/score_500_scans.jpg", &tooLarge),
            nullptr);
  EXPECT_FALSE(tooLarge);
}

TEST(ImageReaders, PicturesLargerThanTheGameReadsAreRefusedFromTheirHeader) {
  // The bitmaps are headers alone: the size is refused before the pixels are looked for.
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool jpeg, loads, tooLarge;
  } cases[] = {
      {"JPEG claiming 16384 x 4096", JpegClaiming(16384, 4096), true, false, true},
      {"JPEG one column past 2048 x 2048", JpegClaiming(2049, 2048), true, false, true},
      {"JPEG of 2048 x 2048", JpegClaiming(2048, 2048), true, true, false},
      {"JPEG cut short", std::vector<uint8_t>(40, 0xFF), true, false, false},
      {"one-bit bitmap claiming 16384 x 4096", BmpClaiming(16384, 4096, 1, false), false, false, true},
      {"bitmap claiming a side of 16385", BmpClaiming(16385, 1, 24, false), false, false, true},
      {"bitmap claiming 2048 x 2049", BmpClaiming(2048, 2049, 8, false), false, false, true},
      {"bitmap of 2048 x 2048 without its pixels", BmpClaiming(2048, 2048, 8, false), false, false, false},
      {"bitmap of 2048 x 2048", BmpClaiming(2048, 2048, 8), false, true, false},
      {"bitmap of width 0", BmpClaiming(0, 4, 8), false, false, false},
  };
  // The sizes in the table are written around this limit and must move with it.
  ASSERT_EQ(int64_t{2048} * 2048, kMaxImagePixels);
  for (auto& c : cases) {
    // Starts as the opposite of the expected answer, so a decoder that leaves the flag alone
    // fails.
    bool tooLarge = !c.tooLarge;
    auto b = c.jpeg ? DecodeJpeg(c.data, &tooLarge) : DecodeBmp(c.data, &tooLarge);
    EXPECT_EQ(b != nullptr, c.loads) << c.what;
    EXPECT_EQ(tooLarge, c.tooLarge) << c.what;
  }

  // A file larger than any picture file is not read.
  TempFolder dir;
  WriteBytes(dir / "big.bmp", MakeBmp(2, 2, 24, false, Pattern));
  // The picture in front is a good 2 x 2 bitmap, so only the length of the file can cause the
  // refusal.
  std::filesystem::resize_file(dir / "big.bmp", kMaxImageFileBytes + 1);
  WriteBytes(dir / "bad.bmp", {'B', 'M'});
  bool tooLarge = false;
  EXPECT_EQ(LoadImageFile(dir / "big.bmp", &tooLarge), nullptr);
  EXPECT_TRUE(tooLarge);
  // The flag is still true from the call before, so this also checks that a damaged file resets
  // it.
  EXPECT_EQ(LoadImageFile(dir / "bad.bmp", &tooLarge), nullptr);
  EXPECT_FALSE(tooLarge);
}

TEST(LoadImageFile, ChoosesTheDecoderByExtension) {
  TempFolder dir;
  auto bmp = MakeBmp(2, 2, 24, false, Pattern);
  auto jpg = MakeJpeg(4, 4, 0xFFFFFF);
  WriteBytes(dir / "a.bmp", bmp);
  WriteBytes(dir / "b.spb", bmp);
  WriteBytes(dir / "c.BMP", bmp);
  WriteBytes(dir / "d.jpg", jpg);
  WriteBytes(dir / "e.JPG", jpg);
  // The extension alone picks the decoder, and the content is not used to correct it. Both .bmp
  // and .spb mean a bitmap, the case of the extension is ignored, and .jpeg is not accepted in
  // place of .jpg.
  WriteBytes(dir / "f.png", bmp);   // a bitmap under another name: still no decoder
  WriteBytes(dir / "g.jpg", bmp);   // a bitmap called .jpg fails as JPEG
  WriteBytes(dir / "h.bmp", jpg);   // and the other way round
  WriteBytes(dir / "i.jpeg", jpg);
  struct Case { const char* name; bool loads; } cases[] = {
      {"a.bmp", true}, {"b.spb", true}, {"c.BMP", true}, {"d.jpg", true}, {"e.JPG", true},
      {"f.png", false}, {"g.jpg", false}, {"h.bmp", false}, {"i.jpeg", false}, {"missing.bmp", false},
      {"A.BMP", true},  // the file name itself is found without regard to case
  };
  for (auto c : cases) EXPECT_EQ(LoadImageFile(dir / c.name) != nullptr, c.loads) << c.name;
  ExpectPattern(LoadImageFile(dir / "b.spb").get(), 2, 2);
}
