#include "platform/Faults.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

namespace platform {
namespace {
std::atomic<bool> gThreadFault{false};
std::mutex gThreadFaultLock;
std::string gThreadFaultText;  // the first report's, until it is taken

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// What a signal ends the program with while a TerminationEndsProgram lives.
volatile sig_atomic_t gStatus = 1;
volatile sig_atomic_t gGuarding = 0;
pid_t gProgramPid = 0;

extern "C" void EndAtOnce(int) { _exit(gStatus); }

// The two deadlines on the monotonic clock, in nanoseconds (0: none), and one
// interval timer for the earlier of them, which sends SIGALRM.
std::atomic<int64_t> gStartDue{0};
std::atomic<int64_t> gCloseDue{0};
std::atomic<unsigned> gDueChanges{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "read in signal handlers");

// The start's: its lines (where the display is silent, where the start
// outlasts its most while the display answers), where they go, and the
// thread that waits; how long a silence it is given, and when its most
// comes (on the deadlines' clock).
char gStartLine[1024];
size_t gStartLineSize = 0;
char gStartHeldLine[1024];
size_t gStartHeldLineSize = 0;
int gStartFd = 2;
pthread_t gStartThread;
std::atomic<int64_t> gStartSilence{0};
std::atomic<int64_t> gStartMost{0};

// The close a signal asked for: the first signal, how many asks wait to be
// taken, and how far the close has come.
enum CloseStage : int { kNotSaving, kSaving, kSaved };
std::atomic<int> gCloseSignal{0};
std::atomic<int> gCloseAsks{0};
std::atomic<int> gCloseStage{kNotSaving};
std::atomic<int> gSavedStatus{0};

int64_t Now() noexcept {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Sets the timer for the earlier deadline, or stops it. Safe in a signal
// handler (alarm() is this call too); a deadline changed meanwhile on another
// thread is seen by going round again. A forked process has no timer.
void SetDeadlineTimer() noexcept {
  unsigned seen = 0;
  do {
    seen = gDueChanges.load();
    int64_t next = 0;
    for (const int64_t due : {gStartDue.load(), gCloseDue.load()})
      if (due != 0 && (next == 0 || due < next)) next = due;
    itimerval t{};
    if (next != 0) {
      const int64_t us = std::max<int64_t>((next - Now() + 999) / 1000, 1);
      t.it_value.tv_sec = static_cast<time_t>(us / 1'000'000);
      t.it_value.tv_usec = static_cast<suseconds_t>(us % 1'000'000);
    }
    setitimer(ITIMER_REAL, &t, nullptr);
  } while (gDueChanges.load() != seen);
}

void SetDue(std::atomic<int64_t>& Due, int64_t At) noexcept {
  Due.store(At);
  ++gDueChanges;
  SetDeadlineTimer();
}

void WriteAll(int fd, const char* text, size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void Append(char* line, size_t& size, size_t room, const char* text) noexcept {
  for (; *text && size < room; ++text) line[size++] = *text;
}

const char* SignalName(int Signal) noexcept {
  switch (Signal) {
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "SIGTERM";
  }
}

static_assert(kCloseDeadline == std::chrono::milliseconds(1500), "the line below says so");

[[noreturn]] void EndHeldClose() noexcept {
  if (gGuarding) _exit(gStatus);
  if (gCloseStage.load() == kSaved) _exit(gSavedStatus.load());
  char line[256];
  size_t size = 0;
  Append(line, size, sizeof line, SignalName(gCloseSignal.load()));
  Append(line, size, sizeof line,
         " asked the game to close, and the close did not come through within 1.5 seconds: the game ends, and ");
  Append(line, size, sizeof line, gCloseStage.load() == kSaving ? "not all was saved.\n" : "nothing was saved.\n");
  WriteAll(STDERR_FILENO, line, size);
  _exit(1);
}

extern "C" void DeadlineCame(int) {
  const int saved = errno;
  const int64_t now = Now();
  if (const int64_t close = gCloseDue.load(); close != 0 && now >= close) EndHeldClose();
  if (const int64_t start = gStartDue.load(); start != 0 && now >= start) {
    if (now >= gStartMost.load()) WriteAll(gStartFd, gStartHeldLine, gStartHeldLineSize);
    else WriteAll(gStartFd, gStartLine, gStartLineSize);
    _exit(1);
  }
  // Early, or for a deadline gone meanwhile: the next one, if any.
  SetDeadlineTimer();
  errno = saved;
}

extern "C" void AskTheClose(int Signal) {
  // Nothing is left to save.
  if (gCloseStage.load() == kSaved) _exit(gSavedStatus.load());
  const int saved = errno;
  gCloseAsks.fetch_add(1);
  int none = 0;
  if (gCloseSignal.compare_exchange_strong(none, Signal))
    SetDue(gCloseDue, Now() + std::chrono::nanoseconds(kCloseDeadline).count());
  errno = saved;
}

// The deadlines' signal is caught, and reaches this thread (a launcher may
// have blocked it).
void KeepDeadlines() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction a {};
    a.sa_handler = DeadlineCame;
    a.sa_flags = SA_RESTART;
    sigemptyset(&a.sa_mask);
    sigaction(SIGALRM, &a, nullptr);
  });
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
}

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
// waits for it, and the video library's bus may start one as the window's
// start waits: when the parent ends, the child and its box go too.
extern "C" void InChildOfTheProgram() {
  const bool starting = gStartDue.load() != 0 && pthread_equal(pthread_self(), gStartThread);
  if (!gGuarding && !starting) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != gProgramPid) _exit(gGuarding ? gStatus : 1);  // the parent has already gone
}

