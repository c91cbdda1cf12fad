#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Faults.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/Ticker.h"
#include "tests/support/MuteDisplay.h"
#include "tests/support/ScopedEnv.h"

TEST(Clock, DeadlinesCompareBySignedDifferenceAcrossTheWrap) {
  struct Case { uint32_t now, deadline; bool reached; } cases[] = {
      {100, 100, true},          {99, 100, false},        {101, 100, true},
      {0xFFFFFFF0u, 10, false},  {5, 0xFFFFFFF0u, true},  {0, 0xFFFFFFFFu, true},
      {0xFFFFFFFFu, 0, false},   {0x80000000u, 0, false}, {0x7FFFFFFFu, 0, true}};
  for (auto c : cases) EXPECT_EQ(platform::DeadlineReached(c.now, c.deadline), c.reached) << c.now << " " << c.deadline;
  EXPECT_EQ(platform::MsDiff(5, 0xFFFFFFFBu), 10);
  EXPECT_EQ(platform::MsDiff(0xFFFFFFFBu, 5), -10);
}

TEST(Clock, FakeClockDrivesNowAndSleep) {
  {
    platform::FakeClock fake(0xFFFFFFF0u);
    EXPECT_EQ(platform::NowMs(), 0xFFFFFFF0u);
    platform::SleepMs(300);  // no real wait
    EXPECT_EQ(platform::NowMs(), 0xFFFFFFF0ull + 300);
    EXPECT_EQ(platform::NowMs32(), 0x11Cu);  // wrapped
    fake.Advance(4);
    EXPECT_EQ(fake.Now(), 0xFFFFFFF0ull + 304);
    fake.Set(7);
    EXPECT_EQ(platform::NowMs32(), 7u);
  }
  uint64_t a = platform::NowMs();
  uint64_t b = platform::NowMs();
  EXPECT_LE(a, b);
  EXPECT_GT(a, 7u);
}

TEST(Ticker, StartAndStopAreIdempotentAndTheCallbackComes) {
  std::atomic<int> calls{0};
  std::atomic<uint64_t> total{0};
  platform::Ticker ticker([&](uint32_t elapsed) {
    total += elapsed;
    ++calls;
  });
  EXPECT_FALSE(ticker.Running());
  ticker.Stop();
  ticker.Start();
  ticker.Start();
  EXPECT_TRUE(ticker.Running());
  for (int i = 0; i < 10000 && calls.load() < 3; ++i) platform::SleepMs(1);
  EXPECT_GE(calls.load(), 3);
  ticker.Stop();
  ticker.Stop();
  EXPECT_FALSE(ticker.Running());
  int after = calls.load();
  ticker.Start();
  for (int i = 0; i < 10000 && calls.load() == after; ++i) platform::SleepMs(1);
  EXPECT_GT(calls.load(), after);
}

TEST(Ticker, DestroyingARunningTickerStopsIt) {
  std::atomic<int> calls{0};
  {
    platform::Ticker ticker([&](uint32_t) { ++calls; });
    ticker.Start();
    for (int i = 0; i < 10000 && calls.load() == 0; ++i) platform::SleepMs(1);
  }
  int after = calls.load();
  platform::SleepMs(5);
  EXPECT_EQ(calls.load(), after);
  EXPECT_GT(after, 0);
}

