#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteScreen.h"
#include "sprites/SpriteTextLayer.h"
#include "support/NoFonts.h"

namespace {

// The Japanese font the set-up command installs; its half-width letters are
// half a cell wide ("ABCDE" is 40 pixels at height 16, 50 at 22).
const std::string kGothic = "IPAゴシック";
constexpr TColor kRed = 0x0000FF;
constexpr TColor kWhite = 0xFFFFFF;

bool SameBitmap(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::memcmp(a.Bits(), b.Bits(), a.RowBytes() * static_cast<size_t>(a.Height())) == 0;
}

int Ink(const TBitmap& b, TColor background) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += GetPixelFast(x, y, b) != background;
  return n;
}

// What a low-resolution text screen must hold: a white, transparent surface
// with the given lines drawn by the primitives at the given places.
struct Expected {
  TBitmap Image, Mask;
  TCanvasFont Font;
  Expected(int w, int h) : Image(w, h), Mask(w, h) {
    FillBitmap(Image, kWhite);
    FillBitmap(Mask, kWhite);
  }
  void Line(int x, int y, TColor color, int height, const std::string& text) {
    DrawTextImageMask(Image, Mask, Font, x, y, color, kGothic, height, text);
  }
};

class TextLayer : public ::testing::Test {
 protected:
  TSpriteProvider Provider;
};

TEST_F(TextLayer, LinesAlignLeftCentredOrRightInTheScreenWidth) {
  struct Case {
    uint8_t align;
    int x;
  };
  // A 40-pixel line on a 100-pixel screen with TextX = 5.
  for (Case c : {Case{txaLeft, 5}, Case{txaCenter, 35}, Case{txaRight, 65}, Case{0, 5}}) {
    TSpriteScreen screen(&Provider, 100, 20, 0, 1);
    screen.FontName = kGothic;
    screen.FontHeight = 16;
    screen.TextX = 5;
    screen.TextY = 2;
    screen.DefaultAlign = c.align;  // 0, below 2, is left as well
    screen.Lines = {"ABCDE"};
    ASSERT_EQ(screen.MeasureText(1, "ABCDE").X, 40);
    screen.RenderText(1);
    Expected want(100, 20);
    want.Line(c.x, 2, kWhite, 16, "ABCDE");
    EXPECT_TRUE(SameBitmap(*screen.Image(), want.Image)) << int(c.align);
    EXPECT_TRUE(SameBitmap(*screen.Mask(), want.Mask)) << int(c.align);
    EXPECT_EQ(screen.Frozen, 1);
  }
}

TEST_F(TextLayer, AStyledLineTakesItsColourAndAlignOthersTheScreenDefaults) {
  TSpriteScreen screen(&Provider, 100, 40, 0, 1);
  screen.FontName = kGothic;
  screen.FontHeight = 16;
  screen.TextColor = 0x00FF00;
  screen.DefaultAlign = txaRight;
  screen.Lines = {"ABC", "ABCDE"};
  screen.AddLineStyle(kRed, txaCenter);
  screen.RenderText(1);
  Expected want(100, 40);
  want.Line((100 - 24) / 2, 0, kRed, 16, "ABC");
  want.Line(100 - 40, 16, 0x00FF00, 16, "ABCDE");
  EXPECT_TRUE(SameBitmap(*screen.Image(), want.Image));
  EXPECT_TRUE(SameBitmap(*screen.Mask(), want.Mask));
  // A style that says txaDefault keeps the screen's alignment.
  screen.ClearLineColors();
  screen.AddLineColor(kRed);
  screen.RenderText(1);
  Expected again(100, 40);
  again.Line(100 - 24, 0, kRed, 16, "ABC");
  again.Line(100 - 40, 16, 0x00FF00, 16, "ABCDE");
  EXPECT_TRUE(SameBitmap(*screen.Image(), again.Image));
}