void WatchForks() {
  static std::once_flag atFork;
  std::call_once(atFork, [] { pthread_atfork(nullptr, nullptr, InChildOfTheProgram); });
  gProgramPid = getpid();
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

void TerminationAsksTheClose() {
  KeepDeadlines();
  for (int s : kEndingSignals) CatchUnlessIgnored(s, AskTheClose);
}

bool TakeCloseRequest() noexcept { return gCloseAsks.exchange(0) > 0; }

void CloseSaving() noexcept {
  int notSaving = kNotSaving;
  gCloseStage.compare_exchange_strong(notSaving, kSaving);
}

void CloseSaved(int Status) noexcept {
  gSavedStatus.store(Status);
  gCloseStage.store(kSaved);
}

namespace {
// "Fatal error: " and Reason on one line, into Line.
size_t FatalLine(char (&Line)[1024], std::string_view Reason) noexcept {
  size_t size = 0;
  const size_t room = sizeof Line - 1;
  Append(Line, size, room, "Fatal error: ");
  for (char c : Reason)
    if (size < room) Line[size++] = c == '\n' || c == '\r' ? ' ' : c;
  Line[size++] = '\n';
  return size;
}
}  // namespace

StartDeadline::StartDeadline(std::string_view Reason, std::chrono::milliseconds Wait, int Fd)
    : StartDeadline(Reason, Wait, Reason, Wait, nullptr, Fd) {}

StartDeadline::StartDeadline(std::string_view Silent, std::chrono::milliseconds Wait, std::string_view Held,
                             std::chrono::milliseconds Most, std::shared_ptr<void> Watch, int Fd)
    : FWatch(std::move(Watch)) {
  KeepDeadlines();
  WatchForks();
  gStartLineSize = FatalLine(gStartLine, Silent);
  gStartHeldLineSize = FatalLine(gStartHeldLine, Held);
  gStartFd = Fd;
  gStartThread = pthread_self();
  const int64_t now = Now();
  const int64_t silence = std::chrono::nanoseconds(Wait).count();
  const int64_t most = now + std::chrono::nanoseconds(std::max(Most, Wait)).count();
  gStartSilence.store(silence);
  gStartMost.store(most);
  SetDue(gStartDue, std::min(now + silence, most));
}

StartDeadline::~StartDeadline() { SetDue(gStartDue, 0); }

void StartDeadline::Answered() noexcept {
  const int64_t next = std::min(Now() + gStartSilence.load(), gStartMost.load());
  // Moved on only while one lives, and never back.
  for (int64_t due = gStartDue.load(); due != 0 && due < next;)
    if (gStartDue.compare_exchange_weak(due, next)) {
      ++gDueChanges;
      SetDeadlineTimer();
      return;
    }
}

TerminationEndsProgram::TerminationEndsProgram(int Status) : FStatus(gStatus), FGuarding(gGuarding != 0) {
  WatchForks();
  gStatus = Status;
  gGuarding = 1;
  struct sigaction a {};
  a.sa_handler = EndAtOnce;
  sigemptyset(&a.sa_mask);
  for (int i = 0; i < 3; ++i) {
    sigaction(kEndingSignals[i], nullptr, &FActions[i]);
    if (!Ignored(FActions[i])) sigaction(kEndingSignals[i], &a, nullptr);
  }
  // The message box runs on this thread: the signals must reach it here too.
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : kEndingSignals) sigaddset(&ending, s);
  pthread_sigmask(SIG_UNBLOCK, &ending, &FMask);
}

TerminationEndsProgram::~TerminationEndsProgram() {
  pthread_sigmask(SIG_SETMASK, &FMask, nullptr);
  for (int i = 0; i < 3; ++i) sigaction(kEndingSignals[i], &FActions[i], nullptr);
  gStatus = FStatus;
  gGuarding = FGuarding;
}

}  // namespace platform
