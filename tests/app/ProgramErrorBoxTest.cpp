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

// The game's window (its class is the game's) and its error box (the other
// window with the game's title: it has no class), measured on the screen.
// False while either is missing.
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
    const std::string info = d.X("xwininfo -id " + id);
    auto value = [&](const std::string& key) {
      const size_t at = info.find(key);
      return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
    };
    Rect& r = isGame ? game : box;
    r = {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")};
    found[isGame ? 0 : 1] = r.W > 0 && r.H > 0;
  }
  return found[0] && found[1];
}
}  // namespace

// A damaged chip set read as the window opens, with no manager (the box
// stood at 605 x 142 + 665 + 656 on a 1280 x 1024 screen with the window at
// 328,272: the video library counts the window's place twice) and under
// openbox and twm, which frame the box; and a damaged stage with a small
// window pushed into the screen's bottom-right corner, where a box centred
// over it would reach past the screen's edges. The box's centre is the
// window's (to a manager's frame's few pixels), or the box stands against
// the screen's edges, whole on it.
TEST_F(ProgramFolder, TheErrorBoxStandsCentredOverTheWindowWholeOnTheScreenUnderXvfb) {
  struct Row {
    const char* name;
    std::vector<std::string> manager;  // empty: none
    bool conventions;
    bool corner;  // a small window in the corner, a damaged stage
    int slack;    // pixels the centre may be off (a manager's frame)
  } rows[] = {{"no manager", {}, true, false, 0},
              {"openbox", {"openbox"}, true, false, 3},
              {"twm", {"twm"}, false, false, 3},
              {"no manager, a small window in the corner", {}, true, true, 0}};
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
    if (!row.manager.empty()) {
      ASSERT_TRUE(display.StartWindowManager(row.manager, Run.Path, Run.Path / "manager.log", why, row.conventions))
          << why;
    }
    const fs::path game = Run.Path / ("game" + std::to_string(++run));
    ASSERT_FALSE(CopyProgram(game));
    auto env = Env;
    env["DISPLAY"] = display.Display;
    env["SDL_VIDEODRIVER"] = "x11";
    if (row.corner) {
      std::ofstream(game / "Data" / "Stage1.map", std::ios::binary) << "<BGMAP>\nbroken\n";
      std::ofstream(game / "Data" / "Form.ini") << "[ID]\nName=Gelto\n[Form]\nLeft=1270\nTop=1010\nClientWidth=156\n"
                                                   "ClientHeight=120\nFullScreen=0\nFullScreenZoom=0\nWindowState=0\n";
    } else {
      std::ofstream(game / "Data" / "score.spr") << "garbage\n";
    }
    const fs::path log = Run.Path / "game.log";
    pid_t pid = -1;
    if (row.corner) {
      // The window shows, and a new game loads the broken stage.
      Geometry g;
      pid = display.Launch({(game / "Gelto").string()}, env, log, 156, 120, g, why);
      ASSERT_NE(pid, -1) << why;
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      display.X("xdotool windowfocus --sync " + g.Id);
      display.Hold("z", 150);
    } else {
      // The chip set is read before the window is shown: the box stands
      // over where it would.
      pid = Spawn({(game / "Gelto").string()}, env, log.string());
      ASSERT_GT(pid, 0);
    }
    Rect window, box;
    bool up = false;
    for (int i = 0; i < 200 && !up && !Ended(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Once it is up and has stood still a moment.
      up = FindWindows(display, window, box);
      if (up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        up = FindWindows(display, window, box);
      }
    }
    const int rc = Terminate(pid);
    ASSERT_TRUE(up) << "no box came up; the program's output: " << Contents(log);
    EXPECT_EQ(rc, 1);
    std::printf("%s: window %dx%d+%d+%d, box %dx%d+%d+%d\n", row.name, window.W, window.H, window.X, window.Y, box.W,
                box.H, box.X, box.Y);
    EXPECT_GE(box.X, 0);
    EXPECT_GE(box.Y, 0);
    EXPECT_LE(box.X + box.W, kScreenW);
    EXPECT_LE(box.Y + box.H, kScreenH);
    if (row.corner) {
      EXPECT_EQ(box.X + box.W, kScreenW) << "against the right edge, as near the window's centre as it may stand";
      EXPECT_EQ(box.Y + box.H, kScreenH) << "against the bottom edge";
    } else {
      EXPECT_NEAR(box.X + box.W / 2, window.X + window.W / 2, row.slack + 1) << "the centres, across";
      EXPECT_NEAR(box.Y + box.H / 2, window.Y + window.H / 2, row.slack + 1) << "the centres, down";
    }
  }
  if (!passedOver.empty()) std::printf("passed over (not installed): %s\n", passedOver.c_str());
}
