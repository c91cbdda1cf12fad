// Where the window and its message box show, and what a display that cannot
// be used is told by.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Display.h"
#include "support/MuteDisplay.h"
#include "support/ScopedEnv.h"
#include "support/Xvfb.h"

namespace {
namespace fs = std::filesystem;
using platform::DisplayChoice;
using platform::DisplayProbe;
using platform::NamedDisplay;
using Kind = DisplayChoice::Kind;
using Protocol = NamedDisplay::Protocol;

// A folder of the test's own, gone with the object.
struct Folder {
  Folder() {
    Path = fs::temp_directory_path() /
           ("gelto_display_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~Folder() { fs::remove_all(Path); }
  fs::path Path;
};

// A Unix socket at Path; it answers connections while Listening.
int BoundSocket(const fs::path& path, bool listening) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return -1;
  if (listening && listen(fd, 4) != 0) return -1;
  return fd;
}
}  // namespace

// One answer for the window and for its message box: where SDL_VIDEODRIVER
// names a driver that shows nothing, the window opens on it as asked and the
// box's text goes to standard error, as no one could see either.
TEST(DisplayChoice, TheVariablesGiveTheWindowAndTheMessageBoxOneAnswer) {
  struct Case {
    const char* driver;
    const char* x;
    const char* wayland;
    Kind is;
    std::vector<std::pair<Protocol, std::string>> displays;
    bool seen;
    const char* why;
  } cases[] = {
      {"", "", "", Kind::NoneNamed, {}, false, "DISPLAY and WAYLAND_DISPLAY are unset"},
      {"", ":0", "", Kind::Displays, {{Protocol::X11, ":0"}}, true, ""},
      {"", "", "wayland-1", Kind::Displays, {{Protocol::Wayland, "wayland-1"}}, true, ""},
      {"", ":0", "wayland-1", Kind::Displays, {{Protocol::X11, ":0"}, {Protocol::Wayland, "wayland-1"}}, true, ""},
      {"dummy", ":0", "wayland-1", Kind::ShowsNothing, {}, false, ""},
      {"DUMMY", "", "", Kind::ShowsNothing, {}, false, ""},
      {"offscreen", ":0", "", Kind::ShowsNothing, {}, false, ""},
      {"x11", "", "wayland-1", Kind::NoneNamed, {}, false, "SDL_VIDEODRIVER is x11 and DISPLAY is unset"},
      {"x11", ":0", "wayland-1", Kind::Displays, {{Protocol::X11, ":0"}}, true, ""},
      {"wayland", ":0", "", Kind::Displays, {{Protocol::Wayland, "wayland-0"}}, true, ""},
      {"Wayland", ":0", "wayland-1", Kind::Displays, {{Protocol::Wayland, "wayland-1"}}, true, ""},
      {"kmsdrm", "", "", Kind::OtherDriver, {}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("SDL_VIDEODRIVER=") + c.driver + " DISPLAY=" + c.x + " WAYLAND_DISPLAY=" + c.wayland);
    const DisplayChoice got = platform::ChooseDisplay([&](const char* name) -> std::string {
      if (std::strcmp(name, "SDL_VIDEODRIVER") == 0) return c.driver;
      if (std::strcmp(name, "DISPLAY") == 0) return c.x;
      if (std::strcmp(name, "WAYLAND_DISPLAY") == 0) return c.wayland;
      return "";
    });
    EXPECT_EQ(got.Is, c.is);
    EXPECT_EQ(got.Driver, c.driver);
    std::vector<std::pair<Protocol, std::string>> displays;
    for (const NamedDisplay& d : got.Displays) displays.emplace_back(d.Is, d.Name);
    EXPECT_EQ(displays, c.displays);
    EXPECT_EQ(got.Seen(), c.seen);
    EXPECT_EQ(got.Why, c.why);
  }
}

TEST(DisplayChoice, ADisplaysNameIsShownOnOneLineOfReasonableLength) {
  EXPECT_EQ(platform::DisplayTitle({Protocol::X11, ":0"}), "the X display \":0\"");
  EXPECT_EQ(platform::DisplayTitle({Protocol::Wayland, "wayland-0"}), "the Wayland display \"wayland-0\"");
  EXPECT_EQ(platform::DisplayTitle({Protocol::X11, "a\nb\x1b" "c"}), "the X display \"a b?c\"");
  EXPECT_EQ(platform::DisplayTitle({Protocol::X11, std::string(5000, 'x')}),
            "the X display \"" + std::string(100, 'x') + "...\"");
}

// A display is asked once and told by what kept it from answering; a name
// that is no display's name is not asked again.
TEST(DisplayProbe, SaysWhyADisplayCannotBeUsed) {
  Folder run;
  const fs::path up = run.Path / "wayland-up", dead = run.Path / "wayland-dead";
  mute::Server compositor;
  ASSERT_TRUE(compositor.Start(up, mute::Answer::RoundTrip));
  const int closed = BoundSocket(dead, false);
  ASSERT_GE(closed, 0);
  close(closed);  // its file stays, and nothing answers there
  const std::string at = run.Path.string();
  struct Case {
    Protocol is;
    std::string name;
    const char* runtime;  // XDG_RUNTIME_DIR
    std::string why;
    bool lasting;
  } cases[] = {
      {Protocol::X11, ":65431", nullptr, "no X server answers there", false},
      {Protocol::X11, "no display here", nullptr, "that is not the name of an X display", true},
      {Protocol::X11, ":65431.x", nullptr, "that is not the name of an X display", true},
      {Protocol::Wayland, "wayland-up", at.c_str(), "", false},
      {Protocol::Wayland, up.string(), nullptr, "", false},
      {Protocol::Wayland, "wayland-9", at.c_str(),
       "no compositor answers at " + at + "/wayland-9 (No such file or directory)", false},
      {Protocol::Wayland, "wayland-dead", at.c_str(),
       "no compositor answers at " + at + "/wayland-dead (Connection refused)", false},
      {Protocol::Wayland, "wayland-up", nullptr, "XDG_RUNTIME_DIR, the folder of its socket, is unset", true},
      {Protocol::Wayland, std::string(200, 'w'), at.c_str(), "the path of its socket is too long", true},
  };
  for (const Case& c : cases) {
    const NamedDisplay display{c.is, c.name};
    SCOPED_TRACE(platform::DisplayTitle(display));
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    testing::internal::CaptureStderr();
    const DisplayProbe probe(display);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(probe.Why(), c.why);
    EXPECT_EQ(probe.Answered(), c.why.empty());
    EXPECT_EQ(probe.Lasting(), c.lasting);
  }
}

// A display that takes the connection and then says nothing, garbage, or
// half of what it must is given its time to answer and no more; asking it
// again would keep the player waiting as long again. A compositor that
// answers the round trip answers.
TEST(DisplayProbe, ADisplayThatTakesTheConnectionAndNeverAnswersIsGivenUpInItsTime) {
  Folder run;
  mute::FreeXDisplay x;
  if (x.Number < 0) GTEST_SKIP() << "no free X display number to put a socket at";
  constexpr std::chrono::milliseconds kWait{300};
  const std::string noAnswer = "it does not answer (no whole answer came within 300 ms)";
  struct Case {
    const char* name;
    Protocol is;
    mute::Answer answer;
    std::string why;
  } cases[] = {
      {"an X socket that says nothing", Protocol::X11, mute::Answer::Nothing, noAnswer},
      {"an X socket that says garbage", Protocol::X11, mute::Answer::Garbage, noAnswer},
      {"half an X setup reply", Protocol::X11, mute::Answer::HalfASetup, noAnswer},
      {"a compositor's socket that says nothing", Protocol::Wayland, mute::Answer::Nothing, noAnswer},
      {"a compositor's socket that says garbage", Protocol::Wayland, mute::Answer::Garbage,
       "what it answers is not a compositor's word"},
      {"a compositor that answers", Protocol::Wayland, mute::Answer::RoundTrip, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isX = c.is == Protocol::X11;
    std::future<std::pair<std::string, bool>> asked;
    {
      mute::Server server;
      ASSERT_TRUE(server.Start(isX ? x.SocketPath() : run.Path / "wayland-mute", c.answer));
      const NamedDisplay display{c.is, isX ? x.Name() : server.Path.string()};
      asked = std::async(std::launch::async, [display, kWait] {
        const DisplayProbe probe(display, kWait);
        return std::make_pair(probe.Why(), probe.Lasting());
      });
      // A probe that waited for ever ends as the server goes and its
      // connection with it.
      EXPECT_EQ(asked.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the probe waited on";
    }
    const auto [why, lasting] = asked.get();
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(lasting, !c.why.empty());
  }
}

// An X server that refuses this program says why on standard error: the
// probe takes it as its answer, and nothing of it reaches standard error.
TEST(DisplayProbe, AnXServerThatRefusesIsToldByWhatItSays) {
  Folder run;
  fs::path server, client;
  if (!xvfb::RefusingAccess(run.Path, server, client)) GTEST_SKIP() << "xauth is not installed";
  std::string why;
  xvfb::VirtualDisplay open, refusing;
  fs::create_directories(run.Path / "open");
  fs::create_directories(run.Path / "refusing");
  if (!open.Start(run.Path / "open", why) || !refusing.Start(run.Path / "refusing", why, {"-auth", server.string()}))
    GTEST_SKIP() << "no virtual X display: " << why;
  ScopedEnv xauthority("XAUTHORITY", client.c_str());
  {
    const DisplayProbe probe({Protocol::X11, open.Display});
    EXPECT_TRUE(probe.Answered()) << probe.Why();
  }
  testing::internal::CaptureStderr();
  const DisplayProbe probe({Protocol::X11, refusing.Display});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(probe.Why(), "the server refused the connection: Authorization required, but no authorization protocol specified");
  EXPECT_FALSE(probe.Lasting());
}

// Out of descriptors no display can be reached, however it would answer: the
// probe names that as the cause, not the display, and with descriptors to
// spare it says nothing of them.
TEST(DisplayProbe, OutOfDescriptorsTheCauseIsTheirLack) {
  // The words count the descriptors in use against the limit, and say that
  // what is left is too few ("3 are open, and the limit is 4" reads as room to spare).
  struct Case {
    int free;  // descriptors left beside standard input, output and error
    const char* shortage;
  } cases[] = {
      {0, "too many open files: 3 of the 3 this process may have are open, and none is left to reach a display"},
      {1, "too many open files: 3 of the 4 this process may have are open, and the 1 left is too few to reach a "
          "display"},
      {3, "too many open files: 3 of the 6 this process may have are open, and the 3 left are too few to reach a "
          "display"},
      {64, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.free) + " descriptors left");
    const bool short_ = *c.shortage != '\0';
    const pid_t pid = fork();
    if (pid == 0) {
      close_range(3, ~0U, 0);
      const rlimit limit{static_cast<rlim_t>(3 + c.free), static_cast<rlim_t>(3 + c.free)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
      const std::string shortage = platform::DescriptorShortage();
      if (shortage.empty() == short_) _exit(1);
      if (shortage != c.shortage) _exit(2);
      const DisplayProbe probe({Protocol::X11, ":65431"});
      _exit(probe.Why() == (short_ ? shortage : std::string("no X server answers there")) ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: shortage said or not as it should, 2: its words, 3: no limit, 4: the probe";
  }
}

namespace {
std::atomic<int> gWatchAnswers{0};
void CountWatchAnswer() noexcept { ++gWatchAnswers; }

// Waits while the answers come, up to Most, until there are more than At.
bool AnswersPast(int at, std::chrono::seconds most) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (gWatchAnswers.load() <= at) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
}  // namespace

// A display that answers is heard on the watch's own connection round trip
// after round trip, and no more once the watch has gone: an X server, and a
// compositor that answers every sync. An X server stopped is heard no more
// (the round trip asked as it stopped aside), and heard again once it goes
// on.
TEST(DisplayWatch, ADisplayThatAnswersIsHeardRoundTripAfterRoundTripUntilTheWatchGoes) {
  Folder run;
  xvfb::VirtualDisplay x;
  std::string why;
  if (!x.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
  mute::Server compositor;
  ASSERT_TRUE(compositor.Start(run.Path / "wayland-up", mute::Answer::RoundTrips));
  for (const NamedDisplay& display :
       {NamedDisplay{Protocol::X11, x.Display}, NamedDisplay{Protocol::Wayland, compositor.Path.string()}}) {
    SCOPED_TRACE(platform::DisplayTitle(display));
    gWatchAnswers = 0;
    {
      const platform::DisplayWatch watch(display, CountWatchAnswer);
      ASSERT_TRUE(watch.Running());
      // Told at each answer and as each round trip is asked: some four
      // round trips, each a pause apart.
      EXPECT_TRUE(AnswersPast(8, std::chrono::seconds(30))) << gWatchAnswers.load() << " answers";
      if (display.Is == Protocol::X11) {
        kill(-x.Pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int stopped = gWatchAnswers.load();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_LE(gWatchAnswers.load(), stopped + 1) << "a stopped server was heard";
        kill(-x.Pid, SIGCONT);
        EXPECT_TRUE(AnswersPast(gWatchAnswers.load() + 2, std::chrono::seconds(30))) << "not heard again";
      }
    }
    const int gone = gWatchAnswers.load();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(gWatchAnswers.load(), gone) << "told after the watch went";
  }
}

// A display that does not answer the watch's own connection is never heard,
// though it answered one before: an X socket that says nothing or half of a
// setup, an X server that answers the first connection only (the probe's,
// held), a compositor's socket that says nothing, one that answered one
// round trip (the probe's) and then no one, and one whose queue of
// connections is full. The watch goes at once though its thread still waits.
TEST(DisplayWatch, ADisplayThatDoesNotAnswerTheWatchIsNeverHeard) {
  Folder run;
  mute::FreeXDisplay x;
  if (x.Number < 0) GTEST_SKIP() << "no free X display number to put a socket at";
  xvfb::VirtualDisplay real;
  std::string why;
  if (!real.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display to answer the probe: " << why;
  const fs::path realSocket = "/tmp/.X11-unix/X" + real.Display.substr(1);
  struct Case {
    const char* name;
    Protocol is;
    std::optional<mute::Answer> answer;  // none: a full queue
    bool probed;                         // the probe asked first, and answered
  } cases[] = {
      {"an X socket that says nothing", Protocol::X11, mute::Answer::Nothing, false},
      {"half an X setup reply", Protocol::X11, mute::Answer::HalfASetup, false},
      {"an X server that takes one client", Protocol::X11, mute::Answer::FirstRelayed, true},
      {"a compositor's socket that says nothing", Protocol::Wayland, mute::Answer::Nothing, false},
      {"a compositor that answers one round trip", Protocol::Wayland, mute::Answer::OneRoundTrip, true},
      {"a compositor whose queue is full", Protocol::Wayland, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isX = c.is == Protocol::X11;
    const fs::path path = isX ? x.SocketPath() : run.Path / "wayland-mute";
    mute::Server server;
    mute::FullQueue full;
    ASSERT_TRUE(c.answer ? server.Start(path, *c.answer, realSocket) : full.Start(path));
    const NamedDisplay display{c.is, isX ? x.Name() : path.string()};
    std::optional<DisplayProbe> probe;
    if (c.probed) {
      probe.emplace(display);
      ASSERT_TRUE(probe->Answered()) << probe->Why();
    }
    gWatchAnswers = 0;
    {
      const platform::DisplayWatch watch(display, CountWatchAnswer);
      EXPECT_TRUE(watch.Running());
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }  // a watch that waited on its thread would wait here for ever: the server goes after it
    EXPECT_EQ(gWatchAnswers.load(), 0);
  }
}
