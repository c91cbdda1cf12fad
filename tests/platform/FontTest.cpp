#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Font.h"
#include "support/NoFonts.h"

namespace {

// The Japanese font the set-up command installs.
constexpr const char* kGothic = "IPAGothic";

// A small picture filled with one grey, so drawn pixels stand out.
struct Picture {
  int Width, Height;
  std::vector<uint8_t> Bytes;
  Picture(int w, int h, uint8_t fill = 0x40) : Width(w), Height(h), Bytes(static_cast<size_t>(w) * h * 3, fill) {}
  platform::PixelBuffer24 Buffer() { return {Bytes.data(), Width, Height, Width * 3}; }
  platform::ClipBox All() const { return {0, 0, Width, Height}; }
  const uint8_t* At(int x, int y) const { return &Bytes[(static_cast<size_t>(y) * Width + x) * 3]; }
  bool Inked(int x, int y) const { return At(x, y)[0] != 0x40 || At(x, y)[1] != 0x40 || At(x, y)[2] != 0x40; }
  int InkCount() const {
    int n = 0;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) n += Inked(x, y);
    return n;
  }
};

TEST(Font, GameTextsMeasureAsWholePixelAdvancesOfTheCellHeight) {
  struct Case {
    int height;
    const char* text;
    int width;
  };
  const Case cases[] = {
      {8, "はじめから", 35},  {8, "終了", 14},         {8, " クリア！", 32},
      {9, "ステージ選択", 48}, {9, "ハイスコアを見る", 64}, {16, "はじめから", 75},
      {16, "ステージ選択", 90}, {16, " クリア！", 68},   {16, "Tahoma 1234", 88},
  };
  for (const Case& c : cases) {
    platform::TextExtent e = platform::MeasureText(kGothic, c.height, c.text);
    EXPECT_EQ(e.Width, c.width) << c.text << " at " << c.height;
    EXPECT_EQ(e.Height, c.height) << c.text;
  }
}

TEST(Font, WidthIsTheSumOfTheCharactersWithoutKerning) {
  for (const char* family : {"IPAPGothic", "DejaVu Sans", kGothic}) {
    for (const char* pair : {"AV", "To", "Wa", "ぽて"}) {
      std::string s = pair;
      size_t split = static_cast<unsigned char>(s[0]) < 0x80 ? 1 : 3;
      int sum = platform::MeasureText(family, 16, s.substr(0, split)).Width +
                platform::MeasureText(family, 16, s.substr(split)).Width;
      EXPECT_EQ(platform::MeasureText(family, 16, s).Width, sum) << family << " " << pair;
    }
  }
}

TEST(Font, FontWidthTestSampleRunsWideInTheInstalledGothic) {
  // The game's width test: the sample at cell height 8, wide above 139 pixels.
  const char* sample = " ＡＢＣ あいうえおかき　く_ＹＹ1234567890";
  EXPECT_EQ(platform::MeasureText(kGothic, 8, sample).Width, 150);
  EXPECT_EQ(platform::MeasureText("IPAゴシック", 8, sample).Width, 150);
  EXPECT_EQ(platform::MeasureText("IPAPGothic", 8, sample).Width, 128);
}

TEST(Font, LocalizedAndUnknownNamesFindAJapaneseFace) {
  EXPECT_EQ(platform::ResolvedFontFamily("IPAゴシック"), kGothic);
  EXPECT_EQ(platform::ResolvedFontFamily("ipagothic"), kGothic);
  EXPECT_EQ(platform::ResolvedFontFamily("IPA明朝"), "IPAMincho");
  // Windows names that are not installed here get the best Japanese face.
  auto families = platform::InstalledFontFamilies();
  for (const char* missing : {"ＭＳ ゴシック", "Tahoma", "No Such Font 12", ""}) {
    std::string got = platform::ResolvedFontFamily(missing);
    auto it = std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.Name == got; });
    ASSERT_NE(it, families.end()) << missing << " -> " << got;
    EXPECT_TRUE(it->Japanese) << missing << " -> " << got;
    EXPECT_GT(platform::MeasureText(missing, 16, "あ").Width, 0) << missing;
  }
  EXPECT_EQ(platform::DefaultFontFamily(), platform::ResolvedFontFamily(""));
  EXPECT_FALSE(platform::DefaultFontFamily().empty());
}