TEST_F(TextLayer, LowResolutionTextMakesOnlyTheGlyphPixelsOpaque) {
  TSpriteScreen screen(&Provider, 60, 16, 0, 1);
  screen.ShowTextLeft(3, 4, "終了", 16, kRed, 0);
  const TBitmap& image = *screen.Image();
  const TBitmap& mask = *screen.Mask();
  int glyphs = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 60; ++x) {
      TColor m = GetPixelFast(x, y, mask), c = GetPixelFast(x, y, image);
      ASSERT_TRUE(m == 0 || m == kWhite);
      EXPECT_EQ(c, m == 0 ? kRed : kWhite) << x << "," << y;
      glyphs += m == 0;
    }
  EXPECT_GT(glyphs, 30);
  // Drawn onto a blue parent, only the glyphs cover it.
  TAlphaBitmap parent(80, 30, 1, &Provider.Tables());
  FillBitmap(*parent.Image, 0xFF0000);
  screen.Draw(0, 0, nullptr, parent);
  EXPECT_EQ(Ink(*parent.Image, 0xFF0000), glyphs);
  EXPECT_EQ(GetPixelFast(3, 4, *parent.Image) == kRed, GetPixelFast(0, 0, mask) == 0);
}

TEST_F(TextLayer, RenderTextWithoutClearDrawsOverThePicture) {
  TSpriteScreen screen(&Provider, 40, 16, 0, 1);
  FillBitmap(*screen.Image(), 0x123456);
  screen.FontName = kGothic;
  screen.FontHeight = 16;
  screen.Lines = {"A"};
  screen.RenderText(0);
  EXPECT_EQ(GetPixelFast(39, 15, *screen.Image()), 0x123456u);
  EXPECT_EQ(GetPixelFast(39, 15, *screen.Mask()), 0u);  // the mask stays opaque
  EXPECT_GT(Ink(*screen.Image(), 0x123456), 10);
}

TEST_F(TextLayer, HighResolutionTextLeavesTheSurfaceTransparentAndEmpty) {
  TSpriteScreen screen(&Provider, 50, 20, 0, 1);
  screen.ShowText(0, 0, "はじめから", 16, kRed, 1, txaCenter);
  EXPECT_EQ(Ink(*screen.Image(), kWhite), 0);
  EXPECT_EQ(Ink(*screen.Mask(), kWhite), 0);
  EXPECT_EQ(screen.Frozen, 1);
  EXPECT_EQ(screen.HiResText, 1);
}

TEST_F(TextLayer, ShowTextSetsUpAOneLinePanel) {
  TSpriteScreen screen(&Provider, 80, 20, 0, 0);
  screen.FontName = kGothic;
  screen.TextX = 7;
  screen.TextY = 9;
  screen.Lines = {"old", "lines"};
  screen.AddLineStyle(kWhite, txaRight);
  screen.AddLineStyle(kWhite, txaRight);
  screen.ShowText(11, 22, "ステージ選択", 9, kRed, 0, txaCenter);
  EXPECT_EQ(screen.Visible, 1);
  EXPECT_EQ(screen.X, 11);
  EXPECT_EQ(screen.Y, 22);
  EXPECT_EQ(screen.TextX, 0);
  EXPECT_EQ(screen.TextY, 0);
  EXPECT_EQ(screen.Lines, std::vector<std::string>{"ステージ選択"});
  EXPECT_EQ(screen.DefaultAlign, txaCenter);
  EXPECT_EQ(screen.FontHeight, 9);
  ASSERT_EQ(screen.LineStyleCount(), 1);
  EXPECT_EQ(screen.GetLineStyle(0)->Color, kRed);
  EXPECT_EQ(screen.GetLineStyle(0)->Align, txaDefault);
  EXPECT_EQ(screen.HiResText, 0);
  Expected want(80, 20);
  want.Font.Name = kGothic;
  int w = screen.MeasureText(1, "ステージ選択").X;
  DrawTextImageMask(want.Image, want.Mask, want.Font, (80 - w) / 2, 0, kRed, "", 9, "ステージ選択");
  EXPECT_TRUE(SameBitmap(*screen.Image(), want.Image));
  EXPECT_TRUE(SameBitmap(*screen.Mask(), want.Mask));
}

