#pragma once
// The frame timer: a 1 ms periodic callback adds the elapsed milliseconds to an
// accumulator and raises a frame-due flag each time it reaches the interval.
// Frames missed while the main thread was busy are dropped, not made up.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Ticker;
}

// One callback of the pacing: adds Now - LastTime to Acc and sets LastTime to
// Now; when Acc reaches Interval, takes Interval off, keeps at most AccCap and
// answers true (a frame is due). The clock may wrap around.
bool PavikPaceStep(int32_t& Acc, uint32_t& LastTime, uint32_t Now, int32_t Interval, int32_t AccCap);

class TPavikTimer {
 public:
  using Clock = std::function<uint32_t()>;

  // A timer on the given clock with no thread of its own: whoever owns it calls
  // TimerTick (tests, and runs driven by a fake clock).
  explicit TPavikTimer(Clock clock);
  // The system millisecond clock and a periodic callback on its own thread.
  TPavikTimer();
  TPavikTimer(const TPavikTimer&) = delete;
  TPavikTimer& operator=(const TPavikTimer&) = delete;
  // Stops the callback when started.
  ~TPavikTimer();

  // Restarts the pacing: FrameDue and Acc cleared, LastTime := the clock,
  // AccCap := Interval, the periodic callback installed. A negative Period
  // becomes 0.
  void Start();
  // Removes the callback; Running is left as it was.
  void Stop();
  void ResetCounters() { Acc = 0; }
  void ClearFrameDue() { FrameDue = 0; }
  // One periodic callback (on the timer's thread when it has one).
  void TimerTick();

  std::atomic<uint8_t> FrameDue{0};  // set by the callback, cleared by the loop
  int32_t Period = 1;                // ms between callbacks
  bool Running = false;              // Start was called
  std::atomic<int32_t> Acc{0};       // ms towards the next frame
  std::atomic<bool> Active{false};   // the callback is installed
  int32_t Interval = 16;             // frame interval in ms; the game window sets 33
  std::atomic<uint32_t> LastTime{0}; // clock at the previous callback
  int32_t AccCap = 0;                // bound of Acc after a frame fell due

 private:
  Clock FClock;
  bool FThreaded = false;
  std::unique_ptr<platform::Ticker> FTicker;
};