TEST(Font, JapaneseMissingFromTheFaceIsDrawnFromAnotherFace) {
  // DejaVu Sans has no kana: they come from the Japanese face, not as boxes.
  ASSERT_EQ(platform::ResolvedFontFamily("DejaVu Sans"), "DejaVu Sans");
  EXPECT_EQ(platform::MeasureText("DejaVu Sans", 16, "あ").Width, platform::MeasureText(kGothic, 16, "あ").Width);
  Picture a(20, 16), b(20, 16);
  platform::DrawText(a.Buffer(), a.All(), 0, 0, {255, 255, 255}, "DejaVu Sans", 16, "あ");
  platform::DrawText(b.Buffer(), b.All(), 0, 0, {255, 255, 255}, "DejaVu Sans", 16, "い");
  EXPECT_GT(a.InkCount(), 10);
  EXPECT_NE(a.Bytes, b.Bytes);
}

TEST(Font, GlyphPixelsTakeTheColourExactlyAndOthersStayUntouched) {
  Picture p(40, 16);
  platform::DrawText(p.Buffer(), p.All(), 1, 0, {0x12, 0x34, 0x56}, kGothic, 16, "終了");
  int inked = 0;
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) {
      const uint8_t* px = p.At(x, y);
      bool untouched = px[0] == 0x40 && px[1] == 0x40 && px[2] == 0x40;
      bool colour = px[0] == 0x56 && px[1] == 0x34 && px[2] == 0x12;  // blue, green, red
      EXPECT_TRUE(untouched || colour) << x << "," << y;
      inked += colour;
    }
  EXPECT_GT(inked, 20);
  EXPECT_FALSE(p.Inked(0, 8));  // left of the text's start
}

TEST(Font, TextSitsInItsCellBelowTheGivenTop) {
  for (int height : {8, 9, 16, 32}) {
    int ascent = platform::FontAscent(kGothic, height);
    EXPECT_GT(ascent, height / 2) << height;
    EXPECT_LT(ascent, height) << height;
    // Letters that reach up and hang down, and Japanese, stay inside the cell.
    Picture p(height * 6, height * 3);
    platform::DrawText(p.Buffer(), p.All(), 0, height, {255, 255, 255}, kGothic, height, "Hgj|あ」");
    int top = p.Height, bottom = -1;
    for (int y = 0; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x)
        if (p.Inked(x, y)) {
          top = std::min(top, y);
          bottom = y;
        }
    EXPECT_GE(top, height) << height;
    EXPECT_LT(bottom, 2 * height) << height;
    EXPECT_GE(bottom, height + ascent) << height;  // "g" and "j" hang below the baseline
    // Moving the top moves the picture by as much.
    Picture q(height * 6, height * 3);
    platform::DrawText(q.Buffer(), q.All(), 0, height + 3, {255, 255, 255}, kGothic, height, "Hgj|あ」");
    for (int y = 0; y + 3 < q.Height; ++y)
      for (int x = 0; x < q.Width; ++x) EXPECT_EQ(q.Inked(x, y + 3), p.Inked(x, y)) << height;
  }
}

TEST(Font, ClipExcludesItsRightAndBottomEdge) {
  Picture whole(40, 20);
  platform::DrawText(whole.Buffer(), whole.All(), 2, 2, {255, 255, 255}, kGothic, 16, "■■");
  struct Case {
    platform::ClipBox clip;
  };
  const platform::ClipBox clips[] = {{4, 4, 9, 12}, {0, 0, 40, 20}, {-5, -5, 3, 3}, {30, 0, 100, 100},
                                     {10, 10, 10, 15}, {12, 12, 5, 5}};
  for (const auto& clip : clips) {
    Picture p(40, 20);
    platform::DrawText(p.Buffer(), clip, 2, 2, {255, 255, 255}, kGothic, 16, "■■");
    for (int y = 0; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x) {
        bool inside = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
        EXPECT_EQ(p.Inked(x, y), inside && whole.Inked(x, y))
            << "clip " << clip.Left << "," << clip.Top << "," << clip.Right << "," << clip.Bottom << " at " << x
            << "," << y;
      }
  }
  // The filled square reaches both edges of the first clip, so the edges were tested.
  EXPECT_TRUE(whole.Inked(8, 11));
  EXPECT_TRUE(whole.Inked(9, 12));
}

