#pragma once
// A periodic timer on its own thread (the frame timer's 1 ms callback).
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Ticker {
 public:
  // elapsedMs: whole milliseconds of the monotonic system clock since the
  // previous call (or since Start); the remainders carry over.
  using Callback = std::function<void(uint32_t elapsedMs)>;

  explicit Ticker(Callback callback, uint32_t periodMs = 1);
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  // Stops the thread.
  ~Ticker();

  // Starts calling back every period on the timer thread; nothing when running.
  void Start();
  // Stops and waits for the thread; nothing when stopped. Not from the callback.
  void Stop();
  bool Running() const;

 private:
  struct State;
  std::unique_ptr<State> FState;
};
}  // namespace platform
