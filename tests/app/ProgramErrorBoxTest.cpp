// The real program's error box under Xvfb: where it stands (centred over
// the game's window, whole on the screen and on the window's monitor, as
// xwininfo measures it), and the box destroyed by another program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/AnotherClient.h"
#include "support/ProgramRun.h"
#include "support/Xvfb.h"

namespace {
using namespace program;
constexpr const char* kTitle = "ぽてりと月のかけら 番外編 - ぶりむ来襲 -";

struct Rect {
  int X = 0, Y = 0, W = 0, H = 0;
};

// The frame a player sees round a window, on the screen: as its manager
// reports it (_NET_FRAME_EXTENTS) while the window stands in a frame, else
// the frame window the manager put it into, else the window with its own
// border.
Rect FrameSeen(const VirtualDisplay& d, const std::string& id) {
  auto value = [](const std::string& info, const std::string& key) {
    const size_t at = info.find(key);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
  };
  auto outer = [&](const std::string& of) {
    const std::string info = d.X("xwininfo -id " + of);
    const int border = value(info, "Border width:");
    // (xwininfo's upper-left is the border's outer corner.)
    return Rect{value(info, "Absolute upper-left X:"), value(info, "Absolute upper-left Y:"),
                value(info, "Width:") + 2 * border, value(info, "Height:") + 2 * border};
  };
  const std::string top = d.TopLevel(id);
  if (top == id) return outer(id);
  const std::string extents = d.X("xprop -id " + id + " _NET_FRAME_EXTENTS");
  int l = 0, r = 0, t = 0, b = 0;
  const size_t eq = extents.find(" = ");
  if (eq == std::string::npos || std::sscanf(extents.c_str() + eq + 3, "%d, %d, %d, %d", &l, &r, &t, &b) != 4)
    return outer(top);
  const std::string info = d.X("xwininfo -id " + id);
  return {value(info, "Absolute upper-left X:") - l, value(info, "Absolute upper-left Y:") - t,
          value(info, "Width:") + l + r, value(info, "Height:") + t + b};
}

// The game's window (its class is the game's) and its error box (the other
// window with the game's title: it has no class), each by the frame a
// player sees round it, and the box's own window. False while either is
// missing.
bool FindWindows(const VirtualDisplay& d, Rect& game, Rect& box, std::string* boxId = nullptr) {
  std::istringstream tree(d.X("xwininfo -root -tree"));
  std::string line;
  bool found[2] = {false, false};
  while (std::getline(tree, line)) {
    const bool isGame = line.find(std::string("\"") + kTitle + "\": (\"Gelto\" \"Gelto\")") != std::string::npos;
    const bool isBox = line.find(std::string("\"") + kTitle + "\": ()") != std::string::npos;
    if (!isGame && !isBox) continue;
    std::istringstream fields(line);
    std::string id;
    fields >> id;
    Rect& r = isGame ? game : box;
    r = FrameSeen(d, id);
    found[isGame ? 0 : 1] = r.W > 0 && r.H > 0;
    if (isBox && boxId) *boxId = id;
  }
  return found[0] && found[1];
}

// True where the manager (its command line; none: empty) is not installed:
// the row is named among those passed over.
bool PassedOver(std::string& passedOver, const char* row, const std::vector<std::string>& manager) {
  if (manager.empty() || Installed(manager[0])) return false;
  passedOver += std::string(passedOver.empty() ? "" : ", ") + row;
  return true;
}

// Starts the manager (its command line; none: empty) on the display with a
// home of its own under Home: no player's settings reach it.
bool StartManager(VirtualDisplay& display, const std::vector<std::string>& manager, bool conventions,
                  const fs::path& home, const fs::path& folder, std::string& why) {
  if (manager.empty()) return true;
  std::vector<std::string> argv = {"env", "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string()};
  argv.insert(argv.end(), manager.begin(), manager.end());
  fs::create_directories(home);
  return display.StartWindowManager(argv, folder, folder / "manager.log", why, conventions);
}

// A screen of 1280 x 1024 of the row's own under its manager.
enum class Opened { Yes, NoServer, NoManager };
Opened OpenScreen(VirtualDisplay& display, const std::vector<std::string>& manager, bool conventions,
                  const fs::path& home, const fs::path& folder, std::string& why) {
  if (!display.Start(folder, why, {"-screen", "0", "1280x1024x24"})) return Opened::NoServer;
  return StartManager(display, manager, conventions, home, folder, why) ? Opened::Yes : Opened::NoManager;
}

// A damaged file that ends the game in its fatal box: a chip set read as
// the window opens (the box comes up over where the window would stand,
// before it shows), or stage 1, which a new game loads in the window shown
// where "Form.ini" puts its client area of the size given.
struct Broken {
  enum class File { ChipSet, Stage } Is = File::ChipSet;
  int Left = 200, Top = 150, ClientW = 624, ClientH = 480;
};

// The game copied to Game, with the damaged file, started on the display
// with its standard error into Log; -1, with the reason in Why, where it
// was not had or did not show its window.
pid_t StartBroken(const VirtualDisplay& display, const fs::path& game, std::map<std::string, std::string> env,
                  const Broken& broken, const fs::path& log, std::string& why) {
  if (const std::error_code ec = CopyProgram(game)) {
    why = "the program folder could not be copied: " + ec.message();
    return -1;
  }
  env["DISPLAY"] = display.Display;
  env["SDL_VIDEODRIVER"] = "x11";
  if (broken.Is == Broken::File::ChipSet) {
    std::ofstream(game / "Data" / "score.spr") << "garbage\n";
    const pid_t pid = Spawn({(game / "Gelto").string()}, env, log.string());
    if (pid <= 0) why = "the program did not start";
    return pid > 0 ? pid : -1;
  }
  std::ofstream(game / "Data" / "Stage1.map", std::ios::binary) << "<BGMAP>\nbroken\n";
  std::ofstream(game / "Data" / "Form.ini") << "[ID]\nName=Gelto\n[Form]\nLeft=" << broken.Left
                                            << "\nTop=" << broken.Top << "\nClientWidth=" << broken.ClientW
                                            << "\nClientHeight=" << broken.ClientH
                                            << "\nFullScreen=0\nFullScreenZoom=0\nWindowState=0\n";
  // The window shows, and a new game loads the broken stage.
  Geometry g;
  const pid_t pid = display.Launch({(game / "Gelto").string()}, env, log, broken.ClientW, broken.ClientH, g, why);
  if (pid == -1) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  display.X("xdotool windowactivate --sync " + g.Id);
  display.X("xdotool windowfocus --sync " + g.Id);
  display.Hold("z", 150);
  return pid;
}

// Up to twenty seconds until the box is up beside the window, then up to
// five more until Placed says it stands where it belongs (a manager frames
// and moves it in its own time), as last seen. False where no box came up,
// or the program ended before it stood there. A look that misses a window
// once it is up, while the program runs, is passed over: the tools read
// the tree and the frames one request at a time, and under fvwm3 a look
// in the middle of its framing the box came back without it, the box up
// and the program waiting on it.
template <typename PlacedFn>
bool WaitForTheBox(const VirtualDisplay& display, pid_t pid, Rect& window, Rect& box, std::string& boxId,
                   PlacedFn Placed) {
  bool up = false;
  for (int i = 0; i < 200 && !up && !Ended(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    up = FindWindows(display, window, box, &boxId);
  }
  for (int i = 0; i < 50 && up && !Placed(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Rect w, b;
    std::string id;
    if (FindWindows(display, w, b, &id)) {
      window = w;
      box = b;
      boxId = id;
    } else {
      up = !Ended(pid);
      if (up) std::printf("a look missed the box or the window while the program ran\n");
    }
  }
  return up;
}

// The pid a window names as its process's (_NET_WM_PID), or 0; and the
// process that started a process, or 0.
pid_t PidOf(const VirtualDisplay& d, const std::string& id) {
  const std::string said = d.X("xprop -id " + id + " _NET_WM_PID");
  const size_t eq = said.find(" = ");
  return eq == std::string::npos ? 0 : std::atoi(said.c_str() + eq + 3);
}
pid_t ParentOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("PPid:", 0) == 0) return std::atoi(line.c_str() + 5);
  return 0;
}
}  // namespace

// A damaged chip set read as the window opens, with no manager (the box
// stood at 605 x 142 + 665 + 656 on a 1280 x 1024 screen with the window at
// 328,272: the video library counts the window's place twice) and under
// openbox, twm, metacity and fvwm3, which frame the box (metacity's frame
// stood 26.5 px left of the window's middle and 41.5 px above it, the box's
// own window centred); a damaged stage with the window shown where
// "Form.ini" puts it, under metacity, its frame with a title bar; and one
// with a small window pushed into the screen's bottom-right corner, where a
// box centred over it would reach past the screen's edges. The middle of
// the frame a player sees round the box is that of the window's frame (to
// the half pixel), or the box stands against the screen's edges, whole on
// it.
TEST_F(ProgramFolder, TheErrorBoxStandsCentredOverTheWindowWholeOnTheScreenUnderXvfb) {
  enum class Fault { ChipSet, Stage, StageInTheCorner };
  struct Row {
    const char* name;
    std::vector<std::string> manager;  // empty: none
    bool conventions;
    Fault fault;
  } rows[] = {{"no manager", {}, true, Fault::ChipSet},
              {"openbox", {"openbox"}, true, Fault::ChipSet},
              {"twm", {"twm"}, false, Fault::ChipSet},
              {"metacity", {"metacity"}, true, Fault::ChipSet},
              {"fvwm3", {"fvwm3"}, true, Fault::ChipSet},
              {"metacity, the window shown", {"metacity"}, true, Fault::Stage},
              {"no manager, a small window in the corner", {}, true, Fault::StageInTheCorner}};
  constexpr int kScreenW = 1280, kScreenH = 1024;
  std::string passedOver;
  int run = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (PassedOver(passedOver, row.name, row.manager)) continue;
    VirtualDisplay display;
    std::string why;
    const fs::path game = Run.Path / ("game" + std::to_string(++run));
    const Opened opened = OpenScreen(display, row.manager, row.conventions, game / "home", Run.Path, why);
    if (opened == Opened::NoServer) GTEST_SKIP() << "no virtual X display: " << why;
    ASSERT_EQ(opened, Opened::Yes) << why;
    const bool corner = row.fault == Fault::StageInTheCorner;
    Broken broken;
    if (row.fault != Fault::ChipSet) broken.Is = Broken::File::Stage;
    if (corner) broken = {Broken::File::Stage, 1270, 1010, 156, 120};
    const fs::path log = Run.Path / "game.log";
    const pid_t pid = StartBroken(display, game, Env, broken, log, why);
    ASSERT_NE(pid, -1) << why;
    Rect window, box;
    std::string boxId;
    const bool up = WaitForTheBox(display, pid, window, box, boxId, [&] {
      return corner ? box.X + box.W == kScreenW && box.Y + box.H == kScreenH
                    : std::abs(2 * box.X + box.W - 2 * window.X - window.W) <= 1 &&
                          std::abs(2 * box.Y + box.H - 2 * window.Y - window.H) <= 1;
    });
    const bool endedBefore = Ended(pid);
    const int rc = Terminate(pid);
    ASSERT_TRUE(up) << "no box came up (the program " << (endedBefore ? "had ended" : "still ran") << ", status "
                    << rc << "); the program's output: " << Contents(log);
    EXPECT_EQ(rc, 1);
    std::printf("%s: the window's frame %dx%d+%d+%d, the box's %dx%d+%d+%d\n", row.name, window.W, window.H,
                window.X, window.Y, box.W, box.H, box.X, box.Y);
    EXPECT_GE(box.X, 0);
    EXPECT_GE(box.Y, 0);
    EXPECT_LE(box.X + box.W, kScreenW);
    EXPECT_LE(box.Y + box.H, kScreenH);
    if (corner) {
      EXPECT_EQ(box.X + box.W, kScreenW) << "against the right edge, as near the window's centre as it may stand";
      EXPECT_EQ(box.Y + box.H, kScreenH) << "against the bottom edge";
    } else {
      // Twice the middles, in whole pixels.
      EXPECT_NEAR(2 * box.X + box.W, 2 * window.X + window.W, 1) << "the middles, across";
      EXPECT_NEAR(2 * box.Y + box.H, 2 * window.Y + window.H, 1) << "the middles, down";
    }
  }
  if (!passedOver.empty()) std::printf("passed over (not installed): %s\n", passedOver.c_str());
}

