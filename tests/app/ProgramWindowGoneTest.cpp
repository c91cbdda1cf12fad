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
#include "support/AnotherClient.h"
#include "support/ProgramRun.h"
#include "support/Xvfb.h"

namespace {
using namespace program;

// kwin_x11 within a D-Bus session of its own, talking to the display
// through Qt's xcb platform, with a home of the run's own.
std::vector<std::string> Kwin(const fs::path& home) {
  return {"env",
          "HOME=" + home.string(),
          "XDG_CONFIG_HOME=" + (home / "config").string(),
          "XDG_CACHE_HOME=" + (home / "cache").string(),
          "XDG_DATA_HOME=" + (home / "share").string(),
          "dbus-run-session",
          "env",
          "-u",
          "KDE_FULL_SESSION",
          "-u",
          "WAYLAND_DISPLAY",
          "QT_QPA_PLATFORM=xcb",
          "kwin_x11"};
}
}  // namespace

// With no manager, under openbox (which frames the window and reports the
// frame), twm (which keeps no desktop conventions), fluxbox and kwin, in a
// window and in full screen, the game's own or the manager's (F4 a moment
// before the end, as a player would): the game ends within a moment of its
// window's end, or its frame's, with status 0 and one line saying why (a
// notice of the window's end that another client sends is not its end: the
// game plays on through it); the
// settings are saved as at a close, the place where the window stood
// (333,222) and its client size; no refusal of the requests about the
// window that has gone is said. (The video library's hide at the window's
// end waited for ever for a window gone in the manager's full screen.)
TEST_F(ProgramFolder, WhenAnotherProgramDestroysItsWindowItClosesAndSavesUnderXvfb) {
  enum class Full { No, FromTheStart, ByF4 };
  struct Row {
    const char* name;
    std::vector<std::string> manager;  // empty: none
    bool conventions;
    Full full;
    bool frame;  // the frame the manager put the window into is destroyed, else the window
    bool sentFirst = false;  // a notice of the window's end sent first, which the game plays on through
  } rows[] = {{"no manager", {}, true, Full::No, true},
              {"no manager, full screen", {}, true, Full::FromTheStart, true},
              {"no manager, a notice sent first", {}, true, Full::No, false, true},
              {"openbox", {"openbox"}, true, Full::No, true},
              {"twm", {"twm"}, false, Full::No, true},
              {"fluxbox, full screen, the window", {"fluxbox"}, true, Full::ByF4, false},
              {"fluxbox, full screen, its frame", {"fluxbox"}, true, Full::ByF4, true},
              {"openbox, full screen, its frame", {"openbox"}, true, Full::ByF4, true},
              {"kwin_x11, full screen, its frame", Kwin(Run.Path / "home"), true, Full::ByF4, true}};
  std::string passedOver;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string tool = row.manager.empty() ? "" : row.manager.back();
    if (!tool.empty() && !Installed(tool)) {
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
    const bool fullAtStart = row.full == Full::FromTheStart;
    const fs::path form = Data / "Form.ini", settings = Data / "Gelto.ini";
    fs::remove(settings);
    std::ofstream(form, std::ios::trunc) << "[ID]\nName=Gelto\n[Form]\nLeft=333\nTop=222\nClientWidth=624\n"
                                            "ClientHeight=480\nFullScreen="
                                         << (fullAtStart ? 1 : 0) << "\nFullScreenZoom=0\nWindowState=0\n";
    const fs::path log = Run.Path / "game.log";
    Geometry g;
    const pid_t pid = display.Launch({Program()}, Env, log, fullAtStart ? 1024 : 624, fullAtStart ? 768 : 480, g, why);
    ASSERT_NE(pid, -1) << why;
    int x = 0, y = 0;
    for (int i = 0; i < 100; ++i) {
      if (display.OuterPlace(g.Id, x, y) && (fullAtStart ? display.Corner(g.Id, x, y) && x == 0 && y == 0
                                                         : x == 333 && y == 222))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // some frames in its place
    if (row.full == Full::ByF4) {
      display.X("xdotool windowactivate --sync " + g.Id);
      display.X("xdotool windowfocus --sync " + g.Id);
      display.Key(g, "F4");
      EXPECT_TRUE(display.WaitForSize(pid, 1024, 768, g)) << "full screen: " << g.W << " x " << g.H;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (row.sentFirst) {
      ASSERT_TRUE(another::Client(display.Display, g.Id, another::Act::SendDestroyNotice));
      EXPECT_EQ(WaitExit(pid, 2), -1) << "a notice another client sent ended the game; it said: " << Contents(log);
    }
    const std::string target = row.frame ? display.TopLevel(g.Id) : g.Id;
    ASSERT_TRUE(another::Client(display.Display, target));
    const auto destroyed = std::chrono::steady_clock::now();
    const int rc = WaitExit(pid, 20);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - destroyed).count();
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 0) << "-1: it ran on without a window, or hung in its close";
    EXPECT_LT(took, 5.0) << "seconds until it ended";
    EXPECT_EQ(Contents(log), "The game's window on the X display \"" + display.Display +
                                 "\" was destroyed by another program: the game closes.\n");
    const BasicGameFormConfig saved = ReadFormIni(form.string());
    EXPECT_TRUE(saved.Valid);
    EXPECT_EQ(saved.Left, 333);
    EXPECT_EQ(saved.Top, 222);
    EXPECT_EQ(saved.ClientWidth, 624);
    EXPECT_EQ(saved.ClientHeight, 480);
    EXPECT_EQ(saved.FullScreen, row.full != Full::No);
    EXPECT_TRUE(fs::exists(settings)) << "the settings are saved as at a close";
  }
  if (!passedOver.empty()) std::printf("passed over (not installed): %s\n", passedOver.c_str());
}