TEST_F(TextLayer, LineStylesAnswerOnlyForLinesThatHaveOne) {
  TSpriteScreen screen(&Provider, 10, 10, 0, 1);
  EXPECT_EQ(screen.GetLineStyle(0), nullptr);
  EXPECT_EQ(screen.LineStyleCount(), 0);
  TColor color = 0xABCDEF;
  uint8_t align = 9;
  screen.GetLineColor(0, color);
  screen.GetLineAlign(0, align);
  EXPECT_EQ(color, 0xABCDEFu);
  EXPECT_EQ(align, 9);
  screen.AddLineStyle(kRed, txaRight);
  screen.AddLineColor(0x00FF00);
  EXPECT_EQ(screen.LineStyleCount(), 2);
  screen.GetLineColor(1, color);
  screen.GetLineAlign(0, align);
  EXPECT_EQ(color, 0x00FF00u);
  EXPECT_EQ(align, txaRight);
  EXPECT_EQ(screen.GetLineStyle(2), nullptr);
  EXPECT_EQ(screen.GetLineStyle(-1), nullptr);
  screen.ClearLineColors();
  EXPECT_EQ(screen.LineStyleCount(), 0);
  EXPECT_NE(screen.LineColors, nullptr);  // the list itself stays
}

TEST_F(TextLayer, MeasuringDividesTheZoomedWidthAndKeepsTheCanvasFont) {
  TSpriteScreen screen(&Provider, 100, 20, 0, 1);
  screen.FontName = kGothic;
  screen.FontHeight = 11;
  screen.CanvasFont = {"IPAMincho", 5};
  screen.Lines = {"ABC", "ABCDE"};  // 30 and 50 pixels at height 22
  EXPECT_EQ(screen.MeasureLines(2), (TPoint{25, 22}));
  EXPECT_EQ(screen.MeasureLines(0), (TPoint{0, 0}));
  EXPECT_EQ(screen.MeasureText(2, "ABCDE"), (TPoint{25, 11}));
  EXPECT_EQ(screen.MeasureText(1, "ABCDE"), (TPoint{25, 11}));
  EXPECT_EQ(screen.MeasureText(0, "ABCDE"), (TPoint{25, 11}));  // zoom 0 counts as 1
  EXPECT_EQ(screen.CanvasFont.Name, "IPAMincho");
  EXPECT_EQ(screen.CanvasFont.Height, 5);
  screen.Lines.clear();
  EXPECT_EQ(screen.MeasureLines(3), (TPoint{0, 0}));
}

TEST_F(TextLayer, TextPrimitivesRememberTheFaceOnTheCanvas) {
  TCanvasFont font;
  TPoint size;
  MeasureTextSized(font, "ABCDE", 22, size, kGothic);
  EXPECT_EQ(size, (TPoint{50, 22}));
  EXPECT_EQ(font.Name, kGothic);
  EXPECT_EQ(font.Height, 22);
  MeasureTextSized(font, "ABC", 16, size, "");  // no face named: the canvas's
  EXPECT_EQ(size, (TPoint{24, 16}));
  EXPECT_EQ(font.Name, kGothic);
  // A screen without FontName draws in its canvas's face.
  TSpriteScreen a(&Provider, 60, 16, 0, 1), b(&Provider, 60, 16, 0, 1);
  a.CanvasFont.Name = "IPAMincho";
  b.FontName = "IPAMincho";
  a.ShowTextLeft(0, 0, "はじめから", 16, kRed, 0);
  b.ShowTextLeft(0, 0, "はじめから", 16, kRed, 0);
  EXPECT_TRUE(SameBitmap(*a.Image(), *b.Image()));
  EXPECT_EQ(a.CanvasFont.Name, "IPAMincho");
}

TEST_F(TextLayer, FontWidthTestOnAScreenCanvasFindsTheInstalledGothicWide) {
  // The game's start-up test: the sample measured at cell height 8 on the
  // playfield screen's canvas, which keeps the last font set.
  TSpriteScreen playfield(&Provider, 156, 120, 0, 1);
  TPoint size;
  MeasureTextSized(playfield.CanvasFont, " ＡＢＣ あいうえおかき　く_ＹＹ1234567890", 8, size, kGothic);
  EXPECT_EQ(size, (TPoint{150, 8}));
  EXPECT_GT(size.X, 139);  // runs wide: the flow scenes shift their texts
  EXPECT_EQ(playfield.CanvasFont.Name, kGothic);
  EXPECT_EQ(playfield.CanvasFont.Height, 8);
}