TEST(Font, TextCrossingThePictureEdgeIsCutThere) {
  Picture whole(100, 60);
  platform::DrawText(whole.Buffer(), whole.All(), 20, 20, {255, 255, 255}, kGothic, 16, "はじめ");
  struct Case {
    int x, y;
  };
  for (Case c : {Case{-7, -5}, Case{-30, 3}, Case{8, -12}, Case{14, 10}, Case{-100000, 0}, Case{0, 2000000000}}) {
    Picture p(20, 15);
    platform::DrawText(p.Buffer(), p.All(), c.x, c.y, {255, 255, 255}, kGothic, 16, "はじめ");
    for (int y = 0; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x) {
        int wx = x - c.x + 20, wy = y - c.y + 20;
        bool expect = wx >= 0 && wy >= 0 && wx < whole.Width && wy < whole.Height && whole.Inked(wx, wy);
        EXPECT_EQ(p.Inked(x, y), expect) << c.x << "," << c.y << " at " << x << "," << y;
      }
  }
}

TEST(Font, InvalidUtf8DrawsNothingAndMeasuresNothing) {
  int a = platform::MeasureText(kGothic, 16, "a").Width;
  int b = platform::MeasureText(kGothic, 16, "b").Width;
  const char* bad[] = {"a\xff" "b", "a\x80" "b", "a\xc0\xaf" "b", "a\xe3\x81" "b", "a\xed\xa0\x80" "b",
                       "a\xf4\x90\x80\x80" "b", "a\xe3" "b"};
  for (const char* s : bad) EXPECT_EQ(platform::MeasureText(kGothic, 16, s).Width, a + b) << s;
  EXPECT_EQ(platform::MeasureText(kGothic, 16, "\xe3\x81").Width, 0);
  Picture p(30, 16);
  platform::DrawText(p.Buffer(), p.All(), 0, 0, {255, 255, 255}, kGothic, 16, "\xff\xfe\x80\xe3\x81");
  EXPECT_EQ(p.InkCount(), 0);
}

TEST(Font, HeightBelowOneGivesNothing) {
  for (int height : {0, -16}) {
    platform::TextExtent e = platform::MeasureText(kGothic, height, "はじめから");
    EXPECT_EQ(e.Width, 0);
    EXPECT_EQ(e.Height, 0);
    Picture p(30, 16);
    platform::DrawText(p.Buffer(), p.All(), 0, 0, {255, 255, 255}, kGothic, height, "はじめから");
    EXPECT_EQ(p.InkCount(), 0);
  }
  EXPECT_EQ(platform::MeasureText(kGothic, 11, "").Width, 0);
  EXPECT_EQ(platform::MeasureText(kGothic, 11, "").Height, 11);
}

TEST(Font, DrawingTwiceGivesTheSamePicture) {
  // The second draw comes from the caches.
  Picture a(80, 20), b(80, 20);
  platform::DrawText(a.Buffer(), a.All(), 3, 2, {255, 0, 0}, kGothic, 16, "ハイスコア");
  platform::DrawText(b.Buffer(), b.All(), 3, 2, {255, 0, 0}, kGothic, 16, "ハイスコア");
  EXPECT_EQ(a.Bytes, b.Bytes);
  EXPECT_GT(a.InkCount(), 30);
}

TEST(Font, DroppedCachesDrawAndMeasureTheSameTextsAgain) {
  // A named family, one replaced by the closest installed one, the default.
  struct Case {
    const char* family;
    int height;
  };
  const Case cases[] = {{kGothic, 16}, {kGothic, 9}, {"No Such Family Anywhere", 16}, {"", 24}};
  const char* text = "ハイスコア 1234 Hgj";
  for (const Case& c : cases) {
    Picture before(160, 40), after(160, 40);
    platform::DrawText(before.Buffer(), before.All(), 2, 4, {255, 255, 0}, c.family, c.height, text);
    const platform::TextExtent extent = platform::MeasureText(c.family, c.height, text);
    const std::string resolved = platform::ResolvedFontFamily(c.family);
    platform::DropFontCaches();
    EXPECT_EQ(platform::MeasureText(c.family, c.height, text).Width, extent.Width) << c.family << " " << c.height;
    platform::DropFontCaches();
    platform::DrawText(after.Buffer(), after.All(), 2, 4, {255, 255, 0}, c.family, c.height, text);
    EXPECT_EQ(after.Bytes, before.Bytes) << c.family << " " << c.height;
    EXPECT_GT(after.InkCount(), 30) << c.family << " " << c.height;
    platform::DropFontCaches();
    EXPECT_EQ(platform::ResolvedFontFamily(c.family), resolved) << c.family;
  }
}

