// The real program's window under the window managers players run: the
// frame's top-left where "Form.ini" puts it, back there after full screen,
// saved and opened there again, and its title as every property tells it;
// full screen covering the screen; a manager that dies, one restarted again
// and again, and one that starts with the game.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/FormConfig.h"
#include "support/ProgramRun.h"
#include "support/Xvfb.h"

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xlib.h>

namespace {
using namespace program;

constexpr const char* kTitle = "ぽてりと月のかけら 番外編 - ぶりむ来襲 -";

struct Manager {
  const char* Name;
  std::vector<std::string> Argv;   // empty: a bare X server
  std::vector<std::string> Tools;  // what it needs installed
  bool Conventions = true;         // it names itself on the root window
  const char* Config = nullptr;    // a configuration file's text, given with -c
};

// A manager of each kind. xfwm4 needs a D-Bus session; icewm and openbox
// frame windows their own ways and report the frame; i3 tiles, floats a
// window of a fixed size, frames it without reporting the frame, and takes
// the place a window asks for as its client area's; twm keeps none of the
// desktop conventions and covers no screen for a window.
const Manager kXfwm4 = {"xfwm4", {"dbus-run-session", "xfwm4", "--compositor=off"}, {"dbus-run-session", "xfwm4"}};
const Manager kIcewm = {"icewm", {"icewm"}, {"icewm"}};
const Manager kOpenbox = {"openbox", {"openbox"}, {"openbox"}};
const Manager kFluxbox = {"fluxbox", {"fluxbox"}, {"fluxbox"}};
const Manager kI3 = {"i3", {"i3"}, {"i3"}, true, "font pango:monospace 8\n"};
const Manager kTwm = {"twm", {"twm"}, {"twm"}, false};

std::string Missing(const Manager& m) {
  std::string missing;
  for (const std::string& tool : m.Tools)
    if (!Installed(tool)) missing += " " + tool;
  return missing;
}

// Starts the manager on the display; its configuration, if any, written into
// Folder first.
bool StartManager(VirtualDisplay& d, const Manager& m, const fs::path& folder, std::string& why, bool wait = true) {
  std::vector<std::string> argv = m.Argv;
  if (m.Config) {
    const fs::path config = folder / (std::string(m.Name) + ".config");
    std::ofstream(config) << m.Config;
    argv.insert(argv.end(), {"-c", config.string()});
  }
  return d.StartWindowManager(argv, folder, folder / (std::string(m.Name) + ".log"), why, m.Conventions, wait);
}

void WriteFormIni(const fs::path& form, bool fullScreen) {
  std::ofstream(form, std::ios::trunc) << "[ID]\nName=Gelto\n[Form]\nLeft=333\nTop=222\nClientWidth=624\n"
                                          "ClientHeight=480\nFullScreen="
                                       << (fullScreen ? 1 : 0) << "\nFullScreenZoom=0\nWindowState=0\n";
}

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

// The key in the game's window, given the focus first (xdotool's own focus
// as well as the manager's, for a manager that has no say in it).
void KeyInWindow(const VirtualDisplay& d, const Geometry& g, const std::string& key) {
  d.X("xdotool windowactivate --sync " + g.Id);
  d.X("xdotool windowfocus --sync " + g.Id);
  d.Key(g, key);
}

// F4 into full screen: the client area covers the whole screen.
void ExpectFullScreen(VirtualDisplay& d, pid_t pid, Geometry& g) {
  EXPECT_TRUE(d.WaitForSize(pid, 1024, 768, g)) << g.W << " x " << g.H;
  int x = -1, y = -1;
  for (int i = 0; i < 100 && !(d.Corner(g.Id, x, y) && x == 0 && y == 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(x, 0) << "the picture's left edge in full screen";
  EXPECT_EQ(y, 0) << "the picture's top edge in full screen";
}

bool EndsWhenAsked(pid_t pid) { return Terminate(pid) == 0; }

// A manager that takes the screen and loses every request to map a window
// it gets, until it goes: what openbox does with a map asked for while it is
// still starting.
class ManagerLosingMaps {
 public:
  explicit ManagerLosingMaps(const std::string& display) : FDpy(XOpenDisplay(display.c_str())) {
    if (!FDpy) return;
    XSelectInput(FDpy, DefaultRootWindow(FDpy), SubstructureRedirectMask);
    XSync(FDpy, False);
  }
  ~ManagerLosingMaps() { Go(); }
  bool Runs() const { return FDpy != nullptr; }
  void Go() {
    if (FDpy) XCloseDisplay(FDpy);
    FDpy = nullptr;
  }

 private:
  ::Display* FDpy;
};

// The lines of the program's log that are not the refusals of X requests it
// played on after: those are said once each, and nothing else is to be said.
std::string OtherLines(const std::string& log) {
  std::string other;
  size_t at = 0;
  while (at < log.size()) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.find("refused a request (") == std::string::npos || line.find("): the game plays on.") == std::string::npos)
      other += line + "\n";
    at = end == std::string::npos ? log.size() : end + 1;
  }
  return other;
}

class ProgramUnderManager : public ProgramFolder {
 protected:
  // A virtual display with the manager on it; false (the test skipped) where
  // it cannot be had.
  bool Open(VirtualDisplay& display, const Manager* m, bool wait = true) {
    std::string why;
    if (!display.Start(Run.Path, why)) {
      [&] { GTEST_SKIP() << "no virtual X display: " << why; }();
      return false;
    }
    if (m) {
      const bool started = StartManager(display, *m, Run.Path, why, wait);
      EXPECT_TRUE(started) << why;
      if (!started) return false;
    }
    Env["DISPLAY"] = display.Display;
    Env["SDL_VIDEODRIVER"] = "x11";
    return true;
  }
  fs::path Form = Data / "Form.ini";
};
}  // namespace

