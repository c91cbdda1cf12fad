/*
 * Time comes from the steady clock until a fake clock switches reads and sleeps over to one shared
 * atomic counter, which moves only when told.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {
std::atomic<bool> gFake{false};
std::atomic<uint64_t> gFakeMs{0};
}  // namespace

uint64_t NowMs() {
  if (gFake.load()) return gFakeMs.load();
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Keeps the low 32 bits, so 4294967296 ms reads as 0.
uint32_t NowMs32() { return static_cast<uint32_t>(NowMs()); }

void SleepMs(uint32_t ms) {
  if (gFake.load()) {
    gFakeMs.fetch_add(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

FakeClock::FakeClock(uint64_t startMs) {
  // Stored before the switch is thrown: a thread that sees the fake clock on also sees its start
  // time.
  gFakeMs.store(startMs);
  gFake.store(true);
}
FakeClock::~FakeClock() { gFake.store(false); }
void FakeClock::Set(uint64_t ms) { gFakeMs.store(ms); }
void FakeClock::Advance(uint64_t ms) { gFakeMs.fetch_add(ms); }
uint64_t FakeClock::Now() const { return gFakeMs.load(); }
}  // namespace platform
