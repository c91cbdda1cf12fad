// The clear banner: its timeline by stage, the freeze, the striped letters
// and the sparkles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "framework/SceneProtocol.h"
#include "game/StageTables.h"
#include "sprites/PavikGraphics.h"
#include "tests/game/FlowHarness.h"

namespace {

// Plays the stage, defeats every enemy and counts the banner's frames: the
// frame it opens is frame 1. FreezeFrame is the frame play froze in.
struct BannerRun {
  int frames = 0;
  int freezeFrame = 0;
  bool tallyOpened = false;
};

BannerRun RunBanner(int32_t Stage) {
  TFlowGame game;
  game.Start();
  game.PlayStage(Stage);
  EXPECT_EQ(game.Scene().Playing, 1);
  game.Scene().Broadcast(msgAllDefeated);
  BannerRun run;
  do {
    game.Frame();
    ++run.frames;
    if (!run.freezeFrame && game.Scene().LayersFrozen) run.freezeFrame = run.frames;
  } while (game.Banner().Active && run.frames < 2000);
  EXPECT_EQ(game.Scene().TallyRequest, 1);
  game.Frame();
  run.tallyOpened = game.Tally().Active;
  return run;
}

TEST(ClearBannerTimeline, WaitsFreezesShowsAndHoldsByStage) {
  struct Case {
    int32_t stage;
    int frames;  // delay + 51 + hold
    int freeze;  // delay + 1
  };
  for (const Case& c : {Case{0, 81, 21}, Case{3, 81, 21}, Case{7, 211, 21}}) {
    SCOPED_TRACE(c.stage);
    const BannerRun run = RunBanner(c.stage);
    EXPECT_EQ(run.frames, c.frames);
    EXPECT_EQ(run.freezeFrame, c.freeze);
    EXPECT_TRUE(run.tallyOpened);
  }
}

TEST(ClearBannerTimeline, DelayAndHoldOfEveryStage) {
  struct Case {
    int32_t stage, delay, hold;
  };
  for (const Case& c : {Case{0, 20, 10}, Case{6, 20, 10}, Case{7, 20, 140}, Case{8, 20, 140}, Case{23, 40, 10},
                        Case{28, 790, 140}, Case{29, 20, 10}}) {
    int32_t d = 0, h = 0;
    TGeltoStageClearLogo::DelayAndHoldOf(c.stage, d, h);
    EXPECT_EQ(d, c.delay) << c.stage;
    EXPECT_EQ(h, c.hold) << c.stage;
  }
}

TEST(ClearBannerLetters, CaptionAndClearTextAreDrawnIntoThePictures) {
  TFlowGame game;
  game.Start();
  game.PlayStage(2);
  game.Scene().OpenClearBanner();
  auto& b = game.Banner();
  ASSERT_TRUE(b.Active);
  EXPECT_EQ(b.LogoScreens[0]->Lines.at(0), StageCaptionOf(2, 2));
  EXPECT_EQ(b.LogoScreens[0]->Y, 25);
  EXPECT_EQ(b.LogoScreens[1]->Lines.at(0), " クリア！");
  EXPECT_EQ(b.LogoScreens[1]->Y, 45);
  for (const auto& s : b.LogoScreens) {
    EXPECT_EQ(s->HiResText, 0);
    EXPECT_EQ(s->Visible, 0);
    EXPECT_EQ(s->FontHeight, game.Scene().FontYOffset(2, 16));
  }
  // The letters make part of the mask opaque; the rest stays see-through.
  const TBitmap& mask = *b.LogoScreens[1]->Mask();
  int opaque = 0;
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) opaque += mask.ScanLine(y)[3 * x] == 0;
  EXPECT_GT(opaque, 20);
  EXPECT_LT(opaque, mask.Width() * mask.Height() / 2);
}