// Under each manager: the frame's top-left where "Form.ini" says; three
// trips into full screen and out (F4 twice) cover the screen and leave the
// frame there; the close saves that place and the next start opens the
// window there; a start in full screen comes out of it there too. A row
// whose manager is not installed is passed over and named; the others run.
TEST_F(ProgramUnderManager, TheFrameStandsWhereFormIniSaysThroughFullScreenAndRestartsUnderWindowManagers) {
  const Manager bare = {"no manager", {}, {}};
  std::string passedOver;
  for (const Manager* m : {&bare, &kXfwm4, &kIcewm, &kOpenbox, &kI3, &kTwm}) {
    SCOPED_TRACE(m->Name);
    if (const std::string missing = Missing(*m); !missing.empty()) {
      passedOver += std::string(passedOver.empty() ? "" : ", ") + m->Name + " (not installed:" + missing + ")";
      continue;
    }
    VirtualDisplay display;
    if (!Open(display, m->Argv.empty() ? nullptr : m)) continue;
    WriteFormIni(Form, false);
    Geometry g;
    std::string why;
    pid_t pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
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
      KeyInWindow(display, g, "F4");
      ExpectFullScreen(display, pid, g);
      KeyInWindow(display, g, "F4");
      EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
      WaitForPlace(display, g.Id, 333, 222, x, y);
      EXPECT_NEAR(x, 333, 1);
      EXPECT_NEAR(y, 222, 1);
    }
    ASSERT_TRUE(EndsWhenAsked(pid));
    BasicGameFormConfig saved = ReadFormIni(Form.string());
    EXPECT_TRUE(saved.Valid);
    EXPECT_NEAR(saved.Left, 333, 1) << "the place saved";
    EXPECT_NEAR(saved.Top, 222, 1) << "the place saved";

    pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
    ASSERT_NE(pid, -1) << "the next start: " << why;
    WaitForPlace(display, g.Id, saved.Left, saved.Top, x, y);
    EXPECT_EQ(x, saved.Left) << "the next start";
    EXPECT_EQ(y, saved.Top) << "the next start";
    ASSERT_TRUE(EndsWhenAsked(pid));

    // A start in full screen: leaving it puts the window where "Form.ini" says.
    WriteFormIni(Form, true);
    pid = display.Launch({Program()}, Env, Run.Path / "game.log", 1024, 768, g, why);
    ASSERT_NE(pid, -1) << "the start in full screen: " << why;
    ExpectFullScreen(display, pid, g);
    KeyInWindow(display, g, "F4");
    EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
    WaitForPlace(display, g.Id, 333, 222, x, y);
    EXPECT_NEAR(x, 333, 1) << "out of the full screen it started in";
    EXPECT_NEAR(y, 222, 1) << "out of the full screen it started in";
    ASSERT_TRUE(EndsWhenAsked(pid));
    EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
  }
  // The rows that ran stand as a pass; the managers missing are named.
  if (!passedOver.empty())
    std::printf("[   NOTE   ] passed over: %s (tools/deps.sh test installs them)\n", passedOver.c_str());
}

