#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/Ticker.h"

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
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  {
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Path(), folder + "/nmkgeltogmfree");
    EXPECT_TRUE(lock.Acquired());
  }
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(folder);
}

// Where no one could see the box, as the window's display answer has it (no
// display named, a video driver that shows nothing), its text goes to
// standard error; so it does where the box cannot be shown.
TEST(MessageBox, WithoutADisplayTheTextGoesToStandardError) {
  struct Case {
    const char* driver;   // SDL_VIDEODRIVER
    const char* display;  // DISPLAY
  } cases[] = {{"dummy", nullptr}, {"dummy", ":65431"}, {"offscreen", ":65431"},
               {nullptr, nullptr}, {"x11", nullptr}, {nullptr, ":65431"}};
  const char* names[] = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    saved[i] = v ? v : "";
  }
  unsetenv("WAYLAND_DISPLAY");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver ? c.driver : "(no driver)") + " on " + (c.display ? c.display : "(none)"));
    if (c.driver) setenv("SDL_VIDEODRIVER", c.driver, 1); else unsetenv("SDL_VIDEODRIVER");
    if (c.display) setenv("DISPLAY", c.display, 1); else unsetenv("DISPLAY");
    testing::internal::CaptureStderr();
    platform::ShowMessageBox("ぽてり", "エラーが発生しました\r\nアプリケーションを終了します");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ぽてり\nエラーが発生しました\nアプリケーションを終了します\n");
  }
  for (int i = 0; i < 3; ++i)
    if (had[i]) setenv(names[i], saved[i].c_str(), 1); else unsetenv(names[i]);
}

TEST(MessageBox, ASinkCatchesTheBox) {
  std::string got;
  platform::SetMessageBoxSink([&](const std::string& t, const std::string& m) { got = t + "|" + m; });
  platform::ShowMessageBox("T", "a\r\nb");
  platform::SetMessageBoxSink(nullptr);
  EXPECT_EQ(got, "T|a\r\nb");
}
