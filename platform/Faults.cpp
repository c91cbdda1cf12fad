#include "platform/Faults.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> gThreadFault{false};

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction gSaved[3];
sigset_t gSavedMask;
volatile sig_atomic_t gStatus = 1;

extern "C" void EndAtOnce(int) { _exit(gStatus); }
}  // namespace

void ReportThreadFault() noexcept { gThreadFault.store(true); }

bool TakeThreadFault() noexcept { return gThreadFault.exchange(false); }

TerminationEndsProgram::TerminationEndsProgram(int Status) {
  gStatus = Status;
  struct sigaction a {};
  a.sa_handler = EndAtOnce;
  sigemptyset(&a.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kEndingSignals[i], &a, &gSaved[i]);
  // The message box runs on this thread: the signals must reach it here too.
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : kEndingSignals) sigaddset(&ending, s);
  pthread_sigmask(SIG_UNBLOCK, &ending, &gSavedMask);
}

TerminationEndsProgram::~TerminationEndsProgram() {
  pthread_sigmask(SIG_SETMASK, &gSavedMask, nullptr);
  for (int i = 0; i < 3; ++i) sigaction(kEndingSignals[i], &gSaved[i], nullptr);
}

}  // namespace platform
