#pragma once
// The system millisecond clock, and a sleep.
#include <cstdint>

namespace platform {
// Milliseconds on a monotonic clock from an arbitrary start.
uint64_t NowMs();
// The 32-bit view the game stores; it wraps after about 49.7 days.
uint32_t NowMs32();
// a - b on the 32-bit clock, correct across a wrap.
constexpr int32_t MsDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
// True once now has reached deadline; compared by signed difference so a wrap
// never makes a wait endless.
constexpr bool DeadlineReached(uint32_t now, uint32_t deadline) { return MsDiff(now, deadline) >= 0; }
// Sleeps ms milliseconds; with a fake clock, advances it instead.
void SleepMs(uint32_t ms);

// Tests: while a FakeClock exists, NowMs, NowMs32 and SleepMs use its time.
// One at a time.
class FakeClock {
 public:
  explicit FakeClock(uint64_t startMs = 0);
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  ~FakeClock();
  void Set(uint64_t ms);
  void Advance(uint64_t ms);
  uint64_t Now() const;
};
}  // namespace platform
