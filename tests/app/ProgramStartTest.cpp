// The real program's start under hostile conditions: its standard streams
// closed, a second copy over the same saved files from another runtime
// folder, too little memory for a thread, too few descriptors.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <functional>

#include "support/ProgramRun.h"
#include "support/Sanitizers.h"

using namespace program;

namespace {
// The program started as Spawn starts it, but with no descriptor of the
// test's open in it, and then Prepare (closing standard streams, setting
// limits) run in the child just before it starts.
pid_t SpawnPrepared(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                    const std::string& log, const std::function<void()>& prepare) {
  return Spawn(argv, env, log, -1, [&] {
    close_range(3, ~0U, 0);
    prepare();
  });
}

// The program with too little address space for any thread: each thread's
// stack is as large as the stack limit, and that limit is set above the
// limit of address space, wherever the rest of the game fits.
pid_t SpawnWithoutRoomForThreads(const std::string& program, const std::map<std::string, std::string>& env,
                                 const fs::path& log) {
  return SpawnPrepared({program}, env, log.string(), [] {
    const rlimit stack{1'000'000'000, 1'000'000'000}, space{300'000'000, 300'000'000};
    setrlimit(RLIMIT_STACK, &stack);
    setrlimit(RLIMIT_AS, &space);
  });
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// With standard streams closed (a launcher that gives none) and a line to
// write (no sound device), the line goes nowhere: not into the lock file nor
// into the X connection. The window shows, a close request ends the game
// with 0, and the settings are saved.
TEST_F(ProgramWindow, WithItsStandardStreamsClosedItShowsItsWindowAndSavesAtTheClose) {
  struct Case {
    const char* name;
    std::vector<int> closed;
  } cases[] = {{"input, output and error closed", {0, 1, 2}}, {"error closed", {2}}};
  Env["SDL_AUDIODRIVER"] = "nosuchdevice";
  const fs::path lockFile = Run.Path / "nmkgeltogmfree";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"Form.ini", "Gelto.ini", "ranking.dat"}) fs::remove(Data / name);
    fs::remove(lockFile);
    const fs::path log = Run.Path / "game.log";
    pid_t pid = SpawnPrepared({Program()}, Env, log.string(), [&] {
      for (int fd : c.closed) close(fd);
    });
    ASSERT_GT(pid, 0);
    Geometry g;
    EXPECT_TRUE(Display.WaitForSize(pid, 624, 480, g)) << "the window shows";
    EXPECT_TRUE(WaitUntilItClosesOnRequest(pid));
    kill(pid, SIGTERM);
    const int rc = WaitExit(pid, 30);
    if (rc == -1) Kill(pid);
    EXPECT_EQ(rc, 0) << "a close request ends the game";
    EXPECT_TRUE(fs::exists(Data / "Gelto.ini")) << "the settings are saved";
    EXPECT_TRUE(fs::exists(Data / "Form.ini")) << "and the window's place";
    EXPECT_EQ(Contents(lockFile), "") << "nothing is written into the lock file";
    if (c.closed.size() == 1) {
      EXPECT_EQ(Contents(log), "") << "standard output has nothing to say";
    }
  }
}

// Two copies started from different runtime folders (a desktop session and
// an ssh login) over one folder of saved files: the second ends at once and
// silently, as a second copy in the same session does; the first plays on
// and holds the data folder's lock. The lock goes with the process however
// it ends: after a kill the next start plays.
TEST_F(ProgramFolder, ASecondCopyFromAnotherRuntimeFolderOverTheSameDataEndsAtOnce) {
  auto runtime = [&](const char* name) {
    fs::create_directories(Run.Path / name);
    auto env = Env;
    env["XDG_RUNTIME_DIR"] = (Run.Path / name).string();
    return env;
  };
  const auto desktop = runtime("desktop"), login = runtime("login");
  pid_t first = Spawn({Program()}, desktop, (Run.Path / "first.log").string());
  ASSERT_TRUE(WaitUntilItClosesOnRequest(first)) << Contents(Run.Path / "first.log");
  EXPECT_TRUE(HoldsLock(first, Data)) << "the first copy holds the data folder";
  pid_t second = Spawn({Program()}, login, (Run.Path / "second.log").string());
  const int rc2 = WaitExit(second, 10);
  if (rc2 == -1) Stop(second);
  EXPECT_EQ(rc2, 0) << "the second copy ends by itself at once";
  EXPECT_EQ(Contents(Run.Path / "second.log"), "") << "and says nothing";
  EXPECT_FALSE(Ended(first)) << "the first copy plays on";
  kill(first, SIGKILL);
  WaitExit(first, 10);
  pid_t third = Spawn({Program()}, login, (Run.Path / "third.log").string());
  EXPECT_TRUE(WaitUntilItClosesOnRequest(third)) << "after a kill the next copy plays: "
                                                 << Contents(Run.Path / "third.log");
  const int rc3 = Terminate(third);
  EXPECT_EQ(rc3, 0);
  EXPECT_EQ(Contents(Run.Path / "third.log"), "");
}