// Calls made from two threads at once (the fonts chosen ahead while the
// window opens, the game's own texts) measure and draw as calls one after
// the other: each finds the families, faces and glyphs whole.
TEST(Font, CallsFromTwoThreadsAtOnceGiveWhatCallsOneAfterTheOtherGive) {
  const char* families[] = {kGothic, "", "No Such Family Anywhere", "IPAMincho"};
  const char* texts[] = {"ハイスコア 1234", "ぽてりと月のかけら", "Hgj ABC あいう", "ステージ選択"};
  auto measures = [&] {
    std::vector<int> widths;
    for (int height = 8; height < 20; ++height)
      for (const char* family : families)
        for (const char* text : texts) widths.push_back(platform::MeasureText(family, height, text).Width);
    return widths;
  };
  platform::DropFontCaches();
  const std::vector<int> alone = measures();
  for (int round = 0; round < 20; ++round) {
    platform::DropFontCaches();
    std::vector<int> other;
    std::thread ahead([&] {
      platform::FontWorkAhead held;
      other = measures();
      EXPECT_FALSE(platform::InstalledFontFamilies(false).empty());
    });
    const std::vector<int> here = measures();
    Picture picture(160, 40);
    platform::DrawText(picture.Buffer(), picture.All(), 2, 4, {255, 255, 0}, kGothic, 16, texts[0]);
    ahead.join();
    ASSERT_EQ(here, alone) << "round " << round;
    ASSERT_EQ(other, alone) << "round " << round;
    EXPECT_GT(picture.InkCount(), 30);
  }
}

TEST(Font, InstalledFamiliesListJapaneseFontsUnderEveryName) {
  auto families = platform::InstalledFontFamilies();
  auto find = [&](const std::string& name) {
    return std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.Name == name; });
  };
  for (const char* name : {"IPAGothic", "IPAゴシック", "IPAMincho", "IPA明朝"}) {
    auto it = find(name);
    ASSERT_NE(it, families.end()) << name;
    EXPECT_TRUE(it->Japanese) << name;
    EXPECT_FALSE(it->Symbol) << name;
    EXPECT_TRUE(it->FixedPitch) << name;
  }
  auto p = find("IPAPGothic");
  ASSERT_NE(p, families.end());
  EXPECT_FALSE(p->FixedPitch);
  for (const auto& f : families) EXPECT_EQ(std::count_if(families.begin(), families.end(), [&](const auto& g) {
                                             return g.Name == f.Name;
                                           }), 1) << f.Name;
}

// Where no font is installed the texts draw nothing and measure 0 wide at
// their cell height, the ascent is 0, no family resolves and the list is
// empty, whatever the family, the height and the text.
void TextsWithoutAFace(const char* First) {
  platform::TextExtent first = platform::MeasureText(First, 16, "ぽてり");
  EXPECT_EQ(first.Width, 0);
  EXPECT_EQ(first.Height, 16);
  for (const char* family : {kGothic, "", "Tahoma", "IPAゴシック", "No Such Font 12"}) {
    for (int height : {1, 8, 16, 44, 100000}) {
      SCOPED_TRACE(std::string(family) + " at " + std::to_string(height));
      EXPECT_EQ(platform::FontAscent(family, height), 0);
      for (const char* text : {"はじめから", "Tahoma 1234", "", "\xff\xe3\x81", "\xf0\x9f\x8d\xa1"}) {
        platform::TextExtent e = platform::MeasureText(family, height, text);
        EXPECT_EQ(e.Width, 0) << text;
        EXPECT_EQ(e.Height, height) << text;
        Picture p(40, 20);
        for (int y : {0, 5, -height}) {
          platform::DrawText(p.Buffer(), p.All(), 2, y, {255, 255, 255}, family, height, text);
          platform::DrawText(p.Buffer(), {5, 5, 20, 15}, -3, y, {255, 0, 0}, family, height, text);
        }
        EXPECT_EQ(p.InkCount(), 0) << text;
      }
    }
    for (int height : {0, -16}) {
      EXPECT_EQ(platform::MeasureText(family, height, "あ").Height, 0);
      EXPECT_EQ(platform::FontAscent(family, height), 0);
    }
    EXPECT_EQ(platform::ResolvedFontFamily(family), "");
    EXPECT_FALSE(platform::IsSymbolFontFamily(family));
  }
  EXPECT_EQ(platform::DefaultFontFamily(), "");
  EXPECT_TRUE(platform::InstalledFontFamilies().empty());
  EXPECT_TRUE(platform::InstalledFontFamilies(false).empty());
}