// On two monitors (Xorg's dummy driver), with no manager and under
// openbox: the game's window across the seam, the box stands whole on the
// window's monitor, the one that holds most of the window, as near its
// middle as it may (it was kept whole on the X screen alone, and reached
// across the seam onto the other monitor: 34 to 41 of its 605 columns
// side by side, 55 of its 142 rows one above the other).
TEST_F(ProgramFolder, OnTwoMonitorsTheErrorBoxStandsWholeOnTheWindowsMonitor) {
  const std::vector<MonitorPlace> sideBySide = {{1280, 1024, 0, 0}, {1280, 1024, 1280, 0}};
  const std::vector<MonitorPlace> oneAboveTheOther = {{1280, 1024, 0, 0}, {1280, 1024, 0, 1024}};
  struct Row {
    const char* name;
    const std::vector<MonitorPlace>* monitors;
    int left, top;  // the window's client area
    int monitor;    // the one that holds most of it
  } rows[] = {{"side by side, mostly on the left", &sideBySide, 700, 300, 0},
              {"side by side, mostly on the right", &sideBySide, 1230, 300, 1},
              {"one above the other, mostly below", &oneAboveTheOther, 300, 800, 1}};
  struct Manager {
    const char* name;
    std::vector<std::string> argv;  // empty: none
  } managers[] = {{"no manager", {}}, {"openbox", {"openbox"}}};
  std::string passedOver;
  int run = 0;
  for (const Manager& m : managers) {
    SCOPED_TRACE(m.name);
    if (PassedOver(passedOver, m.name, m.argv)) continue;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      VirtualDisplay display;
      std::string why;
      if (!display.StartMonitors(Run.Path, why, *row.monitors)) GTEST_SKIP() << "no two monitors: " << why;
      const fs::path game = Run.Path / ("game" + std::to_string(++run));
      ASSERT_TRUE(StartManager(display, m.argv, true, game / "home", Run.Path, why)) << why;
      const fs::path log = Run.Path / "game.log";
      const pid_t pid = StartBroken(display, game, Env, {Broken::File::Stage, row.left, row.top, 624, 480}, log, why);
      ASSERT_NE(pid, -1) << why;
      const MonitorPlace& own = (*row.monitors)[static_cast<size_t>(row.monitor)];
      Rect window, box;
      std::string boxId;
      auto whole = [&] {
        return box.X >= own.X && box.Y >= own.Y && box.X + box.W <= own.X + own.W && box.Y + box.H <= own.Y + own.H;
      };
      const bool up = WaitForTheBox(display, pid, window, box, boxId, whole);
      const int rc = Terminate(pid);
      ASSERT_TRUE(up) << "no box came up; the program's output: " << Contents(log);
      EXPECT_EQ(rc, 1);
      std::printf("%s, %s: the window's frame %dx%d+%d+%d, the box's %dx%d+%d+%d\n", m.name, row.name, window.W,
                  window.H, window.X, window.Y, box.W, box.H, box.X, box.Y);
      EXPECT_TRUE(whole()) << "whole on the monitor " << own.W << "x" << own.H << "+" << own.X << "+" << own.Y;
      // Across the seam it stands against it; along it, over the window's middle.
      if (row.monitors == &sideBySide) {
        EXPECT_EQ(row.monitor == 0 ? box.X + box.W : box.X, own.X + (row.monitor == 0 ? own.W : 0));
        EXPECT_NEAR(2 * box.Y + box.H, 2 * window.Y + window.H, 1) << "the middles, down";
      } else {
        EXPECT_EQ(box.Y, own.Y);
        EXPECT_NEAR(2 * box.X + box.W, 2 * window.X + window.W, 1) << "the middles, across";
      }
    }
  }
  if (!passedOver.empty()) std::printf("passed over (not installed): %s\n", passedOver.c_str());
}