// A data folder no file can be written to (a copy on a read-only disk) still
// takes the lock: the second copy ends at once there too. (Permission bits do
// not stop the system's administrator: as root the folder is only as
// read-only as its bits say.)
TEST_F(ProgramFolder, AReadOnlyDataFolderStillKeepsASecondCopyOut) {
  fs::permissions(Data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  auto other = Env;
  fs::create_directories(Run.Path / "login");
  other["XDG_RUNTIME_DIR"] = (Run.Path / "login").string();
  pid_t first = Spawn({Program()}, Env, (Run.Path / "first.log").string());
  const bool plays = WaitUntilItClosesOnRequest(first);
  EXPECT_TRUE(plays) << Contents(Run.Path / "first.log");
  if (plays) {
    EXPECT_TRUE(HoldsLock(first, Data));
    pid_t second = Spawn({Program()}, other, (Run.Path / "second.log").string());
    const int rc2 = WaitExit(second, 10);
    if (rc2 == -1) Stop(second);
    EXPECT_EQ(rc2, 0);
    EXPECT_EQ(Contents(Run.Path / "second.log"), "");
  }
  kill(first, SIGTERM);
  if (WaitExit(first, 30) == -1) Stop(first);
  fs::permissions(Data, fs::perms::owner_all, fs::perm_options::add);
}

// With too little address space for the frame timer's thread, the failure
// that reaches the top ends the game through the fatal exit: one line naming
// what failed, status 1, not the C++ runtime's own words (the sound
// device's thread fails first, and the game says so and goes on).
TEST_F(ProgramFolder, WithTooLittleMemoryForAThreadItEndsWithTheFatalLine) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need far more address space than the game";
  const fs::path log = Run.Path / "game.log";
  pid_t pid = SpawnWithoutRoomForThreads(Program(), Env, log);
  const int rc = WaitExit(pid, 30);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 1);
  const std::string text = Contents(log);
  const size_t fatal = text.find("Fatal error: ");
  ASSERT_NE(fatal, std::string::npos) << text;
  EXPECT_TRUE(fatal == 0 || text[fatal - 1] == '\n') << text;
  EXPECT_EQ(text.compare(fatal, 46, "Fatal error: the frame timer could not start: "), 0) << text;
  EXPECT_EQ(text.find("Fatal error", fatal + 1), std::string::npos) << "one fatal line: " << text;
  EXPECT_EQ(text.find("terminate called"), std::string::npos) << text;
}

// The same failure in a window: it comes as the frame loop starts, outside
// the loop's own answer to a fault, and still gets the fatal message, not
// the line alone. The program waits at the message; a request to close then
// ends it at once with the fatal status.
TEST_F(ProgramWindow, WithTooLittleMemoryForAThreadTheFatalMessageShowsUnderXvfb) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need far more address space than the game";
  const fs::path log = Run.Path / "game.log";
  pid_t pid = SpawnWithoutRoomForThreads(Program(), Env, log);
  bool up = false;
  int x = 0, y = 0;
  for (int i = 0; i < 60 && !up && !Ended(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    up = Display.FindMessageBox(Run.Path, x, y);
  }
  EXPECT_TRUE(up) << "no fatal message; " << Contents(log);
  EXPECT_EQ(Terminate(pid), 1);
  EXPECT_EQ(Contents(log).find("Fatal error: the frame timer could not start: "), Contents(log).find("Fatal error"))
      << Contents(log);
}

// Out of descriptors before the window opens, the line says so, whichever
// step ran out: the display's probe or the video library's own connection.
TEST_F(ProgramWindow, OutOfDescriptorsTheFatalLineGivesTheRealCause) {
  // The sanitizers' runtime needs descriptors of its own (it checks memory
  // through a pipe) and reports faults of its own without them.
  if (kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  for (int most : {5, 6, 7}) {
    SCOPED_TRACE("at most " + std::to_string(most) + " descriptors");
    const fs::path log = Run.Path / "game.log";
    pid_t pid = SpawnPrepared({Program()}, Env, log.string(), [most] {
      const rlimit limit{static_cast<rlim_t>(most), static_cast<rlim_t>(most)};
      setrlimit(RLIMIT_NOFILE, &limit);
    });
    const int rc = WaitExit(pid, 30);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 1);
    const std::string text = Contents(log);
    const std::string line = text.substr(0, text.find('\n'));
    EXPECT_EQ(line.rfind("Fatal error: ", 0), 0u) << text;
    EXPECT_NE(Lower(line).find("too many open files"), std::string::npos) << text;
  }
}
