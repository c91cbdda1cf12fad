#include <gtest/gtest.h>

#include <vector>

#include "framework/PavikTimer.h"

namespace {
// A timer on a fake clock and the frame loop's side of it: after each callback
// the loop takes a due frame unless it is blocked.
struct Pacing {
  uint32_t Now = 1000;
  TPavikTimer Timer{[this] { return Now; }};
  std::vector<uint32_t> Frames;  // clock times at which the loop ran a frame

  Pacing() {
    Timer.Interval = 33;
    Timer.Start();
  }
  // The loop's check: take the flag when it is set.
  void Loop() {
    if (Timer.FrameDue == 1) {
      Timer.ClearFrameDue();
      Frames.push_back(Now);
    }
  }
  // Callbacks every millisecond for ms milliseconds; the loop checks after each
  // one unless blocked.
  void Run(int ms, bool blocked = false) {
    for (int i = 0; i < ms; ++i) {
      ++Now;
      Timer.TimerTick();
      if (!blocked) Loop();
    }
  }
  // Frame times relative to the start of the run.
  std::vector<uint32_t> Relative() const {
    std::vector<uint32_t> r;
    for (uint32_t f : Frames) r.push_back(f - 1000);
    return r;
  }
};
}  // namespace

TEST(PavikTimer, StartSetsTheCapAndClearsTheCounters) {
  uint32_t now = 500;
  TPavikTimer t([&] { return now; });
  t.Interval = 33;
  t.Period = -3;
  t.Acc = 12;
  t.FrameDue = 1;
  t.Start();
  EXPECT_TRUE(t.Running);
  EXPECT_TRUE(t.Active);
  EXPECT_EQ(t.Period, 0);
  EXPECT_EQ(t.Acc, 0);
  EXPECT_EQ(t.FrameDue, 0);
  EXPECT_EQ(t.LastTime, 500u);
  EXPECT_EQ(t.AccCap, 33);
  t.Stop();
  EXPECT_FALSE(t.Active);
  EXPECT_TRUE(t.Running) << "Stop leaves Running as it was";
}

TEST(PavikTimer, StopBeforeStartIsHarmless) {
  TPavikTimer t([] { return 0u; });
  t.Stop();
  EXPECT_FALSE(t.Active);
  EXPECT_FALSE(t.Running);
}

TEST(PavikTimer, FramesComeEveryInterval) {
  Pacing p;
  p.Run(100);
  EXPECT_EQ(p.Relative(), (std::vector<uint32_t>{33, 66, 99}));
}

TEST(PavikTimer, BlockedLoopGetsOneFrameAtOnceThenTheNextWithinAnInterval) {
  Pacing p;
  p.Run(10);
  p.Run(200, true);  // a long stage load: the callbacks keep running
  p.Loop();          // the loop comes back: one frame at once
  ASSERT_EQ(p.Relative(), (std::vector<uint32_t>{210}));
  p.Run(33);
  ASSERT_EQ(p.Frames.size(), 2u) << "frames missed while blocked are not made up";
  EXPECT_LE(p.Frames[1] - p.Frames[0], 33u);
  EXPECT_GT(p.Frames[1] - p.Frames[0], 0u);
}

TEST(PavikTimer, LateCallbackCutsTheAccumulatorToOneInterval) {
  Pacing p;
  p.Run(5);
  p.Now += 200;  // one callback 200 ms late
  p.Timer.TimerTick();
  EXPECT_EQ(p.Timer.Acc, 33) << "205 - 33 is cut to the cap";
  p.Loop();
  p.Run(1);  // the following callback gives the next frame
  p.Run(66);
  EXPECT_EQ(p.Relative(), (std::vector<uint32_t>{205, 206, 238, 271}));
}

TEST(PavikTimer, PaceStepTable) {
  struct Case { int32_t acc; uint32_t last, now; int32_t interval, cap; bool due; int32_t accAfter; };
  Case cases[] = {
      {0, 100, 101, 33, 33, false, 1},
      {32, 100, 101, 33, 33, true, 0},
      {0, 100, 300, 33, 33, true, 33},                  // late callback, capped
      {10, 0xFFFFFFF0u, 0x00000005u, 33, 33, false, 31}, // the clock wrapped: 21 ms
      {0, 0, 0xFFFFFFFFu, 33, 33, true, 33},             // a huge jump cannot overflow
      {5, 100, 100, 33, 33, false, 5},
  };
  for (const Case& c : cases) {
    int32_t acc = c.acc;
    uint32_t last = c.last;
    EXPECT_EQ(PavikPaceStep(acc, last, c.now, c.interval, c.cap), c.due) << c.acc << " " << c.now;
    EXPECT_EQ(acc, c.accAfter) << c.acc << " " << c.now;
    EXPECT_EQ(last, c.now);
  }
}

TEST(PavikTimer, ResetCountersDropsTheTimeInHand) {
  Pacing p;
  p.Run(30);
  p.Timer.ResetCounters();
  p.Run(32);
  EXPECT_TRUE(p.Frames.empty());
  p.Run(1);
  EXPECT_EQ(p.Relative(), (std::vector<uint32_t>{63}));
}

TEST(PavikTimer, SystemTimerStartsStopsAndRestartsCleanly) {
  // The real 1 ms callback thread: only that it starts, stops and can be
  // restarted (the sanitizer build catches a callback outliving its timer);
  // no timing is checked.
  TPavikTimer t;
  t.Interval = 33;
  for (int i = 0; i < 3; ++i) {
    t.Start();
    EXPECT_TRUE(t.Active);
    t.Stop();
    EXPECT_FALSE(t.Active);
  }
  t.Start();  // the destructor stops it
}
