/*
 * Drives TSprite with small one-colour chips built in memory and compares its animation state,
 * geometry and drawn pixels with values worked out by hand. The usual path is to make a chip, hand
 * it to the sprite with SetChip, set position or effect fields, draw into a small target and read
 * pixels back. The order matters: SetChip picks the starting frame from Reverse and reloads the
 * timer, so Reverse goes in before it and a hand-written FrameIndex after it. A new target counts
 * as black, which is why 0 stands for "not drawn".
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"
#include "tests/sprites/SpriteTestFixtures.h"

namespace {
// FrameTimer is the number of ticks left on the frame: with waits {2, 2, 2} the first tick takes
// frame 0 from 2 to 1, and the second shows frame 1 with its full 2.
struct AnimState {
  int FrameIndex;
  int FrameTimer;
  int AnimEnded;
  int Reverse;
};

struct AnimCase {
  const char* what;
  // A plain byte, so that a row can hold a value outside the named modes, such as 9.
  uint8_t LoopMode;
  std::vector<int> Waits;
  uint8_t Reverse;                 // set before the chip
  AnimState Start;                 // right after SetChip
  // Its length sets how many ticks a row runs. The rows go on past an end or a turn to show what
  // follows.
  std::vector<AnimState> AfterTick;  // after each Animate
};

class SpriteTest : public ::testing::Test {
 protected:
  // Built anew for each test, and outlives the sprites in the test body, which are given its
  // address.
  TSpriteProvider Provider{"."};
};
}  // namespace

// In ping-pong with waits {1, 2}, tick 1 shows frame 1 with timer 2, tick 2 counts to 1, and tick
// 3 flips Reverse and shows frame 0, so the end frame does not come twice. A single frame has
// nowhere to go: AnimEnded is set and the timer rests at 0, yet Reverse still flips on each tick.
// In the loop and once rows, a wait of 0 or -3 holds the frame for good.
TEST_F(SpriteTest, AnimationStepsThroughEveryLoopModeTickByTick) {
  const AnimCase cases[] = {
      {"once: each frame for its wait, then the last frame stays with AnimEnded",
       lmOnce, {2, 2, 2}, 0, {0, 2, 0, 0},
       {{0, 1, 0, 0}, {1, 2, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {2, 1, 0, 0}, {2, 0, 1, 0}, {2, 0, 1, 0}}},
      {"loop: the first frame follows on the tick that ends the last",
       lmLoop, {2, 2, 2}, 0, {0, 2, 0, 0},
       {{0, 1, 0, 0}, {1, 2, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {2, 1, 0, 0}, {0, 2, 0, 0}, {0, 1, 0, 0}}},
      {"ping-pong: 0 1 2 1 0 1 2 1, end frames once per turn",
       lmPingPong, {1, 1, 1}, 0, {0, 1, 0, 0},
       {{1, 1, 0, 0}, {2, 1, 0, 0}, {1, 1, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 0}, {2, 1, 0, 0}, {1, 1, 0, 1}}},
      {"ping-pong with longer waits turns on the tick that ends the end frame",
       lmPingPong, {1, 2}, 0, {0, 1, 0, 0},
       {{1, 2, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 1}, {1, 2, 0, 0}}},
      {"ping-pong of one frame stops with AnimEnded, turning every tick",
       lmPingPong, {1}, 0, {0, 1, 0, 0},
       {{0, 0, 1, 1}, {0, 0, 1, 0}, {0, 0, 1, 1}}},
      {"loop: a frame with wait 0 holds the animation",
       lmLoop, {1, 0, 1}, 0, {0, 1, 0, 0},
       {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}},
      {"once: a negative wait on the first frame holds it",
       lmOnce, {-3, 1}, 0, {0, -3, 0, 0},
       {{0, -3, 0, 0}, {0, -3, 0, 0}}},
      {"frozen: nothing moves",
       lmFrozen, {1, 1}, 0, {0, 1, 0, 0},
       {{0, 1, 0, 0}, {0, 1, 0, 0}}},
      {"any mode above 3 is frozen",
       9, {1, 1}, 0, {0, 1, 0, 0},
       {{0, 1, 0, 0}, {0, 1, 0, 0}}},
      {"once backwards starts on the last frame and ends on frame 0",
       lmOnce, {1, 1, 1}, 1, {2, 1, 0, 1},
       {{1, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}},
      {"loop backwards restarts on the last frame",
       lmLoop, {1, 1}, 1, {1, 1, 0, 1},
       {{0, 1, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}}},
  };
  for (const AnimCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto chip = MakeWaitChip(Provider, c.Waits);
    TSprite s(&Provider);
    s.LoopMode = c.LoopMode;
    // SetChip reads this to choose the first frame: with three frames and Reverse 1 the start is
    // frame 2.
    s.Reverse = c.Reverse;
    s.SetChip(chip.get());
    auto state = [&] { return AnimState{s.FrameIndex, s.FrameTimer, s.AnimEnded, s.Reverse}; };
    auto same = [](const AnimState& a, const AnimState& b) {
      return a.FrameIndex == b.FrameIndex && a.FrameTimer == b.FrameTimer && a.AnimEnded == b.AnimEnded &&
             a.Reverse == b.Reverse;
    };
    auto text = [](const AnimState& a) {
      return "(frame " + std::to_string(a.FrameIndex) + ", timer " + std::to_string(a.FrameTimer) + ", ended " +
             std::to_string(a.AnimEnded) + ", reverse " + std::to_string(a.Reverse) + ")";
    };
    EXPECT_TRUE(same(state(), c.Start)) << "start " << text(state()) << " want " << text(c.Start);
    // A mismatch does not stop the loop, so the log shows where the sequence departs and whether
    // it recovers.
    for (size_t t = 0; t < c.AfterTick.size(); ++t) {
      s.Animate();
      EXPECT_TRUE(same(state(), c.AfterTick[t]))
          << "tick " << t + 1 << ": " << text(state()) << " want " << text(c.AfterTick[t]);
    }
  }
}

TEST_F(SpriteTest, ChangingTheChipRestartsTheAnimation) {
  auto a = MakeWaitChip(Provider, {3, 3, 3});
  auto b = MakeWaitChip(Provider, {5, 7});
  TSprite s(&Provider);
  s.SetChip(a.get());
  // Chip b has two frames, so an index of 2 kept across the change would point past its end.
  s.FrameIndex = 2;
  s.SetChip(b.get());
  EXPECT_EQ(s.FrameIndex, 0);
  EXPECT_EQ(s.FrameTimer, 5);
  s.Reverse = 1;
  // Reverse is already 1 here, so the restart goes to the last of three frames, with that frame's
  // wait of 3.
  s.SetChip(a.get());
  EXPECT_EQ(s.FrameIndex, 2);
  EXPECT_EQ(s.FrameTimer, 3);
}

TEST_F(SpriteTest, WritingFrameIndexShowsThatFrameWithoutTouchingTheTimer) {
  // Both frames wait 4 ticks, so after one Animate the timer is 3, and a reload on writing
  // FrameIndex would show as 4.
  auto chip = MakeTestChip(Provider, {{4, 1, 1, 0, 0, 0x0000FF}, {4, 1, 1, 0, 0, 0x00FF00}});
  TSprite s(&Provider);
  s.SetChip(chip.get());
  s.Animate();
  s.FrameIndex = 1;
  EXPECT_EQ(s.FrameTimer, 3);
  TBitmap target(2, 2);
  s.DrawToBitmap(0, 0, target);
  EXPECT_EQ(PixelAt(target, 0, 0), 0x00FF00u);
}

TEST_F(SpriteTest, ASpriteWithoutAChipNeitherAnimatesNorDraws) {
  TSprite s(&Provider);
  // A nonzero timer makes a stray countdown or reload visible.
  s.FrameTimer = 2;
  s.Animate();
  s.ResetAnimation();
  s.StepFrame();
  EXPECT_EQ(s.FrameTimer, 2);
  EXPECT_EQ(s.FrameIndex, 0);
  TBitmap target(4, 4);
  FillBitmap(target, 0x123456);
  s.DrawToBitmap(0, 0, target);
  EXPECT_EQ(PixelAt(target, 0, 0), 0x123456u);
  EXPECT_EQ(s.FrameWidth(), 0);
  EXPECT_EQ(s.FrameHeight(), 0);
  EXPECT_EQ(s.FrameMask(), nullptr);

  auto chip = MakeWaitChip(Provider, {1});
  s.SetChip(chip.get());
  // The chip is still alive here, so it is SetChip(nullptr) itself that must clear Frame.
  s.SetChip(nullptr);
  EXPECT_EQ(s.Frame, nullptr);  // no frame of the old chip is kept
  s.DrawToBitmap(0, 0, target);
  EXPECT_EQ(PixelAt(target, 0, 0), 0x123456u);
}

TEST_F(SpriteTest, AFrameIndexOutsideTheChipRaisesTheListError) {
  auto chip = MakeWaitChip(Provider, {1, 1});
  TSprite s(&Provider);
  s.SetChip(chip.get());
  TBitmap target(4, 4);
  // Valid indices are 0 and 1. Writing the field accepts a bad number; the error comes from the
  // calls that need the frame, and each raises it again.
  for (int bad : {2, -1, 1000}) {
    s.FrameIndex = bad;
    EXPECT_THROW(s.DrawToBitmap(0, 0, target), std::out_of_range) << bad;
    EXPECT_THROW(s.FrameWidth(), std::out_of_range) << bad;
    EXPECT_THROW(s.LoadFrameWait(), std::out_of_range) << bad;
  }
}

TEST_F(SpriteTest, TheFrameIsFetchedAnewAfterTheChipChanges) {
  auto a = MakeTestChip(Provider, {{1, 10, 10, 5, 9}});
  auto b = MakeTestChip(Provider, {{1, 4, 4, 1, 2}});
  TSprite s(&Provider);
  s.X = 20;
  s.Y = 30;
  EXPECT_EQ(s.TopLeft(), (TPoint{20, 30}));  // no frame fetched yet
  s.SetChip(a.get());
  EXPECT_EQ(s.FrameWidth(), 10);
  EXPECT_EQ(s.TopLeft(), (TPoint{15, 21}));
  s.SetChip(b.get());
  // Nothing else asks for the frame after SetChip, so a hot spot kept from chip a would still give
  // (15, 21). Chip b gives 20 - 1 = 19 and 30 - 2 = 28.
  EXPECT_EQ(s.TopLeft(), (TPoint{19, 28}));
  a.reset();  // the old chip's frames are gone; the sprite holds none of them
  EXPECT_EQ(s.FrameHeight(), 4);
}

TEST_F(SpriteTest, TheFrameIsDrawnAtThePositionMinusItsHotSpot) {
  auto chip = MakeTestChip(Provider, {{1, 10, 10, 5, 9, 0x0000FF}});
  TSprite s(&Provider);
  s.SetChip(chip.get());
  s.X = 20;
  s.Y = 30;
  TBitmap target(40, 45);
  s.DrawToBitmap(0, 0, target);
  // The loop looks two pixels beyond the frame on each side, so a shift by one or a frame one
  // pixel too large fails.
  for (int y = 19; y <= 32; ++y)
    for (int x = 13; x <= 26; ++x) {
      bool inside = x >= 15 && x <= 24 && y >= 21 && y <= 30;
      EXPECT_EQ(PixelAt(target, x, y), inside ? 0x0000FFu : 0u) << x << "," << y;
    }
  // With the parent's offset.
  TBitmap moved(40, 45);
  // The offset is added to the position: 20 - 5 - 15 = 0 and 30 - 9 - 21 = 0, which puts the frame
  // in the corner.
  s.DrawToBitmap(-15, -21, moved);
  EXPECT_EQ(PixelAt(moved, 0, 0), 0x0000FFu);
  EXPECT_EQ(PixelAt(moved, 9, 9), 0x0000FFu);
  EXPECT_EQ(PixelAt(moved, 10, 10), 0u);
}

TEST_F(SpriteTest, OnlyVisibleOneDraws) {
  auto chip = MakeTestChip(Provider, {{1, 1, 1, 0, 0, 0xFFFFFF}});
  // Visibility is an exact test for 1, not for nonzero: 2 and 255 hide the sprite just as 0 does.
  for (int v : {0, 2, 255}) {
    TSprite s(&Provider);
    s.SetChip(chip.get());
    s.SetVisible(static_cast<uint8_t>(v));
    TBitmap target(1, 1);
    s.DrawToBitmap(0, 0, target);
    EXPECT_EQ(PixelAt(target, 0, 0), 0u) << v;
  }
}

TEST_F(SpriteTest, OpacityAndAdditiveModeReachTheFrame) {
  auto chip = MakeTestChip(Provider, {{1, 1, 1, 0, 0, 0xC8C8C8}});  // 200 in each channel
  // Alpha is a percentage. The last row fixes the order in additive mode: 100 + 200 is first
  // clamped to 255 and then blended in, giving 178, whereas scaling the frame first would give
  // about 200.
  struct Case { int Alpha; uint8_t Add; TColor Before; TColor After; } cases[] = {
      {100, 0, 0x000000, 0xC8C8C8},
      {50, 0, 0x000000, 0x646464},  // 200 * 128 / 255 = 100.4
      {0, 0, 0x000000, 0x000000},
      {100, 1, 0x646464, 0xFFFFFF},  // 100 + 200 saturates
      {50, 1, 0x646464, 0xB2B2B2},   // 100 + round(155 * 128 / 255) = 178
  };
  for (const Case& c : cases) {
    TSprite s(&Provider);
    s.SetChip(chip.get());
    s.SetAlpha(c.Alpha);
    s.SetAddBlend(c.Add);
    TBitmap target(1, 1);
    FillBitmap(target, c.Before);
    s.DrawToBitmap(0, 0, target);
    EXPECT_EQ(PixelAt(target, 0, 0), c.After) << c.Alpha << " add " << int(c.Add);
  }
}

TEST_F(SpriteTest, TheEffectPictureIsPlacedByItsAnchor) {
  auto chip = MakeTestChip(Provider, {{1, 10, 10, 5, 9, 0x0000FF}});
  // The frame sits (24 - 10) / 2 = 7 pixels inside the picture. Anchor 1 puts the picture 7 pixels
  // before the frame's normal corner, anchor 0 puts its middle on the sprite's position. Only Top
  // tells them apart, because the hot spot's 5 is half the width while its 9 is not half the
  // height.
  struct Case { uint8_t Anchor; int Left; int Top; } cases[] = {
      {1, 15, 21},  // picture at (8, 14): the frame is seen where it is without the effect
      {0, 15, 25},  // picture centred on the sprite at (8, 18), frame 7 pixels in
  };
  for (const Case& c : cases) {
    TSprite s(&Provider);
    s.SetChip(chip.get());
    s.X = 20;
    s.Y = 30;
    s.SetEffectSize({24, 24});
    s.SetEffectMode(1);
    s.AnchorToHotSpot = c.Anchor;
    TBitmap target(50, 50);
    // Grey rather than black, so that the picture's empty border would be seen if it were painted.
    FillBitmap(target, 0x101010);
    s.DrawToBitmap(0, 0, target);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x) {
        bool inside = x >= c.Left && x < c.Left + 10 && y >= c.Top && y < c.Top + 10;
        ASSERT_EQ(PixelAt(target, x, y), inside ? 0x0000FFu : 0x101010u)
            << "anchor " << int(c.Anchor) << " at " << x << "," << y;
      }
  }
}

TEST_F(SpriteTest, TintMovesTheEffectPictureTowardTheColour) {
  auto chip = MakeTestChip(Provider, {{1, 2, 2, 0, 0, 0x204060}});
  // At rate 50 the channel 0x60, which is 96, becomes 96 - 96 * 128 / 255 = 48, or 0x30.
  struct Case { int Rate; TColor Tint; TColor Seen; } cases[] = {
      {100, 0xFFFFFF, 0xFFFFFF},  // the silhouette in white
      {0, 0xFFFFFF, 0x204060},
      {50, 0x000000, 0x102030},  // each channel moved 128/255 of the way
  };
  for (const Case& c : cases) {
    TSprite s(&Provider);
    s.SetChip(chip.get());
    s.SetEffectSize({6, 6});
    s.SetEffectMode(1);
    s.AnchorToHotSpot = 1;
    s.TintColor = c.Tint;
    s.TintRate = c.Rate;
    TBitmap target(4, 4);
    // The frame lands on pixels 1 and 2 and the picture on -1 to 4, so (0, 0) and (3, 3) lie
    // inside the picture but outside the frame.
    s.DrawToBitmap(1, 1, target);
    EXPECT_EQ(PixelAt(target, 1, 1), c.Seen) << c.Rate;
    EXPECT_EQ(PixelAt(target, 2, 2), c.Seen) << c.Rate;
    EXPECT_EQ(PixelAt(target, 0, 0), 0u) << "outside the frame the picture is transparent";
    EXPECT_EQ(PixelAt(target, 3, 3), 0u);
  }
}

TEST_F(SpriteTest, AFrameLargerThanTheEffectPictureIsCutAtItsEdges) {
  auto chip = MakeTestChip(Provider, {{1, 8, 8, 0, 0, 0x00FF00}});
  TSprite s(&Provider);
  s.SetChip(chip.get());
  s.SetEffectSize({4, 4});
  s.SetEffectMode(1);
  s.X = 6;
  s.Y = 6;  // centred: the picture covers 4..7
  TBitmap target(12, 12);
  s.DrawToBitmap(0, 0, target);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      bool inside = x >= 4 && x <= 7 && y >= 4 && y <= 7;
      EXPECT_EQ(PixelAt(target, x, y), inside ? 0x00FF00u : 0u) << x << "," << y;
    }
}

TEST_F(SpriteTest, EffectPictureFollowsModeAndSize) {
  TSprite s(&Provider);
  EXPECT_EQ(s.EffectBitmap, nullptr);
  s.SetEffectMode(1);
  ASSERT_NE(s.EffectBitmap, nullptr);
  EXPECT_EQ(s.EffectBitmap->Width(), 16);
  // With the effect on, a new size takes hold at once; with it off, the size is only stored for
  // later.
  s.SetEffectSize({60, 80});
  EXPECT_EQ(s.EffectBitmap->Width(), 60);
  EXPECT_EQ(s.EffectBitmap->Height(), 80);
  s.SetEffectMode(0);
  EXPECT_EQ(s.EffectBitmap, nullptr);
  s.SetEffectSize({20, 20});
  EXPECT_EQ(s.EffectBitmap, nullptr);
  EXPECT_EQ(s.EffectWidth, 20);

  // A zero-sized effect picture shows nothing, and does not fail.
  auto chip = MakeTestChip(Provider, {{1, 2, 2, 0, 0, 0xFFFFFF}});
  TSprite z(&Provider);
  z.SetChip(chip.get());
  // Sized before the mode is switched on, so that the picture is made at 0 by 0.
  z.SetEffectSize({0, 0});
  z.SetEffectMode(1);
  TBitmap target(4, 4);
  z.DrawToBitmap(0, 0, target);
  EXPECT_EQ(PixelAt(target, 0, 0), 0u);
}

TEST_F(SpriteTest, DetachingASpriteOnNoScreenDoesNothing) {
  TSprite s(&Provider);
  // Index -1 with a null Owner is the state of a sprite on no screen, and Detach must leave it so.
  s.Detach();
  EXPECT_EQ(s.Index, -1);
  EXPECT_EQ(s.Owner, nullptr);
}

TEST_F(SpriteTest, ASpriteKeepsItsChipSetAliveAfterTheSetIsReleased) {
  auto set = std::make_shared<TSpriteChips>(&Provider);
  int i = set->AddChip();
  SpriteChipRec rec;
  // AddChip takes no name; ChipByName finds the chip by the name that arrives with its frame
  // record.
  rec.Name = "a";
  rec.Wait = 1;
  rec.Width = 2;
  rec.Height = 2;
  set->Chips(i)->AddFrame(Provider, rec);
  FillBitmap(*set->Chips(i)->GetFrame(0)->Image, 0x0000FF);
  TSprite s(&Provider);
  s.SetChip(set->ChipByName("a"));
  // Watches the set without keeping it alive. After set.reset() the sprite's hold is the last one,
  // and SetChip(nullptr) gives it up.
  std::weak_ptr<TSpriteChips> watch = set;
  set.reset();
  EXPECT_FALSE(watch.expired());
  TBitmap target(2, 2);
  s.DrawToBitmap(0, 0, target);
  EXPECT_EQ(PixelAt(target, 1, 1), 0x0000FFu);
  s.SetChip(nullptr);
  EXPECT_TRUE(watch.expired());
}

TEST_F(SpriteTest, ExtremeHotSpotsFromADamagedFileDrawNothingAndDoNotOverflow) {
  const int extremes[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1};
  for (int hot : extremes) {
    auto chip = MakeTestChip(Provider, {{1, 2, 2, hot, hot, 0xFFFFFF}});
    for (uint8_t effect : {0, 1}) {
      TSprite s(&Provider);
      s.SetChip(chip.get());
      // The sign is chosen so that position minus hot spot leaves the int range: 5 - INT32_MIN is
      // 2^31 + 5, and -5 - INT32_MAX is -2^31 - 4. TopLeft must stop at the nearest limit instead
      // of wrapping round.
      s.X = hot < 0 ? 5 : -5;
      s.Y = s.X;
      s.SetEffectMode(effect);
      s.AnchorToHotSpot = 1;
      TBitmap target(4, 4);
      // The offset pushes further in the same direction, so adding it must not wrap either.
      s.DrawToBitmap(hot < 0 ? 3 : -3, 0, target);
      EXPECT_EQ(PixelAt(target, 0, 0), 0u) << hot;
      TPoint p = s.TopLeft();
      EXPECT_EQ(p.X, hot < 0 ? INT32_MAX : INT32_MIN) << hot;
    }
  }
}