// The box destroyed by another program, with no manager, under openbox
// (which frames it and reports the frame) and twm (which keeps no desktop
// conventions): the box's own window, or the frame its manager put it
// into, which takes the box with it. A box that is gone is answered: the
// game ends at once with 1, its fatal line the only one (it waited for
// ever, the box's process drawing on a window that was no more, and that
// process's refusals said as the game's: "the game plays on"). A notice of
// the box's end that another client sends is not its end: the box stays
// up. The box names the process that shows it, one the game started.
TEST_F(ProgramFolder, TheErrorBoxDestroyedByAnotherProgramIsAnsweredUnderXvfb) {
  enum class Target { Box, Frame, SentNotice };
  struct Row {
    const char* name;
    std::vector<std::string> manager;  // empty: none
    bool conventions;
    Target target;
  } rows[] = {{"no manager, the box", {}, true, Target::Box},
              {"no manager, a notice of its end sent", {}, true, Target::SentNotice},
              {"openbox, the box", {"openbox"}, true, Target::Box},
              {"openbox, its frame", {"openbox"}, true, Target::Frame},
              {"openbox, a notice of its end sent", {"openbox"}, true, Target::SentNotice},
              {"twm, the box", {"twm"}, false, Target::Box},
              {"twm, its frame", {"twm"}, false, Target::Frame}};
  std::string passedOver;
  int run = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (PassedOver(passedOver, row.name, row.manager)) continue;
    VirtualDisplay display;
    std::string why;
    const fs::path game = Run.Path / ("game" + std::to_string(++run));
    const Opened opened = OpenScreen(display, row.manager, row.conventions, game / "home", Run.Path, why);
    if (opened == Opened::NoServer) GTEST_SKIP() << "no virtual X display: " << why;
    ASSERT_EQ(opened, Opened::Yes) << why;
    const fs::path log = Run.Path / "game.log";
    const pid_t pid = StartBroken(display, game, Env, {}, log, why);
    ASSERT_NE(pid, -1) << why;
    Rect window, box;
    std::string boxId;
    // Up, and named as its process's: the box's watch has found it.
    const bool up = WaitForTheBox(display, pid, window, box, boxId, [&] { return PidOf(display, boxId) != 0; });
    if (!up) Terminate(pid);
    ASSERT_TRUE(up) << "no box came up; the program's output: " << Contents(log);
    const pid_t shownBy = PidOf(display, boxId);
    EXPECT_NE(shownBy, 0) << "the box names no process";
    if (shownBy != 0) {
      EXPECT_TRUE(shownBy == pid || ParentOf(shownBy) == pid) << "the box names " << shownBy;
    }
    EXPECT_NE(display.X("xprop -id " + boxId + " WM_CLIENT_MACHINE").find(" = \""), std::string::npos)
        << "the machine, beside which a pid is read";
    const std::string target = row.target == Target::Frame ? display.TopLevel(boxId) : boxId;
    if (row.target == Target::Frame) {
      EXPECT_NE(target, boxId) << "the box stands in a frame";
    }
    ASSERT_TRUE(another::Client(display.Display, target,
                                row.target == Target::SentNotice ? another::Act::SendDestroyNotice
                                                                 : another::Act::Destroy));
    const auto destroyed = std::chrono::steady_clock::now();
    if (row.target == Target::SentNotice) {
      EXPECT_EQ(WaitExit(pid, 2), -1) << "the game ended on a notice another client sent";
      EXPECT_TRUE(FindWindows(display, window, box)) << "the box stays up";
      EXPECT_EQ(Terminate(pid), 1);
      continue;
    }
    const int rc = WaitExit(pid, 10);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - destroyed).count();
    if (rc == -1) Terminate(pid);
    EXPECT_EQ(rc, 1) << "-1: it waited on with no box to answer";
    EXPECT_LT(took, 5.0) << "seconds until it ended";
    const std::string said = Contents(log);
    EXPECT_EQ(said.rfind("Fatal error: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "the fatal line alone: " << said;
  }
  if (!passedOver.empty()) std::printf("passed over (not installed): %s\n", passedOver.c_str());
}