// ... and the first text says once which font was not found.
TEST(FontWithNoFontInstalled, TextsDrawNothingMeasureZeroWideAndTheFirstSaysSoOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* first;  // the family of the first text
    const char* named;  // the font the line names
  };
  for (Case c : {Case{kGothic, kGothic}, Case{"", "sans-serif"}, Case{"No Such Font 12", "No Such Font 12"}}) {
    SCOPED_TRACE(c.first);
    EXPECT_EXIT(nofonts::Run([&] { TextsWithoutAFace(c.first); }), ::testing::ExitedWithCode(0),
                nofonts::Stderr(std::string("No font found for \"") + c.named +
                                "\" (the system lists no fonts): the game runs without its texts.\n"));
  }
}

// A bitmap font of one character, "A", 8 pixels wide: enough for the system
// to list it.
constexpr const char* kOneLetterFont =
    "STARTFONT 2.1\nFONT -gelto-test-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
    "FONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES 5\nFAMILY_NAME \"Gelto Test\"\nFONT_ASCENT 7\nFONT_DESCENT 1\n"
    "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
    "SWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n";

// The only font the system lists is damaged after the list was read: its
// texts draw nothing as well.
void AFontFileThatNoLongerOpens() {
  const std::string file = (nofonts::FontFolder() / "gelto_test.bdf").string();
  std::ofstream(file, std::ios::binary) << kOneLetterFont;
  auto families = platform::InstalledFontFamilies(false);
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].Name, "Gelto Test");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "STARTFONT damaged";
  for (const char* family : {"Gelto Test", "", kGothic}) {
    platform::TextExtent e = platform::MeasureText(family, 8, "AAA");
    EXPECT_EQ(e.Width, 0) << family;
    EXPECT_EQ(e.Height, 8) << family;
    EXPECT_EQ(platform::FontAscent(family, 8), 0) << family;
    Picture p(30, 10);
    platform::DrawText(p.Buffer(), p.All(), 0, 0, {255, 255, 255}, family, 8, "AAA");
    EXPECT_EQ(p.InkCount(), 0) << family;
  }
}

// Work done ahead on another thread says nothing itself: its line is said
// once, by the first call made without it, as that call would have said it.
void WorkAheadThenTheSameWorkHere() {
  std::thread([] {
    platform::FontWorkAhead held;
    EXPECT_EQ(platform::MeasureText(kGothic, 8, "あ").Width, 0);
    EXPECT_TRUE(platform::InstalledFontFamilies(false).empty());
  }).join();
  std::fputs("ahead done\n", stderr);
  EXPECT_EQ(platform::MeasureText(kGothic, 8, "あ").Width, 0);
  EXPECT_EQ(platform::MeasureText("No Such Font 12", 8, "あ").Width, 0);
}

TEST(FontWithNoFontInstalled, WorkDoneAheadHoldsItsLineForTheFirstCallMadeWithoutIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(nofonts::Run(WorkAheadThenTheSameWorkHere), ::testing::ExitedWithCode(0),
              nofonts::Stderr(std::string("ahead done\nNo font found for \"") + kGothic +
                              "\" (the system lists no fonts): the game runs without its texts.\n"));
}

// The line names the file and what FreeType says of it.
TEST(FontWithNoFontInstalled, AListedFontFileThatDoesNotOpenDrawsNothingAndTheLineSaysSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(nofonts::RunWithFontFolder(AFontFileThatNoLongerOpens), ::testing::ExitedWithCode(0),
              nofonts::StderrNamingFontFolder("No font found for \"Gelto Test\" (no listed font file opens; the "
                                              "first, @FONTS@/gelto_test.bdf: unknown file format): the game runs "
                                              "without its texts.\n"));
}

}  // namespace

