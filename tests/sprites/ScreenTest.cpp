/*
 * Draws small trees of sprites and screens into bitmaps and checks the draw order, child links,
 * scrolling, clipping, nesting and zoom. Where order or passed arguments matter, the children
 * append their names to a log; where the picture matters, one-colour chips are drawn and pixels
 * read back. The fixture shares one provider, one log and one 200 x 200 target. Screens hold plain
 * pointers to children that the tests own, so either side may be destroyed first and must unlink
 * the other. A zoom reaches the output bitmap at the next Render, which runs the normal pass and
 * then the overlay pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"
#include "tests/sprites/SpriteTestFixtures.h"

namespace {
// An item that writes its name to a log when drawn, in either pass.
class TLoggedItem : public TSpriteScreenItem {
 public:
  // The log is taken by reference, so the items of one test write into one list and their relative
  // order can be read from it. The vector must outlive the items.
  TLoggedItem(const TSpriteProvider* P, std::string Name, std::vector<std::string>& Log, int32_t Prio)
      : TSpriteScreenItem(P), FName(std::move(Name)), FLog(Log) {
    Priority = Prio;
  }
  void Draw(int X, int Y, TBitmap*, TAlphaBitmap&) override {
    FLog.push_back(FName);
    // Both passes write LastX and LastY. Render runs the overlay pass second, so afterwards they
    // hold the overlay's position.
    LastX = X;
    LastY = Y;
  }
  void DrawOverlay(int X, int Y, int Zoom, const TRect& Clip, TBitmap&, TAlphaBitmap&) override {
    FLog.push_back("overlay " + FName);
    LastX = X;
    LastY = Y;
    LastZoom = Zoom;
    LastClip = Clip;
  }
  // Gives up the place in the owner's list through the base class. Index becomes -1, but Owner
  // stays set.
  void Detach() override { LeaveOwner(); }
  int LastX = 0, LastY = 0, LastZoom = 0;
  TRect LastClip{};

 private:
  std::string FName;
  std::vector<std::string>& FLog;
};

// A screen that records the calls of its high-resolution text hook.
class THookScreen : public TSpriteScreen {
 public:
  using TSpriteScreen::TSpriteScreen;
  // Keeps the arguments of the latest call, while Calls counts them, so a test can also prove that
  // the hook was skipped.
  void DrawHiResText(int OriginX, int OriginY, int Zoom, const TRect& TextClip, TBitmap&) override {
    ++Calls;
    Origin = {OriginX, OriginY};
    LastZoom = Zoom;
    Clip = TextClip;
  }
  int Calls = 0;
  TPoint Origin;
  int LastZoom = 0;
  TRect Clip{};
};

class ScreenTest : public ::testing::Test {
 protected:
  TSpriteProvider Provider{"."};
  std::vector<std::string> Log;
  // Must stay below Provider: members are built in the order declared, and this one takes its
  // tables from the provider.
  TAlphaBitmap Target{200, 200, 1, &Provider.Tables()};

  std::vector<std::string> DrawnOrder(TCustomSpriteScreen& screen) {
    // Without this the names of an earlier draw would be counted into this one. The returned list
    // is a copy, so later draws do not change it.
    Log.clear();
    screen.Draw(0, 0, nullptr, Target);
    return Log;
  }
};

using Names = std::vector<std::string>;
}  // namespace

TEST_F(ScreenTest, HigherPrioritiesDrawFirstAndEqualOnesInTheOrderAdded) {
  TSpriteScreen screen(&Provider, 10, 10);
  TLoggedItem a(&Provider, "A", Log, 5), b(&Provider, "B", Log, 6), c(&Provider, "C", Log, 5);
  screen.AddItem(&a);
  screen.AddItem(&b);
  screen.AddItem(&c);
  // B has priority 6 and goes first; A and C share 5, so A, added earlier, comes before C.
  EXPECT_EQ(DrawnOrder(screen), (Names{"B", "A", "C"}));
  // Adding A again moves it to the end of the list.
  screen.AddItem(&a);
  // Adding a child that is already there moves it and makes no second entry.
  EXPECT_EQ(screen.ItemCount(), 3);
  EXPECT_EQ(DrawnOrder(screen), (Names{"B", "C", "A"}));
  // Index is the place in the list of children. When A left place 0, B and C each moved down by
  // one, so C went from 2 to 1.
  EXPECT_EQ(a.Index, 2);
  EXPECT_EQ(c.Index, 1);
}

TEST_F(ScreenTest, DrawOrderHoldsForExtremePrioritiesAndManyChildren) {
  TSpriteScreen screen(&Provider, 10, 10);
  // The difference between INT_MAX and INT_MIN does not fit in an int, so an order worked out by
  // subtracting priorities would fail here.
  TLoggedItem lo(&Provider, "min", Log, INT_MIN), hi(&Provider, "max", Log, INT_MAX), zero(&Provider, "0", Log, 0);
  screen.AddItem(&lo);
  screen.AddItem(&hi);
  screen.AddItem(&zero);
  EXPECT_EQ(DrawnOrder(screen), (Names{"max", "0", "min"}));

  // More than 10000 children of two priorities: each priority keeps the order added.
  TSpriteScreen many(&Provider, 10, 10);
  // The items are held by pointer because the screen keeps their addresses, which must not change
  // when this vector grows.
  std::vector<std::unique_ptr<TLoggedItem>> items;
  Names want_front, want_back;
  for (int i = 0; i < 12000; ++i) {
    // Every third item gets priority 1, so 4000 items (0, 3, 6 and so on) must come before the
    // other 8000, with both groups in counting order.
    int prio = (i % 3 == 0) ? 1 : 0;
    items.push_back(std::make_unique<TLoggedItem>(&Provider, std::to_string(i), Log, prio));
    many.AddItem(items.back().get());
    (prio == 1 ? want_front : want_back).push_back(std::to_string(i));
  }
  Names want = want_front;
  want.insert(want.end(), want_back.begin(), want_back.end());
  EXPECT_EQ(DrawnOrder(many), want);
}

TEST_F(ScreenTest, ChildrenLeaveAndSwapWithRenumbering) {
  TSpriteScreen screen(&Provider, 10, 10);
  TLoggedItem a(&Provider, "A", Log, 0), b(&Provider, "B", Log, 0), c(&Provider, "C", Log, 0);
  screen.AddItem(&a);
  screen.AddItem(&b);
  screen.AddItem(&c);
  screen.ExchangeItems(0, 2);
  EXPECT_EQ(DrawnOrder(screen), (Names{"C", "B", "A"}));
  EXPECT_EQ(a.Index, 2);
  // B leaves place 1, so A moves from 2 to 1.
  b.Detach();
  EXPECT_EQ(b.Index, -1);
  EXPECT_EQ(b.Owner, &screen);  // the owner is remembered
  EXPECT_EQ(a.Index, 1);
  EXPECT_EQ(DrawnOrder(screen), (Names{"C", "A"}));
  b.Detach();  // no longer on a screen: nothing happens
  EXPECT_EQ(screen.ItemCount(), 2);
  // Two children are left, so 2 is the first index out of range.
  EXPECT_THROW(screen.DeleteItem(2), std::out_of_range);
  EXPECT_THROW(screen.Items(-1), std::out_of_range);
  EXPECT_THROW(screen.ExchangeItems(0, 5), std::out_of_range);
}

TEST_F(ScreenTest, AddingToAnotherScreenMovesTheChild) {
  TSpriteScreen one(&Provider, 10, 10), two(&Provider, 10, 10);
  TLoggedItem a(&Provider, "A", Log, 0);
  one.AddItem(&a);
  // A child belongs to one screen at a time: adding it to the second takes it out of the first.
  two.AddItem(&a);
  EXPECT_EQ(one.ItemCount(), 0);
  EXPECT_EQ(two.ItemCount(), 1);
  EXPECT_EQ(a.Owner, &two);
}

TEST_F(ScreenTest, FreedItemsAndScreensLeaveNoDanglingLinks) {
  TSpriteScreen screen(&Provider, 10, 10);
  TLoggedItem keep(&Provider, "keep", Log, 0);
  {
    // Destroyed at the end of this block while still on the screen. It must take itself out of the
    // list, or the draw below would follow a dead pointer. That moves keep from index 1 to 0.
    TSprite gone(&Provider);
    screen.AddItem(&gone);
    screen.AddItem(&keep);
  }
  EXPECT_EQ(screen.ItemCount(), 1);
  EXPECT_EQ(keep.Index, 0);
  EXPECT_EQ(DrawnOrder(screen), (Names{"keep"}));

  TSprite child(&Provider);
  {
    // The other order: the parent goes first. It clears Owner as well as Index, unlike Detach,
    // which leaves Owner set.
    TSpriteScreen parent(&Provider, 10, 10);
    parent.AddItem(&child);
  }
  EXPECT_EQ(child.Index, -1);
  EXPECT_EQ(child.Owner, nullptr);
  // With no owner left, Detach must do nothing.
  child.Detach();
}

TEST_F(ScreenTest, AScreenDrawsItsSurfaceAtItsPlaceWithItsBackColour) {
  TSpriteScreen screen(&Provider, 4, 3);
  screen.X = 2;
  screen.Y = 1;
  screen.BackColor = 0x0000FF;
  TBitmap& out = *Target.Image;
  FillBitmap(out, 0);
  screen.Draw(0, 0, nullptr, Target);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // A 4 x 3 screen at (2, 1) covers columns 2 to 5 and rows 1 to 3.
      bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      EXPECT_EQ(PixelAt(out, x, y), inside ? 0x0000FFu : 0u) << x << "," << y;
    }
  // Translucent onto the parent.
  FillBitmap(out, 0);
  // Alpha is in per cent: half of 255 over black is 127.5, expected as 0x80. The target is cleared
  // first, because blending over the red of the previous draw would give full red again.
  screen.Alpha = 50;
  screen.Draw(0, 0, nullptr, Target);
  EXPECT_EQ(PixelAt(out, 2, 1), 0x000080u);
}

TEST_F(ScreenTest, ScrollShiftsTheChildren) {
  TSpriteScreen screen(&Provider, 20, 4);
  auto chip = MakeTestChip(Provider, {{1, 1, 1, 0, 0, 0xFFFFFF}});
  TSprite s(&Provider);
  s.SetChip(chip.get());
  s.X = -5;
  screen.AddItem(&s);
  // A child appears at its place minus the scroll: -5 - (-10) = 5. Without the scroll it would lie
  // off the left edge.
  screen.ScrollX = -10;
  screen.Draw(0, 0, nullptr, Target);
  EXPECT_EQ(PixelAt(*screen.Image(), 5, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(*screen.Image(), 4, 0), 0u);
}

TEST_F(ScreenTest, AFrozenScreenShowsItsLastPicture) {
  TSpriteScreen screen(&Provider, 8, 1);
  auto chip = MakeTestChip(Provider, {{1, 1, 1, 0, 0, 0xFFFFFF}});
  TSprite s(&Provider);
  s.SetChip(chip.get());
  screen.AddItem(&s);
  screen.Draw(0, 0, nullptr, Target);
  screen.Freeze();
  s.X = 3;
  // Cleared so that the white pixel found below must come from the second draw and not be left
  // over from the first.
  FillBitmap(*Target.Image, 0);
  screen.Draw(0, 0, nullptr, Target);
  EXPECT_EQ(PixelAt(*Target.Image, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(*Target.Image, 3, 0), 0u);
  screen.Unfreeze();
  screen.Draw(0, 0, nullptr, Target);
  // The target was not cleared this time, so the redrawn surface itself must have painted black
  // over the old white pixel.
  EXPECT_EQ(PixelAt(*Target.Image, 0, 0), 0u);
  EXPECT_EQ(PixelAt(*Target.Image, 3, 0), 0xFFFFFFu);
}

TEST_F(ScreenTest, NoClearKeepsThePreviousPictureUnderTheChildren) {
  TSpriteScreen screen(&Provider, 8, 1);
  auto chip = MakeTestChip(Provider, {{1, 1, 1, 0, 0, 0xFFFFFF}});
  TSprite s(&Provider);
  s.SetChip(chip.get());
  screen.AddItem(&s);
  screen.NoClear = 1;
  screen.Draw(0, 0, nullptr, Target);
  s.X = 3;
  screen.Draw(0, 0, nullptr, Target);
  // The surface is not filled between the two draws, so the sprite's old place at 0 stays lit
  // beside its new one at 3.
  EXPECT_EQ(PixelAt(*screen.Image(), 0, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(*screen.Image(), 3, 0), 0xFFFFFFu);
}

TEST_F(ScreenTest, AnInvisibleScreenDrawsNothingInEitherPass) {
  TSpriteAppScreen app(20, 20, ".");
  TSpriteScreen panel(&Provider, 10, 10);
  TLoggedItem a(&Provider, "A", Log, 0);
  panel.AddItem(&a);
  panel.BackColor = 0xFFFFFF;
  app.AddItem(&panel);
  panel.Visible = 0;
  app.Render();
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(PixelAt(*app.Output, 0, 0), 0u);
  panel.Visible = 1;
  app.Render();
  // The log was empty after the hidden render, so these two entries come from the second one:
  // normal pass first, then overlay.
  EXPECT_EQ(Log, (Names{"A", "overlay A"}));
  EXPECT_EQ(PixelAt(*app.Output, 0, 0), 0xFFFFFFu);
}

TEST_F(ScreenTest, ZoomForFitsTheAreaAndCentres) {
  TSpriteAppScreen app(156, 120, ".");
  // The smaller of the two whole quotients counts, and at least 1: 640 / 156 gives 4 and 480 / 120
  // gives 4. For 2000 x 250 they are 12 and 2, so 2; for 100 x 100 both are 0, raised to 1.
  EXPECT_EQ(app.ZoomFor(640, 480), 4);
  EXPECT_EQ(app.ZoomFor(100, 100), 1);
  EXPECT_EQ(app.ZoomFor(0, 0), 1);
  EXPECT_EQ(app.ZoomFor(2000, 250), 2);
  app.FitZoom(640, 480);
  EXPECT_EQ(app.Zoom, 4);
  // The enlarged picture is 624 x 480, which leaves 16 columns, half of them on the left, and no
  // rows.
  EXPECT_EQ(app.CenterOffset(640, 480), (TPoint{8, 0}));
  app.SetZoom(0);
  EXPECT_EQ(app.Zoom, 1);
  EXPECT_EQ(app.OutputWidth(), 156);
}

TEST_F(ScreenTest, OutputIsRebuiltAtTheNextRenderAfterAZoomChange) {
  TSpriteAppScreen app(156, 120, ".");
  EXPECT_EQ(app.OutputPixelsWidth(), 156);
  app.SetZoom(3);
  EXPECT_EQ(app.ZoomChanged, 1);
  // SetZoom sets the flag alone; the bitmap keeps its old size until Render rebuilds it at 156 x 3
  // = 468 by 120 x 3 = 360.
  EXPECT_EQ(app.OutputPixelsWidth(), 156);
  app.Render();
  EXPECT_EQ(app.ZoomChanged, 0);
  EXPECT_EQ(app.OutputPixelsWidth(), 468);
  EXPECT_EQ(app.OutputPixelsHeight(), 360);
  EXPECT_EQ(app.OutputStride(), 468u * 3);
  ASSERT_NE(app.OutputPixels(), nullptr);
}

TEST_F(ScreenTest, RenderEnlargesEveryPixelIntoAZoomBlock) {
  for (int zoom : {1, 2, 3}) {
    SCOPED_TRACE(zoom);
    TSpriteAppScreen app(5, 4, ".");
    app.BackColor = 0x102030;
    // A pattern of one-pixel sprites of different colours.
    std::vector<std::unique_ptr<TSpriteChip>> chips;
    // Declared after the chips and the app, so the sprites are destroyed first, while the chips
    // they point to and the screen they are on still exist.
    std::vector<std::unique_ptr<TSprite>> sprites;
    // x * 40 and y * 50 reach at most 160 and 150, so both stay within their bytes. The added 7
    // keeps the colour at (0, 0) different from black.
    auto colour = [](int x, int y) { return static_cast<TColor>(0x010000 * (x * 40) + 0x000100 * (y * 50) + 7); };
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        // Leaves out every other square, like a chessboard, so the back colour is checked between
        // the sprites too.
        if ((x + y) % 2) continue;
        chips.push_back(MakeTestChip(*app.Provider, {{1, 1, 1, 0, 0, colour(x, y)}}));
        sprites.push_back(std::make_unique<TSprite>(app.Provider));
        sprites.back()->SetChip(chips.back().get());
        sprites.back()->X = x;
        sprites.back()->Y = y;
        app.AddItem(sprites.back().get());
      }
    app.SetZoom(zoom);
    app.Render();
    const TBitmap& out = *app.OutputBitmap();
    ASSERT_EQ(out.Width(), 5 * zoom);
    ASSERT_EQ(out.Height(), 4 * zoom);
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x) {
        // Whole division leads back from output to picture: at zoom 3, columns 6 to 8 all come
        // from column 2.
        int sx = x / zoom, sy = y / zoom;
        TColor want = (sx + sy) % 2 ? 0x102030u : colour(sx, sy);
        ASSERT_EQ(PixelAt(out, x, y), want) << x << "," << y;
      }
  }
}

TEST_F(ScreenTest, SpritesAreClippedAtTheEdgesOfThePicture) {
  TSpriteAppScreen app(6, 5, ".");
  // The hot spot (1, 1) is the middle of the 3 x 3 frame, so a sprite at p covers p - 1 to p + 1
  // both ways.
  auto chip = MakeTestChip(*app.Provider, {{1, 3, 3, 1, 1, 0xFFFFFF}});
  // One 3 x 3 sprite over each corner, centred on the corner pixel.
  const TPoint corners[] = {{0, 0}, {5, 0}, {0, 4}, {5, 4}};
  std::vector<std::unique_ptr<TSprite>> sprites;
  for (TPoint p : corners) {
    sprites.push_back(std::make_unique<TSprite>(app.Provider));
    sprites.back()->SetChip(chip.get());
    sprites.back()->X = p.X;
    sprites.back()->Y = p.Y;
    app.AddItem(sprites.back().get());
  }
  app.SetZoom(2);
  app.Render();
  const TBitmap& out = *app.Output;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      int sx = x / 2, sy = y / 2;
      // The sprites at x = 0 and x = 5 leave columns 0, 1, 4 and 5 lit; those at y = 0 and y = 4
      // leave rows 0, 1, 3 and 4. Columns 2 and 3 and row 2 stay dark.
      bool lit = (sx <= 1 || sx >= 4) && (sy <= 1 || sy >= 3);
      ASSERT_EQ(PixelAt(out, x, y), lit ? 0xFFFFFFu : 0u) << x << "," << y;
    }
}

TEST_F(ScreenTest, NestedScreensComposeIntoTheOutput) {
  TSpriteAppScreen app(8, 6, ".");
  app.BackColor = 0x000000;
  TSpriteScreen panel(app.Provider, 4, 2, 10, 1);
  panel.X = 3;
  panel.Y = 2;
  panel.BackColor = 0x00FF00;
  auto chip = MakeTestChip(*app.Provider, {{1, 1, 1, 0, 0, 0x0000FF}});
  TSprite s(app.Provider);
  s.SetChip(chip.get());
  s.X = 1;
  s.Y = 1;
  panel.AddItem(&s);
  app.AddItem(&panel);
  app.Render();
  const TBitmap& out = *app.Output;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      TColor want = 0;
      if (x >= 3 && x < 7 && y >= 2 && y < 4) want = 0x00FF00;
      // The sprite's (1, 1) is counted from the panel's corner (3, 2), so it lands on (4, 3).
      if (x == 4 && y == 3) want = 0x0000FF;
      ASSERT_EQ(PixelAt(out, x, y), want) << x << "," << y;
    }
}

TEST_F(ScreenTest, TheSecondPassReachesChildrenThroughTheTextOriginAndScroll) {
  TSpriteAppScreen app(156, 120, ".");
  app.SetZoom(2);
  THookScreen panel(app.Provider, 100, 50, 0, 1);
  panel.X = 10;
  panel.Y = 20;
  panel.TextX = 3;
  panel.TextY = 4;
  panel.ScrollX = 1;
  panel.ScrollY = 2;
  TLoggedItem child(app.Provider, "child", Log, 0);
  panel.AddItem(&child);
  app.AddItem(&panel);
  app.Render();
  EXPECT_EQ(panel.Calls, 0);  // no high-resolution text
  // The overlay position is panel place plus text origin minus scroll, here (12, 22). It is in
  // unzoomed pixels, with the zoom passed beside it.
  EXPECT_EQ(child.LastX, 10 + 3 - 1);
  EXPECT_EQ(child.LastY, 20 + 4 - 2);
  EXPECT_EQ(child.LastZoom, 2);
  // Right and bottom are inclusive: 10 + 100 - 1 = 109 and 20 + 50 - 1 = 69. Text origin and
  // scroll do not move the clip.
  EXPECT_EQ(child.LastClip, (TRect{10, 20, 109, 69}));
}

TEST_F(ScreenTest, TheTextHookGetsTheTextBlockAndItsClip) {
  TSpriteAppScreen app(156, 120, ".");
  app.SetZoom(3);
  THookScreen panel(app.Provider, 100, 50, 0, 1);
  panel.X = 70;
  panel.Y = 10;
  panel.TextX = 5;
  panel.TextY = 6;
  panel.HiResText = 1;
  app.AddItem(&panel);
  app.Render();
  // The clip checked below ends at column 155, the last of the 156 wide picture, and at row 10 +
  // 50 - 1 = 59, the last of the panel.
  ASSERT_EQ(panel.Calls, 1);
  EXPECT_EQ(panel.Origin, (TPoint{75, 16}));
  EXPECT_EQ(panel.LastZoom, 3);
  // TextClipRect (0, 0, 200, 100) moved to (70, 10), cut by the picture and the screen.
  EXPECT_EQ(panel.Clip, (TRect{70, 10, 155, 59}));

  panel.HiResTextVisible = 0;
  app.Render();
  EXPECT_EQ(panel.Calls, 1);
  // Text is switched on again before the panel moves, so an empty clip is the one reason left for
  // the hook not to run.
  panel.HiResTextVisible = 1;
  panel.X = 200;  // wholly outside the picture
  app.Render();
  EXPECT_EQ(panel.Calls, 1);
}

TEST_F(ScreenTest, CenterInParentUsesTheOwnerSize) {
  TSpriteAppScreen app(156, 120, ".");
  TSpriteScreen panel(app.Provider, 100, 51);
  panel.CenterInParent();
  EXPECT_EQ(panel.X, 0);  // no owner yet
  app.AddItem(&panel);
  panel.CenterInParent();
  // (156 - 100) / 2 = 28, and (120 - 51) / 2 = 34.5 is cut to 34.
  EXPECT_EQ(panel.X, 28);
  EXPECT_EQ(panel.Y, 34);
}

TEST(ZoomBitmap, ReplicatesPixelsAndCutsAtTheOutput) {
  TBitmap src(2, 1);
  SetPixelSafe(0, 0, src, 0x0000FF);
  SetPixelSafe(1, 0, src, 0x00FF00);
  // At zoom 2 the 2 x 1 source would fill 4 x 2, so the last green column is cut off and column 2
  // is the one green column left.
  TBitmap small(3, 2);
  ZoomBitmap(src, small, 2);
  EXPECT_EQ(GetPixelSafe(1, 1, small), 0x0000FFu);
  EXPECT_EQ(GetPixelSafe(2, 1, small), 0x00FF00u);
  TBitmap same(2, 1);
  ZoomBitmap(src, same, 0);  // below 1 counts as 1
  EXPECT_EQ(GetPixelSafe(1, 0, same), 0x00FF00u);
}

namespace {
// A picture of random bytes.
void Scribble(TBitmap& B, std::mt19937& Random) {
  for (int y = 0; y < B.Height(); ++y) {
    uint8_t* p = B.ScanLine(y);
    // Fills whole rows, any padding included, so that a stray write there also shows when the
    // buffers are compared.
    for (size_t i = 0; i < B.RowBytes(); ++i) p[i] = static_cast<uint8_t>(Random());
  }
}

// The enlargement pixel by pixel, the way it is defined.
void ReferenceZoom(const TBitmap& Source, TBitmap& Output, int Zoom) {
  if (Zoom < 1) Zoom = 1;
  // Stops at the end of the output or of the source, whichever comes first, and leaves the
  // remaining output bytes as they were.
  for (int y = 0; y < Output.Height() && y / Zoom < Source.Height(); ++y)
    for (int x = 0; x < Output.Width() && x / Zoom < Source.Width(); ++x)
      std::memcpy(Output.ScanLine(y) + x * 3, Source.ScanLine(y / Zoom) + (x / Zoom) * 3, 3);
}

}  // namespace

TEST(ZoomBitmap, EqualsPlainReplicationForEveryZoomAndSize) {
  // A fixed seed gives the same sizes and bytes in each run, so a failure can be repeated.
  std::mt19937 random(21);
  for (int zoom = 0; zoom <= 11; ++zoom)
    for (int n = 0; n < 40; ++n) {
      TBitmap source(1 + static_cast<int>(random() % 23), 1 + static_cast<int>(random() % 6));
      Scribble(source, random);
      const int z = std::max(zoom, 1);
      // Exact, cut inside a block, and larger than the enlargement (the rest is left alone).
      const int w = source.Width() * z + static_cast<int>(random() % 3) * (n % 3 == 1 ? -1 : n % 3);
      // n % 3 picks the case by the factor on a random 0 to 2: factor 0 gives the exact size, -1
      // takes off up to 2, and 2 adds 0, 2 or 4.
      const int h = source.Height() * z + static_cast<int>(random() % 3) * (n % 3 == 1 ? -1 : n % 3);
      // A 1 x 1 source at zoom 1 less 2 would give a size of -1, hence the lower bound of 1.
      TBitmap got(std::max(w, 1), std::max(h, 1));
      Scribble(got, random);
      // Copied after the scribble, so both outputs start from the same bytes and one that
      // ZoomBitmap should have left alone shows up as a difference.
      TBitmap want = got;
      ZoomBitmap(source, got, zoom);
      ReferenceZoom(source, want, zoom);
      ASSERT_EQ(std::memcmp(got.Bits(), want.Bits(), want.RowBytes() * want.Height()), 0)
          << "zoom " << zoom << ", " << source.Width() << " x " << source.Height() << " into " << got.Width()
          << " x " << got.Height();
    }
}
