// The faults that end the program: a worker thread's report, the frame
// timer's thread failing, termination signals while the fatal message is up,
// a close or a start held past its deadline; and those that end nothing: a
// closed pipe, a file-size limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Faults.h"
#include "platform/TextLines.h"
#include "platform/Ticker.h"
#include "support/Processes.h"
#include "support/Sanitizers.h"

namespace {
using namespace std::chrono_literals;

std::atomic<int> gOldHandlerRuns{0};
extern "C" void CountingHandler(int) { ++gOldHandlerRuns; }

// A handler of the program's own for SIGTERM, as the window system installs
// for an orderly close; it counts its runs.
void CountTerminations() {
  struct sigaction a {};
  a.sa_handler = CountingHandler;
  sigemptyset(&a.sa_mask);
  sigaction(SIGTERM, &a, nullptr);
}

// Waits up to a second for the counting handler to have run.
int TerminationsSeen() {
  for (int i = 0; i < 100 && gOldHandlerRuns.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  return gOldHandlerRuns.load();
}

// Waits up to two seconds for a thread's report.
bool FaultReported() {
  for (int i = 0; i < 200; ++i) {
    if (platform::TakeThreadFault()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}
}  // namespace

TEST(ThreadFault, AReportIsTakenOnceFromAnyThread) {
  platform::TakeThreadFault();
  EXPECT_FALSE(platform::TakeThreadFault());
  std::thread([] { platform::ReportThreadFault(); }).join();
  EXPECT_TRUE(platform::TakeThreadFault());
  EXPECT_FALSE(platform::TakeThreadFault()) << "taken once";
}

TEST(ThreadFault, AReportCarriesWhatTheFirstExceptionSaid) {
  platform::TakeThreadFault();
  auto failWith = [](const char* text) {
    std::thread([text] {
      try {
        throw std::runtime_error(text);
      } catch (...) {
        platform::ReportThreadFault();
      }
    }).join();
  };
  failWith("the decoder failed");
  failWith("the mixer failed too");
  std::string what;
  ASSERT_TRUE(platform::TakeThreadFault(&what));
  EXPECT_EQ(what, "the decoder failed") << "the first report's text";
  std::thread([] { platform::ReportThreadFault(); }).join();
  ASSERT_TRUE(platform::TakeThreadFault(&what));
  EXPECT_EQ(what, "no exception") << "a report from outside a catch block";
}

// What the fatal line says of an exception: its own words, but memory
// running out as a player can read it, with where the game was.
TEST(ExceptionText, SaysWhatTheExceptionSaysAndMemoryRunningOutPlainly) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    const char* where;
    std::string text;
  } cases[] = {
      {"a failure of its own words", [] { throw std::runtime_error("score.spr line 3: bad"); }, "during play",
       "score.spr line 3: bad"},
      {"memory running out", [] { throw std::bad_alloc(); }, "", "the memory ran out"},
      {"memory running out at the start", [] { throw std::bad_alloc(); }, "while the game started",
       "the memory ran out while the game started"},
      {"a size past what can be asked for", [] { throw std::bad_array_new_length(); }, "during play",
       "std::bad_array_new_length"},
      {"no exception class", [] { throw 7; }, "during play", "an exception of no known kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "nothing was thrown";
    try {
      c.fail();
    } catch (...) {
      text = platform::CurrentExceptionText(c.where);
    }
    EXPECT_EQ(text, c.text);
  }
  std::string thread;
  platform::TakeThreadFault();
  std::thread([] {
    try {
      throw std::bad_alloc();
    } catch (...) {
      platform::ReportThreadFault();
    }
  }).join();
  ASSERT_TRUE(platform::TakeThreadFault(&thread));
  EXPECT_EQ(thread, "the memory ran out") << "on another thread";
}

TEST(ThreadFault, TheTimerThreadReportsAFailedCallbackAndStopsCalling) {
  platform::TakeThreadFault();
  std::atomic<int> calls{0};
  platform::Ticker ticker([&](uint32_t) {
    ++calls;
    throw std::bad_alloc();
  });
  ticker.Start();
  ASSERT_TRUE(FaultReported()) << "the failure reaches the main thread";
  const int seen = calls.load();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(calls.load(), 1) << "no further callbacks after the fault";
  ticker.Stop();
  EXPECT_FALSE(ticker.Running());
  EXPECT_FALSE(platform::TakeThreadFault());
}

TEST(TerminationWhileTheFatalMessageIsUp, EndsTheProgramAtOnceWithTheGivenStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          signal(sig, SIG_DFL);  // however the test was started
          platform::TerminationEndsProgram guard(1);
          kill(getpid(), sig);
          std::this_thread::sleep_for(1s);
          _exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    // From another thread too (the message box waits on the main thread).
    EXPECT_EXIT(
        {
          signal(sig, SIG_DFL);
          platform::TerminationEndsProgram guard(3);
          std::thread([sig] { kill(getpid(), sig); }).join();
          std::this_thread::sleep_for(1s);
          _exit(0);
        },
        ::testing::ExitedWithCode(3), "");
  }
}

TEST(TerminationWhileTheFatalMessageIsUp, AfterwardsTheHandlersBeforeComeBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A handler of the program's own (as the window system installs for an
  // orderly close) answers again once the message has gone.
  EXPECT_EXIT(
      {
        CountTerminations();
        { platform::TerminationEndsProgram guard(1); }
        raise(SIGTERM);
        _exit(gOldHandlerRuns.load() == 1 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
  // And the default action stays the default.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_DFL);
        { platform::TerminationEndsProgram guard(1); }
        raise(SIGHUP);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "");
}

// The fatal message may come up while the game's close already ends the
// program at once on a signal (a fault in the teardown): while it is up the
// fatal status holds, after it the close's again, and after both the
// handlers from before them.
TEST(TerminationWhileTheFatalMessageIsUp, InsideAClosingGameItsStatusHoldsUntilItGoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CountTerminations();
        platform::TerminationEndsProgram closing(0);
        { platform::TerminationEndsProgram message(1); }
        raise(SIGTERM);
        _exit(2);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        CountTerminations();
        platform::TerminationEndsProgram closing(0);
        platform::TerminationEndsProgram message(1);
        raise(SIGTERM);
        _exit(2);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        CountTerminations();
        {
          platform::TerminationEndsProgram closing(0);
          { platform::TerminationEndsProgram message(1); }
        }
        raise(SIGTERM);
        _exit(gOldHandlerRuns.load() == 1 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(TerminationWhileTheFatalMessageIsUp, AProcessShowingTheMessageGoesWithTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One name for the test and its death-test child, which runs this body anew.
  const std::filesystem::path pidFile = std::filesystem::temp_directory_path() / "gelto_faults_message_child";
  std::filesystem::remove(pidFile);
  EXPECT_EXIT(
      {
        signal(SIGTERM, SIG_DFL);  // however the test was started
        platform::TerminationEndsProgram guard(1);
        int ready[2];
        if (pipe(ready) != 0) _exit(5);
        const pid_t box = fork();
        if (box == 0) {
          // The box is up and waits for its OK, holding none of the test's pipes.
          const char up = 1;
          if (write(ready[1], &up, 1) != 1) _exit(6);
          for (int fd = 3; fd < 1024; ++fd) close(fd);
          for (;;) pause();
        }
        char up = 0;
        if (read(ready[0], &up, 1) != 1) _exit(7);
        std::ofstream(pidFile) << box << std::flush;
        kill(getpid(), SIGTERM);
        std::this_thread::sleep_for(1s);
        _exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  pid_t box = 0;
  std::ifstream(pidFile) >> box;
  std::filesystem::remove(pidFile);
  ASSERT_GT(box, 0);
  const bool gone = processes::GoneWithin(box, 2s);
  EXPECT_TRUE(gone) << "the message's own process ended with the program";
  if (!gone) kill(box, SIGKILL);
}

TEST(HangUp, ClosesAsTerminationDoesExceptWhileTheFatalMessageIsUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The orderly close answers a hang-up, also after the message has been up.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_DFL);  // however the test was started
        CountTerminations();
        platform::HangUpClosesAsTerminationDoes();
        raise(SIGHUP);
        const int before = TerminationsSeen();
        { platform::TerminationEndsProgram guard(4); }
        raise(SIGHUP);
        std::this_thread::sleep_for(100ms);
        _exit(before == 1 && TerminationsSeen() == 2 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
  // While the message is up it ends the program at once.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_DFL);
        CountTerminations();
        platform::HangUpClosesAsTerminationDoes();
        platform::TerminationEndsProgram guard(1);
        raise(SIGHUP);
        std::this_thread::sleep_for(1s);
        _exit(0);
      },
      ::testing::ExitedWithCode(1), "");
}

// Under nohup (or a launcher that ignores hang-ups) a hang-up is nothing:
// the game plays on, and while the fatal message is up the message stays.
TEST(HangUp, AProgramStartedToIgnoreItKeepsIgnoringIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CountTerminations();
        signal(SIGHUP, SIG_IGN);
        platform::HangUpClosesAsTerminationDoes();
        raise(SIGHUP);
        std::this_thread::sleep_for(100ms);
        const bool closed = gOldHandlerRuns.load() != 0;
        {
          platform::TerminationEndsProgram guard(1);
          raise(SIGHUP);
        }
        raise(SIGHUP);
        std::this_thread::sleep_for(100ms);
        _exit(!closed && gOldHandlerRuns.load() == 0 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

// A signal the program was started to ignore (a background job of a shell
// ignores SIGINT) is ignored while the fatal message is up as during play;
// afterwards it is still ignored.
TEST(TerminationWhileTheFatalMessageIsUp, ASignalTheProgramWasStartedToIgnoreStaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          signal(sig, SIG_IGN);
          {
            platform::TerminationEndsProgram guard(1);
            kill(getpid(), sig);
            std::this_thread::sleep_for(100ms);
          }
          struct sigaction after {};
          sigaction(sig, nullptr, &after);
          _exit(after.sa_handler == SIG_IGN ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
  }
}

// Standard error handed to a launcher that has closed its log: the line is
// lost, the program goes on (to save, to end with its own status).
TEST(BrokenPipe, AWriteWithNoOneReadingFailsAndTheProgramGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signal(SIGPIPE, SIG_DFL);  // as a launcher leaves it
        platform::IgnoreBrokenPipes();
        int p[2];
        if (pipe(p) != 0) _exit(5);
        close(p[0]);
        dup2(p[1], 2);
        const int wrote = std::fputs("Gelto.ini was not saved: Is a directory\n", stderr);
        errno = 0;
        const ssize_t n = write(p[1], "x", 1);
        _exit(wrote == EOF && n == -1 && errno == EPIPE ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

// Under a file-size limit (ulimit -f, a quota) a write past it fails with
// EFBIG instead of killing the program by SIGXFSZ: the save fails as any
// failed save does, the older file as it was and no temporary file left,
// whether nothing of it could be written or only its start.
TEST(FileSizeLimit, ASaveBeyondItFailsAndLeavesTheOlderFileAndNoTemporaryFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("gelto_fsize_" + std::to_string(getpid()));
  for (const rlim_t limit : {rlim_t{0}, rlim_t{10}}) {
    SCOPED_TRACE(limit);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "Form.ini";
    std::ofstream(file) << "old";
    EXPECT_EXIT(
        {
          signal(SIGXFSZ, SIG_DFL);  // as a shell starts a program
          platform::FileSizeLimitFailsTheWrite();
          struct rlimit cap {};
          cap.rlim_cur = cap.rlim_max = limit;
          if (setrlimit(RLIMIT_FSIZE, &cap) != 0) _exit(5);
          const bool saved = platform::WriteFileAtomic(file.string(), std::string(100, 'x'));
          _exit(saved ? 8 : 7);
        },
        ::testing::ExitedWithCode(7), "");
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary file";
  }
  fs::remove_all(folder);
}

namespace {
// Whether a program started from this process (after a fork, the exec of a
// new program) ignores or catches SIGXFSZ: 'I', 'C', or '-' for neither.
char XfszOfAProgramStarted() {
  int p[2];
  if (pipe(p) != 0) return '?';
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 1);
    execlp("grep", "grep", "-E", "^Sig(Ign|Cgt):", "/proc/self/status", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(p[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(p[0]);
  waitpid(pid, nullptr, 0);
  auto bit = [&](const std::string& field) {
    const size_t at = text.find(field);
    if (at == std::string::npos) return false;
    return ((std::stoull(text.substr(at + field.size()), nullptr, 16) >> (SIGXFSZ - 1)) & 1) != 0;
  };
  return bit("SigIgn:") ? 'I' : bit("SigCgt:") ? 'C' : '-';
}
}  // namespace

// A program started to ignore SIGXFSZ keeps ignoring it; one started with its
// default catches it. Either way a program it starts in turn gets the signal
// as the game got it.
TEST(FileSizeLimit, TheSignalIsCaughtOnlyWhereItWasNotIgnoredAndProgramsStartedGetItAsTheGameDid) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    void (*start)(int);
    const char* name;
    char child;
  } cases[] = {{SIG_DFL, "default", '-'}, {SIG_IGN, "ignored", 'I'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          signal(SIGXFSZ, c.start);
          platform::FileSizeLimitFailsTheWrite();
          struct sigaction now {};
          sigaction(SIGXFSZ, nullptr, &now);
          const bool kept = c.start == SIG_IGN ? now.sa_handler == SIG_IGN
                                               : now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL;
          _exit(kept && XfszOfAProgramStarted() == c.child ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
  }
}

namespace {
// Waits up to a second for a close request a signal made.
bool CloseRequested() {
  for (int i = 0; i < 100; ++i) {
    if (platform::TakeCloseRequest()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Sleeps Most at most, in short steps (a signal's handler may cut a sleep).
void SleepFor(std::chrono::milliseconds most) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
}

// Waits as a thread waiting on a display that gives no answer does: in one
// call, for ever, using no time of the processor.
[[noreturn]] void WaitOnADisplayThatDoesNotAnswer() {
  int p[2];
  if (pipe(p) != 0) _exit(20);
  for (;;) {
    pollfd f{p[0], POLLIN, 0};
    poll(&f, 1, -1);
  }
}

// Works on the processor for the time given, as a close does on a machine
// so busy that it is slow to finish.
void WorkFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  volatile uint64_t n = 0;
  while (std::chrono::steady_clock::now() < end) n = n + 1;
}

// The folder of a close test's files, the same in the death test's child
// (which runs the test anew) as in the test.
std::filesystem::path CloseFolder() {
  if (const char* dir = std::getenv("GELTO_CLOSE_TEST_FOLDER")) return dir;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("gelto_faults_close_" + std::to_string(getpid()));
  setenv("GELTO_CLOSE_TEST_FOLDER", dir.c_str(), 1);
  return dir;
}

// What the close saves in these tests: one value in a file of the folder.
platform::IniSave SaveOf(const char* name, const char* left) {
  return {(CloseFolder() / name).string(), {{"Form", "Left", left}}};
}

std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A save whose disk takes three seconds over it (a slow or busy disk); the
// saves after it go at the disk's usual pace.
ssize_t SlowWrite(int fd, const void* data, size_t size) {
  static std::atomic<bool> slowed{false};
  if (!slowed.exchange(true)) std::this_thread::sleep_for(3s);
  return write(fd, data, size);
}

// A process that serves as the display: it works Work on the processor,
// then waits for ever; Stopped, it is stopped at once. It ends with the
// process that made it.
pid_t ADisplaysProcess(std::chrono::milliseconds work, bool stopped) {
  int ready[2];
  if (pipe(ready) != 0) _exit(21);
  const pid_t server = fork();
  if (server == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const char up = 1;
    if (write(ready[1], &up, 1) != 1) _exit(22);
    // None of the test's pipes held.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    WorkFor(work);
    for (;;) pause();
  }
  char up = 0;
  if (read(ready[0], &up, 1) != 1) _exit(23);
  close(ready[0]);
  close(ready[1]);
  if (stopped) kill(server, SIGSTOP);
  return server;
}

// Waits Time on nothing, as a thread does in a call that waits on a
// connection.
void WaitAsOnAConnection(std::chrono::milliseconds time) { poll(nullptr, 0, static_cast<int>(time.count())); }
}  // namespace

// A signal asks the game to close, once for each, and wakes a thread of the
// close's own. A close held a second by a main thread that does no work at all,
// waiting on a connection (a display that does not answer; half a second
// where the display's process is seen to do nothing, a quarter where it is
// stopped), is ended by that thread: with the saves the main thread published last written where its close
// had not begun, after its own where it had, after any save under way, with one
// line saying so and the close's status, 0 where everything was saved. A second
// signal ends it so at once. A close the main thread works on, or waits on a
// thread of its own for, or on a display whose process works, is waited for;
// one asked before the game had anything to save (its start) ends at its
// deadline, 1.5 s on, with 0, and says nothing; after a fault, and while the
// fatal message is up, nothing is written and the status is the fault's. (The
// close's deadline ended the program saying the close did not come through and
// that nothing was saved, with 1, whatever held it, and whatever the main
// thread had done.)
TEST(CloseAskedBySignal, AHeldCloseIsEndedByItsOwnThreadWithWhatNeedsNoDisplaySaved) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  namespace fs = std::filesystem;
  const fs::path folder = CloseFolder();
  const std::string held = " asked the game to close, and the close waited on a display that does not answer: the "
                           "game ends, and everything was saved\\.\n$";
  struct Case {
    const char* name;
    int sig;
    std::function<void()> close;  // in the program, from the signal on
    int status;
    std::string said;
    std::string left;  // what the published save holds after: "" not written
    std::chrono::milliseconds least;  // how long the close is given at least
    bool written;      // the main thread's own save was written whole
  } cases[] = {
      {"SIGTERM before the close began", SIGTERM,
       [] {
         if (!CloseRequested() || platform::TakeCloseRequest()) _exit(8);  // once for each
         WaitOnADisplayThatDoesNotAnswer();
       },
       0, "^SIGTERM" + held, "7", platform::kCloseSilence, false},
      {"SIGINT before the close began", SIGINT, [] { WaitOnADisplayThatDoesNotAnswer(); }, 0, "^SIGINT" + held, "7",
       platform::kCloseSilence, false},
      {"SIGHUP before the close began", SIGHUP, [] { WaitOnADisplayThatDoesNotAnswer(); }, 0, "^SIGHUP" + held, "7",
       platform::kCloseSilence, false},
      {"after the close saved, as it takes the window down", SIGTERM,
       [] {
         if (!platform::CloseSaving()) _exit(8);
         platform::CloseSaved(3);
         WaitOnADisplayThatDoesNotAnswer();
       },
       3, "^SIGTERM" + held, "", platform::kCloseSilence, false},
      {"while the close writes on a slow disk", SIGTERM,
       [] {
         if (!platform::CloseSaving()) _exit(8);
         WaitAsOnAConnection(3s);
         if (!platform::WriteFileAtomic((CloseFolder() / "written").string(), "whole")) _exit(9);
         platform::CloseSaved(0);
         WaitOnADisplayThatDoesNotAnswer();
       },
       0, "^SIGTERM" + held, "", platform::kCloseSilence, true},
      {"while another save is under way on a slow disk", SIGTERM,
       [] {
         platform::SaveCalls().Write = SlowWrite;
         std::thread([] { platform::WriteFileAtomic((CloseFolder() / "written").string(), "whole"); }).detach();
         WaitOnADisplayThatDoesNotAnswer();
       },
       0, "^SIGTERM" + held, "7", platform::kCloseSilence, true},
      {"a second signal", SIGTERM,
       [] {
         std::this_thread::sleep_for(100ms);
         kill(getpid(), SIGTERM);
         WaitOnADisplayThatDoesNotAnswer();
       },
       0,
       "^SIGTERM asked the game to close, and another signal ended it before the close was done: the game ends, and "
       "everything was saved\\.\n$",
       "7", 0ms, false},
      {"a close the main thread works on", SIGTERM,
       [] {
         WorkFor(3s);
         _exit(7);
       },
       7, "^$", "", 0ms, false},
      {"waiting on a display whose process works on (a busy machine runs it late)", SIGTERM,
       [] {
         platform::CloseWatchesDisplayServer(ADisplaysProcess(5s, false));
         WaitAsOnAConnection(3s);
         _exit(7);
       },
       7, "^$", "", 0ms, false},
      {"waiting on a display whose process does nothing", SIGTERM,
       [] {
         platform::CloseWatchesDisplayServer(ADisplaysProcess(0ms, false));
         WaitOnADisplayThatDoesNotAnswer();
       },
       0, "^SIGTERM" + held, "7", platform::kCloseSilence / 2, false},
      {"waiting on a display whose process is stopped", SIGTERM,
       [] {
         platform::CloseWatchesDisplayServer(ADisplaysProcess(0ms, true));
         WaitOnADisplayThatDoesNotAnswer();
       },
       0, "^SIGTERM" + held, "7", platform::kCloseSilence / 4, false},
      {"a close that waits on a display that answers every tenth of a second", SIGTERM,
       [] {
         for (const auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
           WaitAsOnAConnection(100ms);
           WorkFor(1ms);
         }
         _exit(7);
       },
       7, "^$", "", 0ms, false},
      {"a close that waits on a thread of the game's own, which a busy machine runs slowly", SIGTERM,
       [] {
         std::thread([] { std::this_thread::sleep_for(3s); }).join();
         _exit(7);
       },
       7, "^$", "", 0ms, false},
      {"nothing to save yet (the start, waiting on a thread of its own)", SIGTERM,
       [] {
         std::thread([] { std::this_thread::sleep_for(10s); }).join();
         _exit(9);
       },
       0, "^$", "", platform::kCloseDeadline, false},
      {"the fatal message up", SIGTERM,
       [] {
         platform::TerminationEndsProgram message(5);
         WaitOnADisplayThatDoesNotAnswer();
       },
       5, "^$", "", platform::kCloseSilence, false},
      {"after a fault", SIGTERM,
       [] {
         platform::WithdrawCloseSaves();
         WaitOnADisplayThatDoesNotAnswer();
       },
       1, "^$", "", platform::kCloseSilence, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const bool published = std::string(c.name).rfind("nothing to save yet", 0) != 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
          signal(c.sig, SIG_DFL);  // however the test was started
          platform::TerminationAsksTheClose();
          if (published) platform::PublishCloseSaves({SaveOf("saved.ini", "7")});
          kill(getpid(), c.sig);
          c.close();
          _exit(11);
        },
        ::testing::ExitedWithCode(c.status), c.said);
    EXPECT_GE(std::chrono::steady_clock::now() - started, c.least);
    const std::string saved = Read(folder / "saved.ini");
    if (c.left.empty()) {
      EXPECT_EQ(saved, "") << "nothing saved by the close's thread";
    } else {
      EXPECT_NE(saved.find("Left=" + c.left), std::string::npos) << saved;
    }
    if (c.written) {
      EXPECT_EQ(Read(folder / "written"), "whole") << "a save cut short";
    }
    std::string names;
    for (const auto& e : fs::directory_iterator(folder)) names += e.path().filename().string() + " ";
    EXPECT_EQ(names.find(".tmp"), std::string::npos) << "a save cut short left " << names;
  }
  fs::remove_all(folder);
}

// Where the close's own thread cannot be made (no room left for its
// stack), the close's deadline is kept all the same, from the signal's
// handler: a close that has not saved by then ends the program with one line
// saying it did not come through and what was saved, and 1.
TEST(CloseAskedBySignal, WhereItsThreadCannotBeMadeTheDeadlineStillEndsAHeldClose) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs more address space than the limit leaves";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string held = " asked the game to close, and the close did not come through within 1.5 seconds: the "
                           "game ends, and ";
  for (const bool saving : {false, true}) {
    SCOPED_TRACE(saving ? "the close saving" : "the close not begun");
    EXPECT_EXIT(
        {
          signal(SIGTERM, SIG_DFL);
          // The address space as it is now and a little more: no thread's
          // stack fits.
          long pages = 0;
          std::ifstream("/proc/self/statm") >> pages;
          rlimit before{};
          getrlimit(RLIMIT_AS, &before);
          rlimit cut = before;
          cut.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256 << 10);
          if (setrlimit(RLIMIT_AS, &cut) != 0) _exit(5);
          platform::TerminationAsksTheClose();
          setrlimit(RLIMIT_AS, &before);
          platform::PublishCloseSaves({SaveOf("saved.ini", "7")});
          kill(getpid(), SIGTERM);
          if (saving && !platform::CloseSaving()) _exit(8);
          WaitOnADisplayThatDoesNotAnswer();
        },
        ::testing::ExitedWithCode(1),
        "^SIGTERM" + held + (saving ? "not all was saved\\.\n$" : "nothing was saved\\.\n$"));
  }
}

// A signal the program was started to ignore (a background job ignores
// SIGINT) asks nothing and sets no deadline.
TEST(CloseAskedBySignal, ASignalTheProgramWasStartedToIgnoreAsksNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_IGN);
        platform::TerminationAsksTheClose();
        kill(getpid(), SIGINT);
        SleepFor(2s);
        _exit(platform::TakeCloseRequest() ? 8 : 7);
      },
      ::testing::ExitedWithCode(7), "^$");
}

// A start that has not got past what it waits on by its deadline ends the
// program there with its fatal line, written where it was told, and 1; one
// that has got past it in time ends nothing. A close asked meanwhile, with
// nothing yet to save, ends the program at its own, earlier, deadline, with
// 0 and nothing said. A process the waiting thread started
// meanwhile (the video library's bus, which asks the same display) ends
// with the program.
TEST(StartDeadline, AStartPastItsTimeEndsWithItsLineAndTakesWhatItStartedAlong) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const platform::StartDeadline bound("no display: the X display \":7\": it\nhangs", 500ms);
        SleepFor(1500ms);
        _exit(11);
      },
      ::testing::ExitedWithCode(1), "^Fatal error: no display: the X display \":7\": it hangs\n$");
  EXPECT_EXIT(
      {
        { const platform::StartDeadline bound("the start", 300ms); }
        SleepFor(800ms);
        _exit(7);
      },
      ::testing::ExitedWithCode(7), "^$");
  EXPECT_EXIT(
      {
        signal(SIGTERM, SIG_DFL);
        platform::TerminationAsksTheClose();
        const platform::StartDeadline bound("the start", 5s);
        kill(getpid(), SIGTERM);
        SleepFor(1900ms);
        _exit(11);
      },
      ::testing::ExitedWithCode(0), "^$");
  // Written where told (standard error may be caught meanwhile).
  const std::filesystem::path told = std::filesystem::temp_directory_path() / "gelto_faults_start_told";
  std::filesystem::remove(told);
  EXPECT_EXIT(
      {
        const int fd = open(told.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const platform::StartDeadline bound("the start", 200ms, fd);
        SleepFor(1s);
        _exit(11);
      },
      ::testing::ExitedWithCode(1), "^$");
  std::ifstream toldIn(told);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(toldIn), {}), "Fatal error: the start\n");
  std::filesystem::remove(told);

  const std::filesystem::path pidFile = std::filesystem::temp_directory_path() / "gelto_faults_start_child";
  std::filesystem::remove(pidFile);
  EXPECT_EXIT(
      {
        const platform::StartDeadline bound("the start", 700ms);
        const pid_t child = fork();
        if (child == 0) {
          execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
          _exit(127);
        }
        std::ofstream(pidFile) << child << std::flush;
        SleepFor(2s);
        _exit(11);
      },
      ::testing::ExitedWithCode(1), "^Fatal error: the start\n$");
  pid_t child = 0;
  std::ifstream(pidFile) >> child;
  std::filesystem::remove(pidFile);
  ASSERT_GT(child, 0);
  const bool gone = processes::GoneWithin(child, 2s);
  EXPECT_TRUE(gone) << "what the start started ended with the program";
  if (!gone) kill(child, SIGKILL);
}

// Given a watch of its display, the start's time is counted from the
// display's last answer: a start whose display keeps answering outlasts the
// wait many times over, and at its most ends with the line that says so; one
// whose display falls silent ends with the silent line. An answer after the
// deadline has gone sets none, and the watch goes with the deadline. (The
// whole start was given the wait.)
TEST(StartDeadline, AStartWhoseDisplayAnswersIsWaitedForUpToItsMostAndASilentOneItsWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using platform::StartDeadline;
  // The display answers every 50 ms for so long.
  const auto answering = [](std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      StartDeadline::Answered();
      SleepFor(50ms);
    }
  };
  EXPECT_EXIT(
      {
        const StartDeadline bound("it is silent", 1s, "it answers", 10s, nullptr);
        answering(3s);
        _exit(7);
      },
      ::testing::ExitedWithCode(7), "^$");
  EXPECT_EXIT(
      {
        const StartDeadline bound("it is silent", 1s, "it answers, and\nthe start did not end", 2s, nullptr);
        answering(5s);
        _exit(11);
      },
      ::testing::ExitedWithCode(1), "^Fatal error: it answers, and the start did not end\n$");
  EXPECT_EXIT(
      {
        const StartDeadline bound("it is silent", 300ms, "it answers", 10s, nullptr);
        answering(800ms);
        SleepFor(3s);
        _exit(11);
      },
      ::testing::ExitedWithCode(1), "^Fatal error: it is silent\n$");
  EXPECT_EXIT(
      {
        { const StartDeadline bound("it is silent", 300ms, "it answers", 10s, nullptr); }
        StartDeadline::Answered();
        SleepFor(800ms);
        _exit(7);
      },
      ::testing::ExitedWithCode(7), "^$");
  EXPECT_EXIT(
      {
        std::weak_ptr<void> seen;
        {
          auto watch = std::make_shared<int>(1);
          seen = watch;
          const StartDeadline bound("it is silent", 5s, "it answers", 10s, std::move(watch));
          if (seen.expired()) _exit(8);
        }
        _exit(seen.expired() ? 7 : 9);
      },
      ::testing::ExitedWithCode(7), "^$");
}