namespace {
std::string LockFolder() {
  std::string dir = ::testing::TempDir() + "gelto_lock_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  return dir;
}

// Exit status of a child process that tries the same lock: 0 taken, 1 refused.
int LockInChild(const std::string& folder) {
  pid_t pid = fork();
  if (pid == 0) {
    platform::InstanceLock lock("nmkgeltogmfree", folder);
    _exit(lock.Acquired() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(InstanceLock, ASecondCopyIsRefusedUntilTheFirstEnds) {
  std::string folder = LockFolder();
  {
    platform::InstanceLock first("nmkgeltogmfree", folder);
    EXPECT_TRUE(first.Acquired());
    EXPECT_EQ(first.Path(), folder + "/nmkgeltogmfree");
    EXPECT_EQ(LockInChild(folder), 1);
    platform::InstanceLock again("nmkgeltogmfree", folder);
    EXPECT_FALSE(again.Acquired());
  }
  EXPECT_EQ(LockInChild(folder), 0);
  std::filesystem::remove_all(folder);
}

// The system's message box is shown from a child forked without exec; the
// lock must not outlive the program in it.
TEST(InstanceLock, AChildForkedWithoutExecDoesNotKeepIt) {
  std::string folder = LockFolder();
  auto first = std::make_unique<platform::InstanceLock>("nmkgeltogmfree", folder);
  ASSERT_TRUE(first->Acquired());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Up and waiting, as the box waits for its OK.
    if (write(ready[1], "", 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char up = 0;
  ASSERT_EQ(read(ready[0], &up, 1), 1);
  close(ready[0]);
  first.reset();  // the program has ended; its child still runs
  EXPECT_EQ(LockInChild(folder), 0) << "the next copy takes the lock";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  std::filesystem::remove_all(folder);
}

TEST(InstanceLock, UsesTheRuntimeFolder) {
  std::string folder = LockFolder();
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.c_str());
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Path(), folder + "/nmkgeltogmfree");
    EXPECT_TRUE(lock.Acquired());
  }
  std::filesystem::remove_all(folder);
}

// A folder where no lock can be made is no lock: it passes to the next
// folder, which keeps a second copy out as the first would have.
TEST(InstanceLock, AFolderWhereNoLockCanBeMadePassesToTheNext) {
  namespace fs = std::filesystem;
  const fs::path root = LockFolder();
  const fs::path good = root / "good";
  fs::create_directories(good);
  enum class Kind { File, Missing, ReadOnly, LockIsALink, LockIsAFolder };
  struct Case {
    const char* name;
    Kind kind;
  } cases[] = {{"a file", Kind::File},
               {"a missing folder", Kind::Missing},
               {"a read-only folder", Kind::ReadOnly},
               {"the lock file a link", Kind::LockIsALink},
               {"the lock file a folder", Kind::LockIsAFolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path bad = root / "bad";
    fs::permissions(root, fs::perms::owner_all);
    std::error_code ec;
    if (fs::exists(bad, ec)) fs::permissions(bad, fs::perms::owner_all, ec);
    fs::remove_all(bad);
    switch (c.kind) {
      case Kind::File:
        std::ofstream(bad) << "not a folder";
        break;
      case Kind::Missing:
        break;
      case Kind::ReadOnly:
        fs::create_directories(bad);
        fs::permissions(bad, fs::perms::owner_read | fs::perms::owner_exec);
        // The system's administrator writes into any folder it may read.
        if (access(bad.c_str(), W_OK) == 0) {
          std::printf("[  NOTE    ] %s: not shown, this user writes into read-only folders\n", c.name);
          continue;
        }
        break;
      case Kind::LockIsALink:
        fs::create_directories(bad);
        fs::create_symlink(good / "elsewhere", bad / "nmkgeltogmfree");
        break;
      case Kind::LockIsAFolder:
        fs::create_directories(bad / "nmkgeltogmfree");
        break;
    }
    {
      platform::InstanceLock lock("nmkgeltogmfree", std::vector<std::string>{bad.string(), good.string()});
      EXPECT_TRUE(lock.Acquired());
      EXPECT_FALSE(lock.Unguarded());
      EXPECT_EQ(lock.Path(), (good / "nmkgeltogmfree").string());
      EXPECT_EQ(LockInChild(good.string()), 1) << "a second copy stays out";
    }
    EXPECT_EQ(LockInChild(good.string()), 0) << "and comes in once the first has gone";
    EXPECT_FALSE(fs::exists(good / "elsewhere")) << "a link in the lock's place is never followed";
  }
  std::error_code ec;
  fs::permissions(root / "bad", fs::perms::owner_all, ec);
  fs::remove_all(root);
}

// A lock another copy holds refuses at once: the next folder is not asked,
// or two copies would each hold a lock of their own.
TEST(InstanceLock, AHeldLockRefusesWithoutAskingTheNextFolder) {
  namespace fs = std::filesystem;
  const fs::path root = LockFolder();
  fs::create_directories(root / "first");
  fs::create_directories(root / "second");
  platform::InstanceLock first("nmkgeltogmfree", (root / "first").string());
  ASSERT_TRUE(first.Acquired());
  platform::InstanceLock again("nmkgeltogmfree",
                               std::vector<std::string>{(root / "first").string(), (root / "second").string()});
  EXPECT_FALSE(again.Acquired());
  EXPECT_FALSE(again.Unguarded());
  EXPECT_FALSE(fs::exists(root / "second" / "nmkgeltogmfree"));
  fs::remove_all(root);
}

// Where no folder takes the lock the game still plays; what failed where is
// there to be said.
TEST(InstanceLock, ALockMadeNowhereLetsTheGamePlayAndSaysWhereItFailed) {
  namespace fs = std::filesystem;
  const fs::path root = LockFolder();
  std::ofstream(root / "file") << "not a folder";
  const std::string file = (root / "file").string(), missing = (root / "missing").string();
  platform::InstanceLock lock("nmkgeltogmfree", std::vector<std::string>{file, missing});
  EXPECT_TRUE(lock.Acquired());
  EXPECT_TRUE(lock.Unguarded());
  EXPECT_EQ(lock.Failure(), file + "/nmkgeltogmfree: " + std::strerror(ENOTDIR) + "; " + missing +
                                "/nmkgeltogmfree: " + std::strerror(ENOENT));
  fs::remove_all(root);
}

TEST(InstanceLock, TheFoldersAreAnAbsoluteRuntimeFolderThenTmp) {
  struct Case {
    const char* runtime;  // null: unset
    std::vector<std::string> folders;
  } cases[] = {{nullptr, {"/tmp"}},
               {"", {"/tmp"}},
               {"run/user/1000", {"/tmp"}},
               {"/run/user/1000", {"/run/user/1000", "/tmp"}},
               {"/tmp", {"/tmp"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime ? c.runtime : "unset");
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(platform::LockFolders(), c.folders);
  }
}

// A program started with standard streams closed: each closed one gets
// /dev/null, the open ones stay as they are, and what the program opens
// next takes a number above them (a lock file on 2 would get the lines meant
// for standard error).
TEST(StandardStreams, TheClosedOnesGetDevNullBeforeAnythingElseIsOpened) {
  struct Case {
    const char* name;
    std::vector<int> closed;
  } cases[] = {{"all three", {0, 1, 2}}, {"error alone", {2}}, {"input and error", {0, 2}}, {"none", {}}};
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int kept[2];
    ASSERT_EQ(pipe(kept), 0);  // what stays open is one end of this pipe
    const pid_t pid = fork();
    if (pid == 0) {
      for (int fd = 0; fd <= 2; ++fd) dup2(kept[1], fd);
      close(kept[0]);
      close(kept[1]);
      for (int fd : c.closed) close(fd);
      platform::KeepStandardStreamsOpen();
      for (int fd = 0; fd <= 2; ++fd) {
        struct stat st {};
        if (fstat(fd, &st) != 0) _exit(10 + fd);
        const bool isNull = st.st_rdev == null.st_rdev && S_ISCHR(st.st_mode);
        const bool wasClosed = std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
        if (isNull != wasClosed) _exit(20 + fd);
      }
      const int next = open("/dev/null", O_RDONLY);
      _exit(next > 2 ? 0 : 30);
    }
    close(kept[0]);
    close(kept[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1x: a stream not open, 2x: /dev/null where it should not be or not "
                                         "where it should, 30: the next file on a standard stream";
  }
}

// An exception nothing catches ends the program with one fatal line naming
// it and the status given, not the C++ runtime's words.
TEST(UncaughtException, EndsTheProgramWithTheFatalLineAndItsStatus) {
  const std::string log = ::testing::TempDir() + "gelto_uncaught_" + std::to_string(getpid());
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 2);
    platform::EndUncaughtExceptionsFatally(1);
    // A thread with no handler of its own.
    std::thread([] { throw std::runtime_error("the test's fault"); }).join();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "not ended by a signal (abort)";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Fatal error: the test's fault\n");
  std::filesystem::remove(log);
}

// The lock on a folder of saved files: a second one, in this process or in
// another, is refused while the first is held, also on a folder whose bits
// refuse writes; where the folder cannot be locked (a file) the game plays
// and is told why; a folder that is not there holds nothing to guard.
TEST(FolderLock, ASecondCopyOverTheFolderIsRefusedUntilTheFirstEnds) {
  namespace fs = std::filesystem;
  const fs::path root = LockFolder();
  struct Case {
    const char* name;
    bool readOnly;
  } cases[] = {{"a folder", false}, {"a read-only folder", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = root / "Data";
    fs::create_directories(data);
    if (c.readOnly) fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    {
      platform::FolderLock first(data.string());
      EXPECT_TRUE(first.Acquired());
      EXPECT_FALSE(first.Unguarded()) << first.Failure();
      platform::FolderLock again(data.string());
      EXPECT_FALSE(again.Acquired());
      pid_t pid = fork();
      if (pid == 0) {
        platform::FolderLock other(data.string());
        _exit(other.Acquired() ? 0 : 1);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << "another process is refused";
    }
    platform::FolderLock next(data.string());
    EXPECT_TRUE(next.Acquired()) << "the lock went with the first";
    fs::permissions(data, fs::perms::owner_all);
  }
  std::ofstream(root / "file") << "not a folder";
  platform::FolderLock onAFile((root / "file").string());
  EXPECT_TRUE(onAFile.Acquired());
  EXPECT_TRUE(onAFile.Unguarded());
  EXPECT_EQ(onAFile.Failure(), (root / "file").string() + ": Not a directory");
  platform::FolderLock missing((root / "missing").string());
  EXPECT_TRUE(missing.Acquired());
  EXPECT_FALSE(missing.Unguarded());
  fs::remove_all(root);
}

namespace {
namespace fs = std::filesystem;

// Where zenity is for the video library's box, which falls back on it:
// as the PATH has it (installed or not), a zenity that cannot show the box
// (it says why on standard error and exits with 1, as zenity does where it
// cannot open the display), or none at all.
enum class Zenity { AsInstalled, Failing, Missing };

// A folder holding a failing zenity, or an empty one, as the whole PATH.
class ZenityFolder {
 public:
  explicit ZenityFolder(Zenity z)
      : FPath(fs::temp_directory_path() / ("gelto_zenity_" + std::to_string(getpid()))), FPathVar("PATH", nullptr) {
    if (z == Zenity::AsInstalled) {
      if (const char* path = std::getenv("PATH")) setenv("PATH", path, 1);
      return;
    }
    fs::remove_all(FPath);
    fs::create_directories(FPath);
    if (z == Zenity::Failing) {
      std::ofstream(FPath / "zenity") << "#!/bin/sh\necho 'Gtk-WARNING **: cannot open display' >&2\nexit 1\n";
      fs::permissions(FPath / "zenity", fs::perms::owner_all);
    }
    setenv("PATH", FPath.c_str(), 1);
  }
  ~ZenityFolder() { fs::remove_all(FPath); }
  ZenityFolder(const ZenityFolder&) = delete;
  ZenityFolder& operator=(const ZenityFolder&) = delete;

 private:
  fs::path FPath;
  ScopedEnv FPathVar;  // the PATH before, put back
};

}  // namespace

// Where no one could see the box, as the window's display answer has it (no
// display named, a video driver that shows nothing), its text goes to
// standard error; so it does where the display named does not answer, and
// where the box cannot be shown. Each holds with zenity as installed here,
// with a zenity that cannot show the box, and with none; and where the
// display answers the game but the box still cannot be shown there (a
// compositor's socket that answers the game's round trip and no more: the
// video library's own box cannot open it, and zenity fails or is missing),
// the text still comes, after whatever zenity said of itself.
TEST(MessageBox, WithoutADisplayTheTextGoesToStandardError) {
  struct Case {
    const char* driver;   // SDL_VIDEODRIVER
    const char* display;  // DISPLAY
  } cases[] = {{"dummy", nullptr}, {"dummy", ":65431"}, {"offscreen", ":65431"},
               {nullptr, nullptr}, {"x11", nullptr}, {nullptr, ":65431"}, {"x11", ":65431"}};
  const std::string text = "ぽてり\nエラーが発生しました\nアプリケーションを終了します\n";
  ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
  for (Zenity z : {Zenity::AsInstalled, Zenity::Failing, Zenity::Missing}) {
    SCOPED_TRACE(z == Zenity::AsInstalled ? "zenity as installed" : z == Zenity::Failing ? "a failing zenity"
                                                                                        : "no zenity");
    ZenityFolder zenity(z);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.driver ? c.driver : "(no driver)") + " on " + (c.display ? c.display : "(none)"));
      ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
      ScopedEnv display("DISPLAY", c.display);
      testing::internal::CaptureStderr();
      platform::ShowMessageBox("ぽてり", "エラーが発生しました\r\nアプリケーションを終了します");
      EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
    }
    // A real zenity would wait for that compositor without end.
    if (z == Zenity::AsInstalled) continue;
    mute::Server compositor;
    ASSERT_TRUE(compositor.Start(fs::temp_directory_path() / ("gelto_wl_" + std::to_string(getpid())),
                                 mute::Answer::RoundTrip));
    ScopedEnv driver("SDL_VIDEODRIVER", "wayland");
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", compositor.Path.c_str());
    testing::internal::CaptureStderr();
    platform::ShowMessageBox("ぽてり", "エラーが発生しました\r\nアプリケーションを終了します");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said.size() >= text.size() && said.compare(said.size() - text.size(), text.size(), text) == 0)
        << said;
  }
}

TEST(MessageBox, ASinkCatchesTheBox) {
  std::string got;
  platform::SetMessageBoxSink([&](const std::string& t, const std::string& m) { got = t + "|" + m; });
  platform::ShowMessageBox("T", "a\r\nb");
  platform::SetMessageBoxSink(nullptr);
  EXPECT_EQ(got, "T|a\r\nb");
}