namespace {
// The installed fonts the cases copy.
const std::string kLatinFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kGothicFile = "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf";

// What the system's font folder holds: copies of installed fonts, bitmap
// fonts written here, and, where Damaged names one of the copies, that copy
// damaged after the system listed it (as a file that cannot be read in whole
// for lack of memory is to FreeType).
struct FontFolderHolds {
  std::vector<std::string> Copies;
  std::vector<std::string> BitmapFonts;
  std::string Damaged;
};

// The only fonts the system lists: texts in every family and at every height
// are drawn, with boxes for what the faces lack.
void TextsInOnlyTheseFonts(const FontFolderHolds& holds) {
  for (const std::string& file : holds.Copies)
    std::filesystem::copy_file(file, nofonts::FontFolder() / std::filesystem::path(file).filename());
  for (size_t i = 0; i < holds.BitmapFonts.size(); ++i)
    std::ofstream(nofonts::FontFolder() / ("gelto_" + std::to_string(i) + ".bdf"), std::ios::binary)
        << holds.BitmapFonts[i];
  if (!holds.Damaged.empty()) {
    ASSERT_FALSE(platform::InstalledFontFamilies(false).empty());
    std::ofstream(nofonts::FontFolder() / std::filesystem::path(holds.Damaged).filename(),
                  std::ios::binary | std::ios::trunc)
        << "damaged";
  }
  for (const char* family : {kGothic, "", "Tahoma"})
    for (int height : {8, 12, 16}) {
      EXPECT_GT(platform::MeasureText(family, height, "ぽてり月").Width, 0) << family << " " << height;
      Picture p(80, 20);
      platform::DrawText(p.Buffer(), p.All(), 0, 0, {255, 255, 255}, family, height, "ぽてり月");
      EXPECT_GT(p.InkCount(), 0) << family << " " << height;
    }
}
}  // namespace

// Where the fonts found lack the characters of the game's texts, kanji
// included, the first font found says once which face it is and that the
// texts show as boxes; where the face that has them did not open, the line
// names that face and why, not the one that drew boxes in its place; where
// another face fills them in, nothing is said.
TEST(FontWithOnlyLatinFonts, TheFirstFontSaysOnceThatItLacksTheTextsCharacters) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!std::filesystem::exists(kLatinFile)) GTEST_SKIP() << kLatinFile << " is not installed (fonts-dejavu-core)";
  const bool gothic = std::filesystem::exists(kGothicFile);
  struct Case {
    const char* what;
    FontFolderHolds holds;
    std::string line;  // "@FONTS@" for the font folder
  } cases[] = {
      {"a Latin font", {{kLatinFile}, {}, ""},
       "The font \"DejaVu Sans\" found for \"IPAGothic\" has no Japanese characters: the game's texts show as "
       "boxes.\n"},
      {"a font of one kana", {{}, {nofonts::BitmapFont("Gelto Kana", {{U'A', U'A'}, {U'ぽ', U'ぽ'}})}, ""},
       "The font \"Gelto Kana\" found for \"IPAGothic\" lacks characters of the game's texts (て, り, 月, 番, "
       "外, 編, 来, 襲, 選, 択, 終, 了, ！): they show as boxes.\n"},
      // fontconfig lists it as 20-7e 3000-30ff: every kana, no kanji.
      {"a font of ASCII and kana without kanji",
       {{}, {nofonts::BitmapFont("Gelto Kana Only", {{0x20, 0x7E}, {0x3000, 0x30FF}})}, ""},
       "The font \"Gelto Kana Only\" found for \"IPAGothic\" lacks characters of the game's texts (月, 番, 外, "
       "編, 来, 襲, 選, 択, 終, 了, ！): they show as boxes.\n"},
      {"a Japanese font that does not open beside a Latin one", {{kLatinFile, kGothicFile}, {}, kGothicFile},
       "The font \"IPAGothic\" found for \"IPAGothic\" did not open (@FONTS@/fonts-japanese-gothic.ttf: "
       "unknown file format): the game's texts show as boxes.\n"},
      {"a Latin font and a Japanese one", {{kLatinFile, kGothicFile}, {}, ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool needsGothic =
        std::find(c.holds.Copies.begin(), c.holds.Copies.end(), kGothicFile) != c.holds.Copies.end();
    if (needsGothic && !gothic) continue;
    EXPECT_EXIT(nofonts::RunWithFontFolder([&] { TextsInOnlyTheseFonts(c.holds); }), ::testing::ExitedWithCode(0),
                nofonts::StderrNamingFontFolder(c.line));
  }
}
