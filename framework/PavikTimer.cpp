#include "framework/PavikTimer.h"

#include <utility>

#include "platform/Clock.h"
#include "platform/Ticker.h"

bool PavikPaceStep(int32_t& Acc, uint32_t& LastTime, uint32_t Now, int32_t Interval, int32_t AccCap) {
  uint32_t d = Now - LastTime;  // modulo 2^32, so a wrapping clock still counts forward
  LastTime = Now;
  // In 64 bits: a clock that jumps far ahead cannot overflow the sum.
  int64_t acc = int64_t{Acc} + d;
  bool due = false;
  if (acc >= Interval) {
    due = true;
    acc -= Interval;
    if (acc > AccCap) acc = AccCap;
  }
  if (acc > INT32_MAX) acc = INT32_MAX;
  Acc = static_cast<int32_t>(acc);
  return due;
}

TPavikTimer::TPavikTimer(Clock clock) : FClock(std::move(clock)) {}

TPavikTimer::TPavikTimer() : FClock([] { return platform::NowMs32(); }), FThreaded(true) {}

TPavikTimer::~TPavikTimer() {
  if (Running) Stop();
}

void TPavikTimer::Start() {
  if (Running) Stop();
  if (Period < 0) Period = 0;
  FrameDue = 0;
  Running = true;
  Acc = 0;
  Active = true;
  LastTime = FClock();
  AccCap = Interval;
  if (FThreaded) {
    FTicker = std::make_unique<platform::Ticker>(
        [this](uint32_t) {
          if (Active) TimerTick();
        },
        static_cast<uint32_t>(Period < 1 ? 1 : Period));
    FTicker->Start();
  }
}

void TPavikTimer::Stop() {
  Active = false;
  // Waits for the callback thread, so nothing touches the timer after this.
  if (FTicker) FTicker->Stop();
  FTicker.reset();
}

void TPavikTimer::TimerTick() {
  int32_t acc = Acc;
  uint32_t last = LastTime;
  bool due = PavikPaceStep(acc, last, FClock(), Interval, AccCap);
  Acc = acc;
  LastTime = last;
  if (due) FrameDue = 1;
}
