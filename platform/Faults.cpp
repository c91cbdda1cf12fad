#include "platform/Faults.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/TextLines.h"

namespace platform {
namespace {
std::atomic<bool> gThreadFault{false};
std::mutex gThreadFaultLock;
std::string gThreadFaultText;  // the first report's, until it is taken

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// What a signal ends the program with while a TerminationEndsProgram lives
// (read on the close's thread too).
std::atomic<int> gStatus{1};
std::atomic<int> gGuarding{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in signal handlers");
pid_t gProgramPid = 0;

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
// taken, and how far the close has come (its saves written on the main
// thread, or on the close's own).
enum CloseStage : int { kNotSaving, kSaving, kThreadSaving, kSaved };
std::atomic<int> gCloseSignal{0};
std::atomic<int> gCloseAsks{0};
std::atomic<int> gCloseStage{kNotSaving};
std::atomic<int> gSavedStatus{0};

// The close's own thread: whether it runs, what wakes it, when the first
// signal came and whether another came after it, and the thread that runs
// the close, whose work it watches.
std::atomic<bool> gCloseThreadRuns{false};
sem_t gCloseWake;
std::atomic<int64_t> gCloseAskedAt{0};
std::atomic<bool> gAskedAgain{false};
pthread_t gMainThread;
pid_t gMainTid = 0;
std::atomic<pid_t> gDisplayServer{0};

// What the close saves, as the main thread published it last.
enum SavesState : int { kNothingYet, kPublished, kWithdrawn };
std::atomic<int> gSavesState{kNothingYet};
struct PublishedSaves {
  std::mutex Lock;
  std::vector<IniSave> Saves;
};
// Never freed: the close's thread may read it as the program ends.
PublishedSaves& Published() {
  static auto* saves = new PublishedSaves;
  return *saves;
}

// A signal while a TerminationEndsProgram lives; not while the close's own
// thread writes the saves: it ends the program itself once they are written.
extern "C" void EndAtOnce(int) {
  if (gCloseStage.load() == kThreadSaving) return;
  _exit(gStatus.load());
}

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

// The close's deadline where its own thread could not be made: nothing can
// be written from a signal's handler.
[[noreturn]] void EndHeldClose() noexcept {
  if (gGuarding.load()) _exit(gStatus.load());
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
  const bool first = gCloseSignal.compare_exchange_strong(none, Signal);
  if (gCloseThreadRuns.load()) {
    if (first)
      gCloseAskedAt.store(Now());
    else
      gAskedAgain.store(true);
    sem_post(&gCloseWake);
  } else if (first) {
    SetDue(gCloseDue, Now() + std::chrono::nanoseconds(kCloseDeadline).count());
  }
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

// The CPU time the thread that runs the close has used, in nanoseconds; -1
// where it cannot be read.
int64_t MainThreadCpu() noexcept {
  clockid_t clock = 0;
  timespec t{};
  if (pthread_getcpuclockid(gMainThread, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Whether the thread that runs the close waits on a connection or a file (a
// display's socket) as the system shows it, not on a thread of the game's
// own (one that a busy machine is slow to run) nor in a sleep; true where
// that cannot be seen.
bool MainWaitsOnAConnection() noexcept {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(gMainTid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char text[32];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return true;
  text[n] = '\0';
  // "running", or "-1 …" outside a call: not waiting.
  if (text[0] < '0' || text[0] > '9') return false;
  switch (std::strtol(text, nullptr, 10)) {
    case SYS_read: case SYS_readv: case SYS_recvfrom: case SYS_recvmsg:
    case SYS_write: case SYS_writev: case SYS_sendto: case SYS_sendmsg:
    case SYS_ppoll: case SYS_pselect6: case SYS_epoll_pwait:
#ifdef SYS_poll
    case SYS_poll:
#endif
#ifdef SYS_select
    case SYS_select:
#endif
#ifdef SYS_epoll_wait
    case SYS_epoll_wait:
#endif
      return true;
    default:
      return false;
  }
}

// The processor time the process that serves the display has used over all
// its threads, in nanoseconds, and whether it is stopped; false where it
// cannot be read (it is not known, or not to be seen from here).
bool DisplayServerTime(int64_t& Time, bool& Stopped) noexcept {
  const pid_t server = gDisplayServer.load();
  if (server <= 0) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(server));
  DIR* tasks = opendir(path);
  if (!tasks) return false;
  int64_t sum = 0;
  bool read = false;
  Stopped = false;
  while (const dirent* e = readdir(tasks)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char file[400];
    std::snprintf(file, sizeof file, "%s/%s/schedstat", path, e->d_name);
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[128];
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n > 0) {
      text[n] = '\0';
      sum += std::strtoll(text, nullptr, 10);
      read = true;
    }
    close(fd);
    // Its state: after the name, which may hold anything.
    std::snprintf(file, sizeof file, "%s/%s/stat", path, e->d_name);
    const int statFd = open(file, O_RDONLY | O_CLOEXEC);
    if (statFd < 0) continue;
    char stat[512];
    const ssize_t m = pread(statFd, stat, sizeof stat - 1, 0);
    close(statFd);
    if (m <= 0) continue;
    stat[m] = '\0';
    if (const char* at = std::strrchr(stat, ')'); at && (at[2] == 'T' || at[2] == 't')) Stopped = true;
  }
  closedir(tasks);
  Time = sum;
  return read;
}

// Less than this in a whole kCloseSilence is no work: a thread that waits on
// an answer that never comes uses none (a signal's handler runs a few
// microseconds), and one reply of a display, however slow, takes more.
constexpr int64_t kWorkNs = 50'000;
constexpr auto kCloseLook = std::chrono::milliseconds(20);

enum class CloseEnd { NothingToSave, Held, AskedAgain, TooLong };

static_assert(kCloseOuterBound == std::chrono::seconds(60), "the line below says so");

// Ends the program for the close it was asked for, from the close's thread.
[[noreturn]] void EndTheClose(CloseEnd Why) noexcept {
  int status = 0;
  bool allSaved = true;
  bool say = Why != CloseEnd::NothingToSave;
  int notSaving = kNotSaving;
  if (gCloseStage.load() != kSaved && gGuarding.load()) {
    // The fatal message is up: its status, nothing more said (its fatal
    // line went before it).
    _exit(gStatus.load());
  } else if (gCloseStage.compare_exchange_strong(notSaving, kThreadSaving)) {
    // The main thread has not begun its close: the saves it published last
    // are written here. After a fault nothing is saved; before the first,
    // nothing had changed.
    if (gSavesState.load() != kPublished) {
      status = gSavesState.load() == kWithdrawn ? 1 : 0;
      say = false;
    } else {
      try {
        std::vector<IniSave> saves;
        {
          std::lock_guard g(Published().Lock);
          saves = Published().Saves;
        }
        for (const IniSave& s : saves) allSaved = s.Write() && allSaved;
      } catch (...) {
        allSaved = false;
      }
    }
  } else {
    // The main thread writes them: a save is never cut short.
    while (gCloseStage.load() != kSaved) {
      if (gGuarding.load()) _exit(gStatus.load());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    status = gSavedStatus.load();
  }
  // Nor one on any other thread (the scores, written as a game ends).
  HoldSavesForTheEnd();
  if (say) {
    char line[256];
    size_t size = 0;
    Append(line, size, sizeof line, SignalName(gCloseSignal.load()));
    Append(line, size, sizeof line, " asked the game to close, and ");
    switch (Why) {
      case CloseEnd::Held: Append(line, size, sizeof line, "the close waited on a display that does not answer"); break;
      case CloseEnd::AskedAgain:
        Append(line, size, sizeof line, "another signal ended it before the close was done");
        break;
      default: Append(line, size, sizeof line, "the close did not end within 60 seconds"); break;
    }
    Append(line, size, sizeof line,
           allSaved ? ": the game ends, and everything was saved.\n"
                    : ": the game ends, and not everything could be saved.\n");
    WriteAll(STDERR_FILENO, line, size);
  }
  _exit(status);
}

// The close's own thread: woken by the first signal, it ends the program
// where the close is held (see TerminationAsksTheClose).
void* RunTheClose(void*) {
  while (sem_wait(&gCloseWake) != 0) {
  }
  int64_t asked = gCloseAskedAt.load();
  if (asked == 0) asked = Now();  // another signal came on the first one's heels
  int64_t workAt = asked, workCpu = MainThreadCpu();
  // The display's own work: where it is slow to answer (a busy machine runs
  // it late), the main thread waits without work of its own.
  int64_t serverAt = asked, serverTime = 0;
  bool serverStopped = false;
  bool serverKnown = DisplayServerTime(serverTime, serverStopped);
  const int64_t deadline = std::chrono::nanoseconds(kCloseDeadline).count();
  const int64_t silence = std::chrono::nanoseconds(kCloseSilence).count();
  const int64_t outer = std::chrono::nanoseconds(kCloseOuterBound).count();
  for (;;) {
    if (gAskedAgain.load()) EndTheClose(CloseEnd::AskedAgain);
    const int64_t now = Now();
    if (const int64_t cpu = MainThreadCpu(); cpu >= 0 && cpu - workCpu >= kWorkNs) {
      workAt = now;
      workCpu = cpu;
    }
    // (Known late where the window was made after the signal.)
    if (int64_t time = 0; DisplayServerTime(time, serverStopped) && (!serverKnown || time != serverTime)) {
      serverAt = now;
      serverTime = time;
      serverKnown = true;
    }
    // The silence that holds the close: a quarter of it where the display's
    // process is stopped, half where it is known to have done nothing, the
    // whole where it cannot be seen (a display over the network).
    const int64_t held = serverStopped ? silence / 4 : serverKnown ? silence / 2 : silence;
    const bool serverSilent = !serverKnown || serverStopped || now - serverAt >= held;
    if (now - workAt >= held && serverSilent && MainWaitsOnAConnection()) EndTheClose(CloseEnd::Held);
    if (now - asked >= deadline && gCloseStage.load() == kNotSaving && gSavesState.load() == kNothingYet)
      EndTheClose(CloseEnd::NothingToSave);
    if (now - asked >= outer) EndTheClose(CloseEnd::TooLong);
    // Another signal wakes it at once.
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += std::chrono::nanoseconds(kCloseLook).count();
    if (until.tv_nsec >= 1'000'000'000) {
      until.tv_nsec -= 1'000'000'000;
      ++until.tv_sec;
    }
    sem_clockwait(&gCloseWake, CLOCK_MONOTONIC, &until);
  }
}

// Made once, by the thread that runs the close, with every signal blocked:
// they go to the others. Where it cannot be made, the close's deadline is
// kept by the interval timer.
void StartTheClosesThread() {
  static std::once_flag once;
  std::call_once(once, [] {
    gMainThread = pthread_self();
    gMainTid = static_cast<pid_t>(syscall(SYS_gettid));
    Published();
    if (sem_init(&gCloseWake, 0, 0) != 0) return;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;
    pthread_attr_setstacksize(&attr, size_t{1} << 20);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    const bool made = pthread_create(&thread, &attr, RunTheClose, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attr);
    if (!made) return;
    pthread_detach(thread);
    gCloseThreadRuns.store(true);
  });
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
  if (!gGuarding.load() && !starting) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != gProgramPid) _exit(gGuarding.load() ? gStatus.load() : 1);  // the parent has already gone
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
  StartTheClosesThread();
  for (int s : kEndingSignals) CatchUnlessIgnored(s, AskTheClose);
}

bool TakeCloseRequest() noexcept { return gCloseAsks.exchange(0) > 0; }

void PublishCloseSaves(const std::vector<IniSave>& Saves) {
  if (gSavesState.load() == kWithdrawn) return;
  std::lock_guard g(Published().Lock);
  Published().Saves = Saves;
  gSavesState.store(kPublished);
}

void WithdrawCloseSaves() noexcept { gSavesState.store(kWithdrawn); }

void CloseWatchesDisplayServer(pid_t Server) noexcept { gDisplayServer.store(Server); }

bool CloseSaving() noexcept {
  int notSaving = kNotSaving;
  return gCloseStage.compare_exchange_strong(notSaving, kSaving) || notSaving != kThreadSaving;
}

void CloseSaved(int Status) noexcept {
  int stage = gCloseStage.load();
  do {
    // The close's thread has the saves, and ends the program once they are
    // written.
    if (stage == kThreadSaving) return;
    gSavedStatus.store(Status);
  } while (!gCloseStage.compare_exchange_weak(stage, kSaved));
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

TerminationEndsProgram::TerminationEndsProgram(int Status) : FStatus(gStatus.load()), FGuarding(gGuarding.load() != 0) {
  WatchForks();
  gStatus.store(Status);
  gGuarding.store(1);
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
  gStatus.store(FStatus);
  gGuarding.store(FGuarding ? 1 : 0);
}

}  // namespace platform