TEST(ClearBannerStripes, BandsOfThreeRowsStartOrangeAtTheBottomAndMoveUp) {
  auto colourAt = [](const TBitmap& bmp, int y) {
    const uint8_t* p = bmp.ScanLine(y);
    return static_cast<TColor>(p[2] | (p[1] << 8) | (p[0] << 16));
  };
  constexpr TColor O = TGeltoStageClearLogo::kOrange, Y = TGeltoStageClearLogo::kYellow;
  TBitmap bmp(156, 12);
  // Offset 6: p = 0, the bottom band is rows 11, 10, 9.
  TGeltoStageClearLogo::PaintStripesInto(bmp, 6);
  const TColor expected[12] = {Y, Y, Y, O, O, O, Y, Y, Y, O, O, O};
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(colourAt(bmp, y), expected[y]) << y;
  }
  // Every column of a row is painted.
  EXPECT_EQ(bmp.ScanLine(5)[3 * 155 + 2], O & 0xFF);
  // One offset lower moves every band up one row.
  TBitmap before(156, 12), after(156, 12);
  TGeltoStageClearLogo::PaintStripesInto(before, 5);
  TGeltoStageClearLogo::PaintStripesInto(after, 4);
  for (int y = 1; y < 12; ++y) EXPECT_EQ(colourAt(after, y - 1), colourAt(before, y)) << y;
}

TEST(ClearBannerStripes, RowsBeyondThePictureAreLeftAlone) {
  // The bands start up to five rows below the picture; those fills are cut,
  // and the rows inside take the colour their band has there.
  constexpr TColor O = TGeltoStageClearLogo::kOrange, Y = TGeltoStageClearLogo::kYellow;
  constexpr TColor kUntouched = 0x123456;
  struct Case {
    int32_t offset;
    TColor top, bottom;
  } cases[] = {{1, O, O}, {2, Y, O}, {3, Y, Y}, {4, Y, Y}, {5, O, Y}, {6, O, O}, {999, Y, Y}};
  auto colourAt = [](const TBitmap& bmp, int x, int y) {
    const uint8_t* p = bmp.ScanLine(y) + 3 * x;
    return static_cast<TColor>(p[2] | (p[1] << 8) | (p[0] << 16));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // Three columns, and 160: the columns past the banner's 156 stay as they were.
    for (int width : {3, 160}) {
      TBitmap bmp(width, 2);
      FillBitmap(bmp, kUntouched);
      TGeltoStageClearLogo::PaintStripesInto(bmp, c.offset);
      ASSERT_EQ(bmp.Width(), width);
      ASSERT_EQ(bmp.Height(), 2);
      for (int x = 0; x < width; ++x) {
        const bool painted = x < 156;
        EXPECT_EQ(colourAt(bmp, x, 0), painted ? c.top : kUntouched) << width << " " << x;
        EXPECT_EQ(colourAt(bmp, x, 1), painted ? c.bottom : kUntouched) << width << " " << x;
      }
    }
    TBitmap empty(0, 0);
    TGeltoStageClearLogo::PaintStripesInto(empty, c.offset);
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 0);
  }
}

TEST(ClearBannerSparkles, AtMostOneSparkleStartsEachFrameAndEachEnds) {
  TFlowGame game;
  game.Start();
  game.PlayStage(0);
  game.Scene().OpenClearBanner();
  auto& b = game.Banner();
  int previous = 0, most = 0;
  for (int frame = 0; frame < 70; ++frame) {
    game.Frame();
    const int busy = b.Sparkles.BusyCount();
    EXPECT_LE(busy, previous + 1);
    previous = busy;
    most = std::max(most, busy);
    for (int i = 0; i < TSparkleSlots::kSlots; ++i) {
      const auto& s = b.Sparkles.Sparkles[static_cast<size_t>(i)];
      EXPECT_EQ(s->Visible, b.Sparkles.SparkleBusy[static_cast<size_t>(i)]);
      if (s->Visible) {
        EXPECT_LE(std::abs(s->X - 80), 65);
        EXPECT_LE(std::abs(s->Y - 60), 65);
      }
    }
  }
  EXPECT_GT(most, 1);
  EXPECT_LT(most, TSparkleSlots::kSlots);
}

}  // namespace

namespace {

TEST(ClearBannerScreenshot, TheBannerOverTheFrozenStage) {
  TFlowGame game(true);
  game.Start();
  game.PlayStage(0);
  game.Frames(30);
  game.Scene().OpenClearBanner();
  game.Frames(45);
  ASSERT_EQ(game.Banner().Phase, TGeltoStageClearLogo::phShowing);
  game.Screenshot("banner");
  EXPECT_EQ(game.TextsOutsidePicture(4), std::vector<std::string>{});
}

}  // namespace
