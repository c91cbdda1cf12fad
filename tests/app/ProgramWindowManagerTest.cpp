// The real program's window under the window managers players run: the
// frame's top-left where "Form.ini" puts it, back there after full screen,
// saved and opened there again; and its title as every property tells it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/FormConfig.h"
#include "support/ProgramRun.h"
#include "support/Xvfb.h"

namespace {
using namespace program;

constexpr const char* kTitle = "ぽてりと月のかけら 番外編 - ぶりむ来襲 -";

struct Manager {
  const char* Name;
  std::vector<std::string> Argv;  // empty: a bare X server
  std::vector<std::string> Tools;  // what it needs installed
};

// A reparenting manager of each kind: xfwm4 needs a D-Bus session, icewm
// and openbox frame windows their own ways.
const Manager kManagers[] = {
    {"no manager", {}, {}},
    {"xfwm4", {"dbus-run-session", "xfwm4", "--compositor=off"}, {"dbus-run-session", "xfwm4"}},
    {"icewm", {"icewm"}, {"icewm"}},
    {"openbox", {"openbox"}, {"openbox"}},
};

// Waits up to five seconds until the window's outer top-left is at X, Y
// (a manager frames and places windows in its own time); where it stood.
void WaitForPlace(const VirtualDisplay& d, const std::string& id, int x, int y, int& atX, int& atY) {
  for (int i = 0; i < 100; ++i) {
    if (d.OuterPlace(id, atX, atY) && std::abs(atX - x) <= 1 && std::abs(atY - y) <= 1) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The window's WM_NAME as xprop reads it in a UTF-8 locale, once the game
// has given the window its title (up to five seconds).
std::string LegacyTitle(const VirtualDisplay& d, const std::string& id) {
  std::string line;
  for (int i = 0; i < 100; ++i) {
    line = d.X("env LC_ALL=C.UTF-8 xprop -id " + id + " WM_NAME");
    if (line.find(kTitle) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return line;
}

bool EndsWhenAsked(pid_t pid) {
  const int rc = Terminate(pid);
  return rc == 0;
}
}  // namespace

// Under each manager (a row whose manager is not installed is passed over
// and named): the frame's top-left where "Form.ini" says; three trips into
// full screen and out (F4 twice) leave it there; the close saves that place
// and the next start opens the window there; a start in full screen comes
// out of it there too. Before, xfwm4 moved the window
// by its frame at each trip (333,222 -> 338,251 -> ...) and icewm put it at
// 0,0, and that was saved.
TEST_F(ProgramFolder, TheFrameStandsWhereFormIniSaysThroughFullScreenAndRestartsUnderWindowManagers) {
  const fs::path form = Data / "Form.ini";
  std::string passedOver;
  for (const Manager& m : kManagers) {
    SCOPED_TRACE(m.Name);
    std::string missing;
    for (const std::string& tool : m.Tools)
      if (!Installed(tool)) missing += " " + tool;
    if (!missing.empty()) {
      passedOver += std::string(passedOver.empty() ? "" : ", ") + m.Name + " (not installed:" + missing + ")";
      continue;
    }
    VirtualDisplay display;
    std::string why;
    if (!display.Start(Run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
    if (!m.Argv.empty()) {
      ASSERT_TRUE(display.StartWindowManager(m.Argv, Run.Path / "manager.log", why)) << why;
    }
    auto env = Env;
    env["DISPLAY"] = display.Display;
    env["SDL_VIDEODRIVER"] = "x11";
    std::ofstream(form, std::ios::trunc) << "[ID]\nName=Gelto\n[Form]\nLeft=333\nTop=222\nClientWidth=624\n"
                                            "ClientHeight=480\nFullScreen=0\nFullScreenZoom=0\nWindowState=0\n";
    Geometry g;
    pid_t pid = display.Launch({Program()}, env, Run.Path / "game.log", 624, 480, g, why);
    ASSERT_NE(pid, -1) << why;
    int x = 0, y = 0;
    WaitForPlace(display, g.Id, 333, 222, x, y);
    EXPECT_EQ(x, 333) << "the first placement";
    EXPECT_EQ(y, 222) << "the first placement";

    // Its title, in the property older tools and managers read as well.
    EXPECT_NE(LegacyTitle(display, g.Id).find(std::string("= \"") + kTitle + "\""), std::string::npos)
        << LegacyTitle(display, g.Id);
    EXPECT_EQ(display.X("xdotool search --name '" + std::string(kTitle) + "'"), g.Id + "\n");

    for (int trip = 1; trip <= 3; ++trip) {
      SCOPED_TRACE("full-screen trip " + std::to_string(trip));
      display.X("xdotool windowactivate --sync " + g.Id);
      display.X("xdotool windowfocus --sync " + g.Id);
      display.Key(g, "F4");
      EXPECT_TRUE(display.WaitForSize(pid, 1024, 768, g)) << g.W << " x " << g.H;
      display.Key(g, "F4");
      EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
      WaitForPlace(display, g.Id, 333, 222, x, y);
      EXPECT_NEAR(x, 333, 1);
      EXPECT_NEAR(y, 222, 1);
    }
    ASSERT_TRUE(EndsWhenAsked(pid));
    BasicGameFormConfig saved = ReadFormIni(form.string());
    EXPECT_TRUE(saved.Valid);
    EXPECT_NEAR(saved.Left, 333, 1) << "the place saved";
    EXPECT_NEAR(saved.Top, 222, 1) << "the place saved";

    pid = display.Launch({Program()}, env, Run.Path / "game.log", 624, 480, g, why);
    ASSERT_NE(pid, -1) << "the next start: " << why;
    WaitForPlace(display, g.Id, saved.Left, saved.Top, x, y);
    EXPECT_EQ(x, saved.Left) << "the next start";
    EXPECT_EQ(y, saved.Top) << "the next start";
    ASSERT_TRUE(EndsWhenAsked(pid));

    // A start in full screen: leaving it puts the window where "Form.ini" says.
    std::ofstream(form, std::ios::trunc) << "[ID]\nName=Gelto\n[Form]\nLeft=333\nTop=222\nClientWidth=624\n"
                                            "ClientHeight=480\nFullScreen=1\nFullScreenZoom=0\nWindowState=0\n";
    pid = display.Launch({Program()}, env, Run.Path / "game.log", 1024, 768, g, why);
    ASSERT_NE(pid, -1) << "the start in full screen: " << why;
    display.X("xdotool windowactivate --sync " + g.Id);
    display.X("xdotool windowfocus --sync " + g.Id);
    display.Key(g, "F4");
    EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
    WaitForPlace(display, g.Id, 333, 222, x, y);
    EXPECT_NEAR(x, 333, 1) << "out of the full screen it started in";
    EXPECT_NEAR(y, 222, 1) << "out of the full screen it started in";
    ASSERT_TRUE(EndsWhenAsked(pid));
  }
  // The bare server's row always runs; the managers missing are named.
  if (!passedOver.empty()) GTEST_SKIP() << "passed over: " << passedOver << " (tools/deps.sh test installs them)";
}