// A manager that dies during play (a crash, a kill) leaves the window on the
// bare screen where it stood: F4 then covers the screen as without a
// manager, F4 again puts the window back, and the place saved is where it
// stands, not moved by the dead manager's frame.
TEST_F(ProgramUnderManager, AfterItsManagerDiesTheWindowGoesFullScreenAndIsSavedWhereItStands) {
  std::string ran;
  for (const Manager* m : {&kOpenbox, &kIcewm, &kXfwm4}) {
    SCOPED_TRACE(m->Name);
    if (!Missing(*m).empty()) continue;
    ran += m->Name;
    VirtualDisplay display;
    if (!Open(display, m)) continue;
    WriteFormIni(Form, false);
    Geometry g;
    std::string why;
    const pid_t pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
    ASSERT_NE(pid, -1) << why;
    int x = 0, y = 0;
    WaitForPlace(display, g.Id, 333, 222, x, y);
    // Once the game has seen the window there (it follows its place up for
    // a tenth of a second), the manager goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    display.StopWindowManager(true);
    // The server takes the window out of the dead manager's frame.
    for (int i = 0; i < 100 && display.TopLevel(g.Id) != g.Id; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(display.TopLevel(g.Id), g.Id) << "the window is still in a frame";
    int standsX = 0, standsY = 0;
    ASSERT_TRUE(display.Corner(g.Id, standsX, standsY));
    EXPECT_TRUE(standsX != 333 || standsY != 222) << "the window stands where its frame stood";

    KeyInWindow(display, g, "F4");
    ExpectFullScreen(display, pid, g);
    KeyInWindow(display, g, "F4");
    EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
    WaitForPlace(display, g.Id, standsX, standsY, x, y);
    EXPECT_EQ(x, standsX) << "back where it stood";
    EXPECT_EQ(y, standsY) << "back where it stood";
    ASSERT_TRUE(EndsWhenAsked(pid));
    const BasicGameFormConfig saved = ReadFormIni(Form.string());
    EXPECT_TRUE(saved.Valid);
    EXPECT_EQ(saved.Left, standsX) << "the place saved is where the window stands";
    EXPECT_EQ(saved.Top, standsY) << "the place saved is where the window stands";
  }
  if (ran.empty()) GTEST_SKIP() << "none of openbox, icewm and xfwm4 is installed (tools/deps.sh test installs them)";
}

// A manager started and killed again and again during play (a player
// trying settings, a manager restarted with --replace): the requests its
// going refuses are said once each and the game plays on, then quits as
// asked and saves.
TEST_F(ProgramUnderManager, AManagerRestartedAgainAndAgainDuringPlayLeavesTheGamePlaying) {
  if (!Missing(kTwm).empty()) GTEST_SKIP() << "twm is not installed (tools/deps.sh test installs it)";
  VirtualDisplay display;
  if (!Open(display, nullptr)) return;
  WriteFormIni(Form, false);
  Geometry g;
  std::string why;
  const pid_t pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
  ASSERT_NE(pid, -1) << why;
  // Each time twm goes, the frames it made go with it while the game and
  // the video library still ask after them.
  for (int round = 0; round < 20 && !Ended(pid); ++round) {
    ASSERT_TRUE(StartManager(display, kTwm, Run.Path, why, false)) << why;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display.StopWindowManager();
  }
  EXPECT_FALSE(Ended(pid)) << Contents(Run.Path / "game.log");
  EXPECT_TRUE(EndsWhenAsked(pid));
  EXPECT_TRUE(ReadFormIni(Form.string()).Valid) << "the settings are saved";
  EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
}

// A manager that starts with the game, at the same moment: the focus the
// game gives its window before the manager maps it is refused (fluxbox).
// One that loses the game's request to map its window: once it has gone the
// window still shows. Either way the window shows where "Form.ini" says.
TEST_F(ProgramUnderManager, AManagerStartingWithTheGameStillShowsTheWindowWhereFormIniSays) {
  for (const bool losing : {false, true}) {
    SCOPED_TRACE(losing ? "a manager that loses the map" : "fluxbox starting with the game");
    if (!losing && !Missing(kFluxbox).empty()) {
      std::printf("[   NOTE   ] passed over: fluxbox (not installed; tools/deps.sh test installs it)\n");
      continue;
    }
    VirtualDisplay display;
    if (!Open(display, nullptr)) return;
    WriteFormIni(Form, false);
    std::unique_ptr<ManagerLosingMaps> loser;
    if (losing) {
      loser = std::make_unique<ManagerLosingMaps>(display.Display);
      ASSERT_TRUE(loser->Runs());
    }
    const fs::path log = Run.Path / "game.log";
    const pid_t pid = Spawn({Program()}, Env, log.string());
    std::string why;
    if (losing) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      loser->Go();
    } else {
      ASSERT_TRUE(StartManager(display, kFluxbox, Run.Path, why, false)) << why;
    }
    Geometry g;
    EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << "no window; " << Contents(log);
    int x = 0, y = 0;
    if (!g.Id.empty()) WaitForPlace(display, g.Id, 333, 222, x, y);
    EXPECT_EQ(x, 333);
    EXPECT_EQ(y, 222);
    EXPECT_TRUE(EndsWhenAsked(pid)) << Contents(log);
    EXPECT_EQ(OtherLines(Contents(log)), "");
  }
}
