// A display that takes the connection and never answers as a display does
// (a stopped X server, a wedged forwarding, a compositor that hangs): the
// real program's start waits for it no longer than its bound, then ends
// with the one fatal line naming the display, and 1; a signal meanwhile
// ends it at once.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/MuteDisplay.h"
#include "support/ProgramRun.h"

namespace {
using namespace program;
}  // namespace

TEST(Program, ADisplayThatTakesTheConnectionAndNeverAnswersEndsTheStartInItsTime) {
  RunFolder run;
  mute::FreeXDisplay x;
  if (x.Number < 0) GTEST_SKIP() << "no free X display number to put a socket at";
  const fs::path compositor = run.Path / "wayland-mute";
  const std::string program = ProgramCopy(run.Path);
  struct Case {
    const char* name;
    bool isX;  // else a compositor's socket, DISPLAY unset
    mute::Answer answer;
    int signal;  // sent a second into the start; 0: none
  } cases[] = {
      {"an X socket that says nothing", true, mute::Answer::Nothing, 0},
      {"an X socket that says garbage", true, mute::Answer::Garbage, 0},
      {"half an X setup reply", true, mute::Answer::HalfASetup, 0},
      {"a compositor's socket that says nothing", false, mute::Answer::Nothing, 0},
      {"SIGTERM while an X socket says nothing", true, mute::Answer::Nothing, SIGTERM},
      {"SIGTERM while a compositor's socket says nothing", false, mute::Answer::Nothing, SIGTERM},
      {"SIGINT while a compositor's socket says nothing", false, mute::Answer::Nothing, SIGINT},
      {"SIGHUP while a compositor's socket says nothing", false, mute::Answer::Nothing, SIGHUP},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mute::Server server;
    ASSERT_TRUE(server.Start(c.isX ? x.SocketPath() : compositor, c.answer));
    const std::string log = (run.Path / ("game" + std::to_string(++n) + ".log")).string();
    const pid_t pid = Spawn({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
                             c.isX ? "DISPLAY=" + x.Name() : "WAYLAND_DISPLAY=" + compositor.string(), program},
                            ProgramEnv(run.Path), log);
    if (c.signal) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      EXPECT_FALSE(Ended(pid)) << "the start waits on the display a while";
      kill(pid, c.signal);
      const auto sent = std::chrono::steady_clock::now();
      const int rc = WaitExit(pid, 10);
      const auto took = std::chrono::steady_clock::now() - sent;
      if (rc == -1) Stop(pid);
      EXPECT_NE(rc, -1) << "the signal changed nothing";
      EXPECT_LT(took, std::chrono::seconds(2)) << "the signal ends the game at once";
      continue;
    }
    const int rc = WaitExit(pid, 30);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 1) << "-1: the start waited on";
    const std::string title = c.isX ? "the X display \"" + x.Name() + "\""
                                    : "the Wayland display \"" + compositor.string() + "\"";
    EXPECT_EQ(Contents(log),
              "Fatal error: no display: " + title + ": it does not answer (no whole answer came within 5 seconds)\n");
  }
}