TEST_F(TextLayer, IntersectRectFlagSaysWhetherTheRectanglesMeet) {
  bool nonEmpty = false;
  TRect r;
  IntersectRectFlag({0, 0, 4, 4}, {4, 4, 9, 9}, nonEmpty, r);
  EXPECT_TRUE(nonEmpty);
  EXPECT_EQ(r, (TRect{4, 4, 4, 4}));
  IntersectRectFlag({0, 0, 4, 4}, {5, 5, 9, 9}, nonEmpty, r);
  EXPECT_FALSE(nonEmpty);
  EXPECT_EQ(r, (TRect{-1, -1, -1, -1}));
  IntersectRectFlag({9, 9, 2, 2}, {0, 0, 4, 4}, nonEmpty, r);
  EXPECT_TRUE(nonEmpty);
  EXPECT_EQ(r, (TRect{2, 2, 4, 4}));
}

// An application screen with one text panel drawn in the high-resolution pass.
struct HiResScene {
  TSpriteAppScreen App{156, 120};
  TSpriteScreen Panel;
  explicit HiResScene(int zoom, int width = 100, int height = 20) : Panel(App.GetProvider(), width, height, 0, 1) {
    App.BackColor = 0;
    App.SetZoom(zoom);
    App.AddItem(&Panel);
    Panel.FontName = kGothic;
  }
  ~HiResScene() { Panel.Detach(); }
};

// The enlarged picture the panel's text must give: black with the line drawn
// by the primitives at (x, y), cut to the clip (output pixels, right and
// bottom excluded).
TBitmap ExpectedOutput(int zoom, int x, int y, const TRect& clip, TColor color, int height, const std::string& text) {
  TBitmap out(156 * zoom, 120 * zoom);
  FillBitmap(out, 0);
  TCanvasFont font;
  DrawTextSized(out, font, x, y, 1, clip, color, kGothic, height, text);
  return out;
}

TEST_F(TextLayer, HighResolutionLinesAreDrawnAtTheZoomedPlace) {
  // At zoom 3 a centred line on a 100-wide screen with TextX = 5 starts at
  // 15 + (300 - w) div 2, w measured at three times the font height.
  HiResScene s(3);
  s.Panel.X = 0;
  s.Panel.Y = 30;
  s.Panel.TextX = 5;
  s.Panel.FontHeight = 16;
  s.Panel.DefaultAlign = txaCenter;
  s.Panel.Lines = {"はじめから"};
  s.Panel.SetHiResText(1);
  s.Panel.RenderText(1);
  s.App.Render();
  int w = s.Panel.MeasureText(1, "はじめから").X;
  TCanvasFont font;
  TPoint zoomed;
  MeasureTextSized(font, "はじめから", 48, zoomed, kGothic);
  EXPECT_GT(zoomed.X, 3 * w - 3);
  TBitmap want = ExpectedOutput(3, 15 + (300 - zoomed.X) / 2, 90, {0, 90, 3 * 100, 3 * 50}, kWhite, 48, "はじめから");
  ASSERT_NE(s.App.OutputBitmap(), nullptr);
  EXPECT_TRUE(SameBitmap(*s.App.OutputBitmap(), want));
  EXPECT_GT(Ink(want, 0), 100);
}

TEST_F(TextLayer, HighResolutionTextIsCutAtTheTextClip) {
  struct Case {
    TRect textClip;   // relative to the panel, logical pixels, inclusive
    TRect outClip;    // the expected cut in output pixels at zoom 4, right and bottom excluded
  };
  // The panel sits at (10, 40), 100 x 20; lines start at its top-left.
  const Case cases[] = {
      {{0, 0, 200, 40}, {40, 160, 440, 240}},  // the default clip: the panel's own rectangle
      {{0, 0, 20, 3}, {40, 160, 124, 176}},    // cut inside the line
      {{30, 0, 40, 20}, {160, 160, 204, 240}},
      {{0, 25, 99, 30}, {0, 0, 0, 0}},         // below the panel: nothing
  };
  for (const Case& c : cases) {
    HiResScene s(4);
    s.Panel.X = 10;
    s.Panel.Y = 40;
    s.Panel.FontHeight = 16;
    s.Panel.Lines = {"ハイスコアを見る"};
    s.Panel.TextClipRect = c.textClip;
    s.Panel.SetHiResText(1);
    s.Panel.RenderText(1);
    s.App.Render();
    TBitmap want = ExpectedOutput(4, 40, 160, c.outClip, kWhite, 64, "ハイスコアを見る");
    EXPECT_TRUE(SameBitmap(*s.App.OutputBitmap(), want)) << c.textClip.Left << "," << c.textClip.Right;
  }
}

