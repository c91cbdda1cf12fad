// The monitors the window is placed by are the X server's as it shows them
// when the game answers an event: asked once for all the game does in
// answer to one (the start's placement asks for them again and again, and
// each ask is a round trip), and afresh once it looks at its events again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "support/ProgramRun.h"
#include "support/SlowRelay.h"
#include "support/Xvfb.h"

TEST(WindowMonitors, AskedOnceForAllTheGameDoesInAnswerToOneEventAndAfreshAtTheNext) {
  if (!xvfb::Installed("xrandr")) GTEST_SKIP() << "xrandr is not installed (Debian: x11-xserver-utils)";
  program::RunFolder run;
  xvfb::VirtualDisplay display;
  std::string why;
  if (!display.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
  const pid_t pid = fork();
  if (pid == 0) {
    slow::FarDisplay far;
    if (!far.Start(display.Display, std::chrono::milliseconds(2))) _exit(10);
    const slow::Relay& relay = far.Through;
    xvfb::UseXDisplay(far.Name(), run.Path / "home");
    std::unique_ptr<platform::Window> w;
    try {
      w = platform::Window::Open("monitors", 624, 480, false);
    } catch (...) {
      _exit(11);
    }
    const int waits = relay.Waits();
    const std::vector<platform::ScreenArea> first = w->Monitors();
    const platform::ScreenArea on = w->Monitor();
    const std::vector<platform::ScreenArea> again = w->Monitors();
    if (relay.Waits() - waits != 1) _exit(12);
    const platform::ScreenArea screen{0, 0, 1024, 768};
    if (first != std::vector<platform::ScreenArea>{screen} || again != first || on != screen) _exit(13);
    // Two monitors side by side, set on the server by another client.
    const std::string xrandr = "xrandr -d " + display.Display + " --setmonitor ";
    if (std::system((xrandr + "left 512/135x768/195+0+0 none").c_str()) != 0 ||
        std::system((xrandr + "right 512/135x768/195+512+0 none").c_str()) != 0)
      _exit(14);
    platform::WindowEvent e;
    for (int i = 0; i < 100 && w->PollEvent(e); ++i) {
    }
    const std::vector<platform::ScreenArea> now = w->Monitors();
    const auto has = [&](const platform::ScreenArea& m) { return std::find(now.begin(), now.end(), m) != now.end(); };
    _exit(has({0, 0, 512, 768}) && has({512, 0, 512, 768}) ? 0 : 15);
  }
  ASSERT_GT(pid, 0);
  const int rc = xvfb::WaitExit(pid, 60);
  if (rc == -1) xvfb::Kill(pid);
  EXPECT_EQ(rc, 0) << "10: no relay; 11: no window; 12: the monitors were asked more than once; 13: not the "
                      "screen's one monitor; 14: xrandr did not set the monitors; 15: the monitors set were not seen "
                      "once the game had looked at its events";
}
