#include "platform/Ticker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "platform/Faults.h"

namespace platform {
namespace {
using SteadyClock = std::chrono::steady_clock;
uint64_t RealMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count());
}
}  // namespace

struct Ticker::State {
  Callback callback;
  uint32_t period;
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;

  void Run() {
    // Elapsed time is taken from the real clock: the thread really waits.
    uint64_t last = RealMs();
    auto next = SteadyClock::now();
    std::unique_lock<std::mutex> held(lock);
    while (!stop) {
      next += std::chrono::milliseconds(period);
      auto now = SteadyClock::now();
      if (next < now) next = now;  // late: do not make up the missed calls
      wake.wait_until(held, next, [this] { return stop; });
      if (stop) break;
      uint64_t t = RealMs();
      uint32_t elapsed = static_cast<uint32_t>(t - last);
      last = t;
      held.unlock();
      try {
        callback(elapsed);
      } catch (...) {
        // Nothing on this thread can answer it: the frame loop ends the program.
        ReportThreadFault();
        return;
      }
      held.lock();
    }
  }
};

Ticker::Ticker(Callback callback, uint32_t periodMs) : FState(std::make_unique<State>()) {
  FState->callback = std::move(callback);
  FState->period = periodMs == 0 ? 1 : periodMs;
}

Ticker::~Ticker() { Stop(); }

void Ticker::Start() {
  if (FState->thread.joinable()) return;
  FState->stop = false;
  try {
    FState->thread = std::thread([s = FState.get()] { s->Run(); });
  } catch (const std::system_error& e) {
    // No thread to be had (a limit on threads or on memory): said as what failed.
    throw std::runtime_error(std::string("the frame timer could not start: ") + e.code().message());
  }
}

void Ticker::Stop() {
  if (!FState->thread.joinable()) return;
  {
    std::lock_guard<std::mutex> held(FState->lock);
    FState->stop = true;
  }
  FState->wake.notify_all();
  FState->thread.join();
}

bool Ticker::Running() const { return FState->thread.joinable(); }
}  // namespace platform