TEST_F(TextLayer, HighResolutionTextFollowsTextYAndCanBeHidden) {
  HiResScene s(2, 156, 120);
  s.Panel.FontHeight = 9;
  s.Panel.Lines = {"終了", " クリア！"};
  s.Panel.AddLineColor(kRed);
  s.Panel.SetHiResText(1);
  s.Panel.RenderText(1);
  s.Panel.TextY = 30;
  s.App.Render();
  TBitmap want(312, 240);
  FillBitmap(want, 0);
  TCanvasFont font;
  TRect all{0, 0, 312, 240};
  DrawTextSized(want, font, 0, 60, 1, all, kRed, kGothic, 18, "終了");
  DrawTextSized(want, font, 0, 78, 1, all, kWhite, kGothic, 18, " クリア！");
  EXPECT_TRUE(SameBitmap(*s.App.OutputBitmap(), want));
  s.Panel.HiResTextVisible = 0;
  s.App.Render();
  EXPECT_EQ(Ink(*s.App.OutputBitmap(), 0), 0);
  s.Panel.HiResTextVisible = 1;
  s.Panel.Visible = 0;
  s.App.Render();
  EXPECT_EQ(Ink(*s.App.OutputBitmap(), 0), 0);
}

TEST_F(TextLayer, LowResolutionTextIsEnlargedWithThePicture) {
  HiResScene s(4);
  s.Panel.ShowTextLeft(0, 0, "終了", 9, kWhite, 0);
  s.App.Render();
  const TBitmap& out = *s.App.OutputBitmap();
  const TBitmap& mask = *s.Panel.Mask();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) {
      TColor want = GetPixelFast(x, y, mask) == 0 ? kWhite : 0;
      for (int k = 0; k < 16; ++k) ASSERT_EQ(GetPixelFast(4 * x + k % 4, 4 * y + k / 4, out), want);
    }
}

// Where no font is installed a text screen's lines measure 0 wide at their
// heights and draw nothing, at low and at high resolution, whatever their
// alignment; the first line measured says once which font was not found.
void TextScreensWithoutAFace() {
  for (uint8_t align : {txaLeft, txaCenter, txaRight}) {
    SCOPED_TRACE(int(align));
    HiResScene s(3);
    s.Panel.FontHeight = 16;
    s.Panel.TextX = 5;
    s.Panel.DefaultAlign = align;
    s.Panel.Lines = {"はじめから", "", " クリア！"};
    EXPECT_EQ(s.Panel.MeasureText(3, "はじめから"), (TPoint{0, 16}));
    EXPECT_EQ(s.Panel.MeasureLines(3), (TPoint{0, 48}));
    EXPECT_EQ(s.Panel.MeasureLines(0), (TPoint{0, 0}));
    s.Panel.RenderText(1);
    EXPECT_EQ(Ink(*s.Panel.Image(), kWhite), 0);
    EXPECT_EQ(Ink(*s.Panel.Mask(), kWhite), 0) << "the surface stays transparent";
    s.Panel.SetHiResText(1);
    s.Panel.RenderText(1);
    s.App.Render();
    ASSERT_NE(s.App.OutputBitmap(), nullptr);
    EXPECT_EQ(Ink(*s.App.OutputBitmap(), 0), 0);
  }
}

TEST(TextLayerWithNoFontInstalled, LinesMeasureZeroWideAndDrawNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(nofonts::Run(TextScreensWithoutAFace), ::testing::ExitedWithCode(0),
              nofonts::Stderr("No font found for \"" + kGothic +
                              "\" (the system lists no fonts): the game runs without its texts.\n"));
}

}  // namespace
