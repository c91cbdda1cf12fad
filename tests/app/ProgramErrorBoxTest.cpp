// Where the real program's error box stands under Xvfb: centred over the
// game's window, whole on the screen, as xwininfo measures it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
// player sees round it. False while either is missing.
bool FindWindows(const VirtualDisplay& d, Rect& game, Rect& box) {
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
  }
  return found[0] && found[1];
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
    if (!row.manager.empty() && !Installed(row.manager[0])) {
      passedOver += std::string(passedOver.empty() ? "" : ", ") + row.name;
      continue;
    }
    VirtualDisplay display;
    std::string why;
    if (!display.Start(Run.Path, why, {"-screen", "0", "1280x1024x24"}))
      GTEST_SKIP() << "no virtual X display: " << why;
    const fs::path game = Run.Path / ("game" + std::to_string(++run));
    if (!row.manager.empty()) {
      // A home of the run's own: no player's settings reach the manager.
      std::vector<std::string> argv = {"env", "HOME=" + (game / "home").string(),
                                       "XDG_CONFIG_HOME=" + (game / "home" / "config").string()};
      argv.insert(argv.end(), row.manager.begin(), row.manager.end());
      fs::create_directories(game / "home");
      ASSERT_TRUE(display.StartWindowManager(argv, Run.Path, Run.Path / "manager.log", why, row.conventions)) << why;
    }
    ASSERT_FALSE(CopyProgram(game));
    auto env = Env;
    env["DISPLAY"] = display.Display;
    env["SDL_VIDEODRIVER"] = "x11";
    const bool corner = row.fault == Fault::StageInTheCorner;
    if (row.fault == Fault::ChipSet) {
      std::ofstream(game / "Data" / "score.spr") << "garbage\n";
    } else {
      std::ofstream(game / "Data" / "Stage1.map", std::ios::binary) << "<BGMAP>\nbroken\n";
      std::ofstream(game / "Data" / "Form.ini")
          << "[ID]\nName=Gelto\n[Form]\n"
          << (corner ? "Left=1270\nTop=1010\nClientWidth=156\nClientHeight=120\n"
                     : "Left=200\nTop=150\nClientWidth=624\nClientHeight=480\n")
          << "FullScreen=0\nFullScreenZoom=0\nWindowState=0\n";
    }
    const fs::path log = Run.Path / "game.log";
    pid_t pid = -1;
    if (row.fault != Fault::ChipSet) {
      // The window shows, and a new game loads the broken stage.
      Geometry g;
      pid = display.Launch({(game / "Gelto").string()}, env, log, corner ? 156 : 624, corner ? 120 : 480, g, why);
      ASSERT_NE(pid, -1) << why;
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      display.X("xdotool windowactivate --sync " + g.Id);
      display.X("xdotool windowfocus --sync " + g.Id);
      display.Hold("z", 150);
    } else {
      // The chip set is read before the window is shown: the box stands
      // over where it would.
      pid = Spawn({(game / "Gelto").string()}, env, log.string());
      ASSERT_GT(pid, 0);
    }
    // Once it is up, up to five seconds until it stands where it belongs
    // (a manager frames and moves it in its own time).
    Rect window, box;
    auto placed = [&] {
      return corner ? box.X + box.W == kScreenW && box.Y + box.H == kScreenH
                    : std::abs(2 * box.X + box.W - 2 * window.X - window.W) <= 1 &&
                          std::abs(2 * box.Y + box.H - 2 * window.Y - window.H) <= 1;
    };
    bool up = false;
    for (int i = 0; i < 200 && !up && !Ended(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      up = FindWindows(display, window, box);
    }
    for (int i = 0; i < 50 && up && !placed(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      up = FindWindows(display, window, box);
    }
    const int rc = Terminate(pid);
    ASSERT_TRUE(up) << "no box came up; the program's output: " << Contents(log);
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
