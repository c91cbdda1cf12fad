// The game's window destroyed under it by another program (a broken window
// manager or a hostile client destroying the window's frame, which takes
// the window with it): the real program under Xvfb closes as at the
// window's close, saving where the window stood, with status 0 and one line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Destroys a window on the display as any client may.
bool DestroyWindow(const std::string& display, const std::string& id) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  XDestroyWindow(dpy, std::strtoul(id.c_str(), nullptr, 0));
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return true;
}
}  // namespace

// With no manager, under openbox (which frames the window and reports the
// frame) and under twm (which keeps no desktop conventions), in a window
// and in the game's own full screen: the game ends within a moment of its
// frame's end, with status 0 and one line saying why; the settings are
// saved as at a close, the place where the window stood (333,222) and its
// client size; no refusal of the requests about the window that has gone
// is said.
TEST_F(ProgramFolder, WhenAnotherProgramDestroysItsWindowItClosesAndSavesUnderXvfb) {
  struct Row {
    const char* name;
    std::vector<std::string> manager;  // empty: none
    bool conventions;
    bool fullScreen;
  } rows[] = {{"no manager", {}, true, false},
              {"no manager, full screen", {}, true, true},
              {"openbox", {"openbox"}, true, false},
              {"twm", {"twm"}, false, false}};
  std::string passedOver;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.manager.empty() && !Installed(row.manager[0])) {
      passedOver += std::string(passedOver.empty() ? "" : ", ") + row.name;
      continue;
    }
    VirtualDisplay display;
    std::string why;
    if (!display.Start(Run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
    if (!row.manager.empty()) {
      ASSERT_TRUE(display.StartWindowManager(row.manager, Run.Path, Run.Path / "manager.log", why, row.conventions))
          << why;
    }
    Env["DISPLAY"] = display.Display;
    Env["SDL_VIDEODRIVER"] = "x11";
    const fs::path form = Data / "Form.ini", settings = Data / "Gelto.ini";
    fs::remove(settings);
    std::ofstream(form, std::ios::trunc) << "[ID]\nName=Gelto\n[Form]\nLeft=333\nTop=222\nClientWidth=624\n"
                                            "ClientHeight=480\nFullScreen="
                                         << (row.fullScreen ? 1 : 0) << "\nFullScreenZoom=0\nWindowState=0\n";
    const fs::path log = Run.Path / "game.log";
    Geometry g;
    const pid_t pid = display.Launch({Program()}, Env, log, row.fullScreen ? 1024 : 624,
                                     row.fullScreen ? 768 : 480, g, why);
    ASSERT_NE(pid, -1) << why;
    int x = 0, y = 0;
    for (int i = 0; i < 100; ++i) {
      if (display.OuterPlace(g.Id, x, y) && (row.fullScreen ? display.Corner(g.Id, x, y) && x == 0 && y == 0
                                                            : x == 333 && y == 222))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // some frames in its place
    const std::string frame = display.TopLevel(g.Id);
    ASSERT_TRUE(DestroyWindow(display.Display, frame));
    const auto destroyed = std::chrono::steady_clock::now();
    const int rc = WaitExit(pid, 20);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - destroyed).count();
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 0) << "-1: it ran on without a window";
    EXPECT_LT(took, 5.0) << "seconds until it ended";
    EXPECT_EQ(Contents(log), "The game's window on the X display \"" + display.Display +
                                 "\" was destroyed by another program: the game closes.\n");
    const BasicGameFormConfig saved = ReadFormIni(form.string());
    EXPECT_TRUE(saved.Valid);
    EXPECT_EQ(saved.Left, 333);
    EXPECT_EQ(saved.Top, 222);
    EXPECT_EQ(saved.ClientWidth, 624);
    EXPECT_EQ(saved.ClientHeight, 480);
    EXPECT_EQ(saved.FullScreen, row.fullScreen);
    EXPECT_TRUE(fs::exists(settings)) << "the settings are saved as at a close";
  }
  if (!passedOver.empty()) std::printf("passed over (not installed): %s\n", passedOver.c_str());
}
