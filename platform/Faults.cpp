#include "platform/Faults.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>

namespace platform {
namespace {
std::atomic<bool> gThreadFault{false};
std::mutex gThreadFaultLock;
std::string gThreadFaultText;  // the first report's, until it is taken

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// What each TerminationEndsProgram living found, innermost last: it comes
// back as that one goes.
struct Guarded {
  struct sigaction Actions[3];
  sigset_t Mask;
  sig_atomic_t Status;
};
constexpr int kGuardsKept = 4;
Guarded gSaved[kGuardsKept];
int gGuards = 0;
volatile sig_atomic_t gStatus = 1;
volatile sig_atomic_t gGuarding = 0;
pid_t gGuardingPid = 0;

extern "C" void EndAtOnce(int) { _exit(gStatus); }

int gUncaughtStatus = 1;

[[noreturn]] void EndForUncaughtException() {
  WriteFatalLine(std::current_exception() ? CurrentExceptionText() : std::string(),
                 "the program failed (an error nothing answered)");
  std::_Exit(gUncaughtStatus);
}

// What the program was started to ignore stays ignored.
bool Ignored(const struct sigaction& a) { return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN; }

extern "C" void HangUpAsTermination(int) { kill(getpid(), SIGTERM); }

// The write that went past the limit fails with EFBIG: nothing else to do.
extern "C" void WritePastTheFileSizeLimit(int) {}

// The system's message box may be shown by a child process while the parent
// waits for it; when a signal ends the parent, the child and its box go too.
extern "C" void InChildOfTheProgram() {
  if (!gGuarding) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != gGuardingPid) _exit(gStatus);  // the parent has already gone
}
}  // namespace

std::string CurrentExceptionText(std::string_view Where) noexcept {
  try {
    const std::exception_ptr e = std::current_exception();
    if (!e) return "no exception";
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_array_new_length& x) {
      return x.what();  // a size past what can be asked for: a fault, not the memory
    } catch (const std::bad_alloc&) {
      std::string text = "the memory ran out";
      if (!Where.empty()) text.append(" ").append(Where);
      return text;
    } catch (const std::exception& x) {
      return x.what();
    } catch (...) {
      return "an exception of no known kind";
    }
  } catch (...) {
    // No memory for the text: these few words need none (they fit inside
    // the string itself).
  }
  return "out of memory";
}

void ReportThreadFault() noexcept {
  std::string text = CurrentExceptionText();
  std::lock_guard g(gThreadFaultLock);
  if (!gThreadFault.load()) gThreadFaultText.swap(text);
  gThreadFault.store(true);
}

bool TakeThreadFault(std::string* What) noexcept {
  if (!gThreadFault.load()) return false;
  std::lock_guard g(gThreadFaultLock);
  if (!gThreadFault.exchange(false)) return false;
  if (What) What->swap(gThreadFaultText);
  gThreadFaultText.clear();
  return true;
}

void WriteFatalLine(std::string_view Reason, std::string_view IfEmpty) noexcept {
  std::fputs("Fatal error: ", stderr);
  for (char c : Reason.empty() ? IfEmpty : Reason) std::fputc(c == '\n' || c == '\r' ? ' ' : c, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void KeepStandardStreamsOpen() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one: those below are open.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void EndUncaughtExceptionsFatally(int Status) {
  gUncaughtStatus = Status;
  std::set_terminate(EndForUncaughtException);
}

void IgnoreBrokenPipes() {
  struct sigaction a {};
  a.sa_handler = SIG_IGN;
  sigemptyset(&a.sa_mask);
  sigaction(SIGPIPE, &a, nullptr);
}

namespace {
// Catches Signal with Handler, unless the program was started to ignore it.
void CatchUnlessIgnored(int Signal, void (*Handler)(int)) {
  struct sigaction now {};
  if (sigaction(Signal, nullptr, &now) == 0 && Ignored(now)) return;
  struct sigaction a {};
  a.sa_handler = Handler;
  a.sa_flags = SA_RESTART;
  sigemptyset(&a.sa_mask);
  sigaction(Signal, &a, nullptr);
}
}  // namespace

void FileSizeLimitFailsTheWrite() { CatchUnlessIgnored(SIGXFSZ, WritePastTheFileSizeLimit); }

void HangUpClosesAsTerminationDoes() { CatchUnlessIgnored(SIGHUP, HangUpAsTermination); }

TerminationEndsProgram::TerminationEndsProgram(int Status) : FDepth(gGuards++) {
  static std::once_flag atFork;
  std::call_once(atFork, [] { pthread_atfork(nullptr, nullptr, InChildOfTheProgram); });
  // Deeper than the room kept, the guards round it already end the program
  // at once: this one changes nothing.
  if (FDepth >= kGuardsKept) return;
  Guarded& saved = gSaved[FDepth];
  saved.Status = gStatus;
  gStatus = Status;
  gGuardingPid = getpid();
  gGuarding = 1;
  struct sigaction a {};
  a.sa_handler = EndAtOnce;
  sigemptyset(&a.sa_mask);
  for (int i = 0; i < 3; ++i) {
    sigaction(kEndingSignals[i], nullptr, &saved.Actions[i]);
    if (!Ignored(saved.Actions[i])) sigaction(kEndingSignals[i], &a, nullptr);
  }
  // The message box runs on this thread: the signals must reach it here too.
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : kEndingSignals) sigaddset(&ending, s);
  pthread_sigmask(SIG_UNBLOCK, &ending, &saved.Mask);
}

TerminationEndsProgram::~TerminationEndsProgram() {
  --gGuards;
  if (FDepth >= kGuardsKept) return;
  const Guarded& saved = gSaved[FDepth];
  if (FDepth == 0) gGuarding = 0;
  pthread_sigmask(SIG_SETMASK, &saved.Mask, nullptr);
  for (int i = 0; i < 3; ++i) sigaction(kEndingSignals[i], &saved.Actions[i], nullptr);
  gStatus = saved.Status;
}

}  // namespace platform
