/*
 * Checks the vertical shake of the playfield frame by frame, on a fake screen that only stores the
 * scroll position. StartShake remembers the current scroll as home, each ShakeStep moves y around
 * it, and at the end the scroll is back home with ShakeCycles at -1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/Shake.h"

namespace {
class FakeScreen : public TPlayfieldShake {
 public:
  TPoint scroll;
  TPoint ShakeScroll() const override { return scroll; }
  void SetScroll(const TPoint& p) override { scroll = p; }
  // The scroll y after each of n frames.
  std::vector<int> Frames(int n) {
    std::vector<int> ys;
    for (int i = 0; i < n; ++i) {
      ShakeStep();
      ys.push_back(scroll.Y);
    }
    return ys;
  }
};
}  // namespace

TEST(Shake, OneLongRoundThenTheShortRoundThenHome) {
  FakeScreen s;
  s.StartShake(1);
  // frames 1..17, then two more at rest
  std::vector<int> want = {0, 0, -2, 1, -1, 1, -1, 2, -1, -1, -1, -1, -2, 2, -2, 1, 0, 0, 0};
  EXPECT_EQ(s.Frames(19), want);
  EXPECT_EQ(s.ShakeCycles, -1);
}

TEST(Shake, ZeroCyclesGivesOnlyTheShortRound) {
  FakeScreen s;
  s.scroll = {5, 10};
  s.StartShake(0);
  // The offsets from home are 0, 0, -2, 2, -2, 1, 0; with a home of 10 that gives these values.
  std::vector<int> want = {10, 10, 8, 12, 8, 11, 10};
  EXPECT_EQ(s.Frames(7), want);
  EXPECT_EQ(s.scroll.X, 5);
  EXPECT_EQ(s.ShakeCycles, -1);
}

TEST(Shake, FramesPerRoundCount) {
  // A long round takes ten frames and the closing short round seven, so 5 cycles need 5 * 10 + 7 =
  // 57.
  struct Case { int cycles, frames; } cases[] = {{0, 7}, {1, 17}, {2, 27}, {5, 57}};
  for (const auto& c : cases) {
    FakeScreen s;
    s.StartShake(c.cycles);
    int n = 0;
    while (s.ShakeCycles >= 0 && n < 1000) {
      s.ShakeStep();
      ++n;
    }
    EXPECT_EQ(n, c.frames) << c.cycles;
    EXPECT_EQ(s.scroll.Y, 0);
  }
}

TEST(Shake, ASecondStartKeepsTheFirstHome) {
  FakeScreen s;
  s.scroll = {0, 4};
  s.StartShake(1);
  s.Frames(3);
  EXPECT_EQ(s.scroll.Y, 2);
  // The screen stands at 2 now; taking that as the new home would leave it displaced for good.
  s.StartShake(0);
  EXPECT_EQ(s.ShakeHome, (TPoint{0, 4}));
  s.Frames(20);
  EXPECT_EQ(s.scroll, (TPoint{0, 4}));
}

TEST(Shake, EndShakeReturnsHomeAtOnce) {
  FakeScreen s;
  s.scroll = {3, 3};
  s.StartShake(4);
  s.Frames(5);
  s.EndShake();
  EXPECT_EQ(s.scroll, (TPoint{3, 3}));
  EXPECT_EQ(s.ShakeCycles, -1);
  s.Frames(3);
  EXPECT_EQ(s.scroll, (TPoint{3, 3}));
}

TEST(Shake, NoShakeLeavesTheScrollAlone) {
  FakeScreen s;
  s.scroll = {7, 8};
  s.Frames(4);
  EXPECT_EQ(s.scroll, (TPoint{7, 8}));
}
