// Runs the real program: the single-instance guard, and under a virtual X
// display (Xvfb) its window, the zoom keys, a screenshot and a start with no
// font installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/FormConfig.h"
#include "platform/InstanceLock.h"
#include "support/FifosAndDevices.h"
#include "support/MuteDisplay.h"
#include "support/NoFonts.h"
#include "support/ProgramRun.h"
#include "support/ScopedEnv.h"
#include "support/SlowRelay.h"
#include "support/Xvfb.h"

namespace {
namespace fs = std::filesystem;
using namespace xvfb;
using namespace program;
}  // namespace

TEST(Program, SecondCopyEndsAtOnceAndSilently) {
  RunFolder run;
  platform::InstanceLock first("nmkgeltogmfree", run.Path.string());
  ASSERT_TRUE(first.Acquired());
  auto env = ProgramEnv(run.Path);
  env["SDL_VIDEODRIVER"] = "dummy";
  std::string log = (run.Path / "second.log").string();
  pid_t pid = Spawn({ProgramCopy(run.Path)}, env, log);
  int rc = WaitExit(pid, 30);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 0) << "the second copy must end by itself at once";
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "") << "and say nothing";
}

// Started where there is no display at all, the game ends at once with the
// fatal status and one line that says why; it neither waits on a message no
// one could see nor runs on with a video driver that shows nothing.
TEST(Program, WithoutADisplayEndsAtOnceWithTheFatalStatusAndSaysWhy) {
  RunFolder run;
  const std::string log = (run.Path / "game.log").string();
  pid_t pid = Spawn({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", ProgramCopy(run.Path)},
                    ProgramEnv(run.Path), log);
  int rc = WaitExit(pid, 10);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 1) << "the fatal status";
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "Fatal error: no display: DISPLAY and WAYLAND_DISPLAY are unset\n");
}

// A display that is named but cannot be used ends the start at once with the
// fatal status and one line that names the display and says why: not the
// message's text no one could see, nor the complaints of the X library.
TEST(Program, ADisplayThatCannotBeUsedIsNamedWithWhyInOneLine) {
  RunFolder run;
  std::error_code ec;
  if (fs::exists("/tmp/.X11-unix/X231", ec)) GTEST_SKIP() << "an X server runs on :231 here";
  struct Case {
    std::vector<std::string> env;
    std::string line;
  };
  std::vector<Case> cases = {
      {{"DISPLAY=:231"}, "Fatal error: no display: the X display \":231\": no X server answers there\n"},
      {{"DISPLAY=no display here"},
       "Fatal error: no display: the X display \"no display here\": that is not the name of an X display\n"},
      {{"WAYLAND_DISPLAY=wayland-9"}, "Fatal error: no display: the Wayland display \"wayland-9\": no compositor "
                                      "answers at " + run.Path.string() + "/wayland-9 (No such file or directory)\n"},
  };
  const std::string program = ProgramCopy(run.Path);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.front());
    const std::string log = (run.Path / ("game" + std::to_string(++n) + ".log")).string();
    std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
    argv.insert(argv.end(), c.env.begin(), c.env.end());
    argv.push_back(program);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = Spawn(argv, ProgramEnv(run.Path), log);
    int rc = WaitExit(pid, 20);
    const auto took = std::chrono::steady_clock::now() - started;
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 1) << "the fatal status";
    EXPECT_LT(took, std::chrono::seconds(5)) << "the start ends after its tries, about a second";
    std::ifstream in(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.line);
  }
}

// An X server that refuses the program says why on standard error, once for
// every try of the X library: the line says it once, after the display's name.
TEST(Program, AnXServerThatRefusesItIsNamedWithWhatItSaysInOneLine) {
  RunFolder run;
  fs::path server, client;
  if (!RefusingAccess(run.Path, server, client)) GTEST_SKIP() << "xauth is not installed";
  VirtualDisplay refusing;
  std::string why;
  if (!refusing.Start(run.Path, why, {"-auth", server.string()})) GTEST_SKIP() << "no virtual X display: " << why;
  const std::string log = (run.Path / "game.log").string();
  pid_t pid = Spawn({"env", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + refusing.Display,
                     "XAUTHORITY=" + client.string(), ProgramCopy(run.Path)},
                    ProgramEnv(run.Path), log);
  int rc = WaitExit(pid, 20);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 1) << "the fatal status";
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "Fatal error: no display: the X display \"" + refusing.Display +
                "\": the server refused the connection: Authorization required, but no authorization protocol "
                "specified\n");
}

// The processes of a display that the run started: those with the display
// and the run's folder (their home, which what the game starts inherits) in
// their environment, but for the process group given (a window manager and
// what it started). Another's, on a display of the same number that has
// ended, is none of the run's (the machine is shared: a session bus another
// left behind still named the number).
std::vector<std::string> ProcessesOfDisplay(const std::string& display, const fs::path& folder, pid_t butGroup) {
  std::vector<std::string> found;
  const std::string entry = "DISPLAY=" + display;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string environ = Contents(e.path() / "environ");
    size_t at = 0;
    bool named = false;
    for (size_t end; !named && (end = environ.find('\0', at)) != std::string::npos; at = end + 1)
      named = environ.compare(at, end - at, entry) == 0;
    if (!named || environ.find(folder.string()) == std::string::npos || getpgid(std::stoi(pid)) == butGroup) continue;
    found.push_back(pid + " " + Contents(e.path() / "comm"));
  }
  return found;
}

// What the tests start keeps out of the home of whoever runs them, even one
// who names no folder for caches and settings and no session bus: the game,
// its X server and a window manager each have a home of their own in the
// run folder, and the game a session bus address where no bus answers, so
// no D-Bus daemon is started for the test's display. Once the game has
// ended, nothing it started runs on.
TEST(Program, WhatTheTestsStartKeepsOutOfTheHomeOfWhoeverRunsThemUnderXvfb) {
  RunFolder run;
  const fs::path watched = run.Path / "watched_home";
  fs::create_directories(watched);
  ScopedEnv home("HOME", watched.c_str());
  ScopedEnv config("XDG_CONFIG_HOME", nullptr), cache("XDG_CACHE_HOME", nullptr), data("XDG_DATA_HOME", nullptr),
      state("XDG_STATE_HOME", nullptr), bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  {
    VirtualDisplay display;
    std::string why;
    if (!display.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
    // Managers that keep files of their own in the home.
    for (const char* manager : {"fluxbox", "openbox"})
      if (Installed(manager)) {
        ASSERT_TRUE(display.StartWindowManager({manager}, run.Path, run.Path / "manager.log", why)) << why;
        break;
      }
    auto env = ProgramEnv(run.Path);
    env["DISPLAY"] = display.Display;
    env["SDL_VIDEODRIVER"] = "x11";
    const fs::path log = run.Path / "game.log";
    Geometry g;
    std::string stalled;
    const pid_t pid = display.Launch({ProgramCopy(run.Path)}, env, log, 624, 480, g, stalled);
    if (pid == -1) FAIL() << stalled;
    const std::string environ = Contents("/proc/" + std::to_string(pid) + "/environ");
    for (const char* name : {"HOME=", "XDG_CACHE_HOME=", "XDG_CONFIG_HOME="})
      EXPECT_NE(environ.find(std::string(name) + (run.Path / "home").string()), std::string::npos) << name;
    EXPECT_EQ(Terminate(pid), 0);
    const std::vector<std::string> left = ProcessesOfDisplay(display.Display, run.Path, display.ManagerPid);
    EXPECT_TRUE(left.empty()) << "still running for the display: " << left.front();
  }
  std::string written;
  for (const auto& e : fs::recursive_directory_iterator(watched)) written += " " + e.path().string();
  EXPECT_EQ(written, "") << "written into the home of whoever runs the tests";
}

// An X server refuses connections for a moment while it resets: a start that
// meets a refusal asks again and gets its window.
TEST_F(ProgramWindow, ADisplayThatRefusesTheFirstConnectionsStillGivesTheWindowUnderXvfb) {
  Env["LD_PRELOAD"] = GELTO_REFUSE_X_CONNECT;
  Env["GELTO_REFUSED_X_CONNECTS"] = "6";  // three tries: each asks the abstract socket, then the file
  const fs::path refusals = Run.Path / "refusals.log";
  Env["GELTO_REFUSED_X_LOG"] = refusals.string();
  // The sanitizers' runtime need not come first when a library is preloaded.
  Env["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0";
  const fs::path log = Run.Path / "game.log";
  Geometry g;
  std::string stalled;
  pid_t pid = Display.Launch({Program()}, Env, log, 624, 480, g, stalled);
  if (pid == -1) FAIL() << stalled;
  int rc = Terminate(pid);
  EXPECT_EQ(rc, 0);
  std::ifstream told(refusals);
  const std::string refused(std::istreambuf_iterator<char>(told), {});
  EXPECT_NE(refused.find("refused X connection 6\n"), std::string::npos) << "the display refused six times: " << refused;
  std::ifstream in(log);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text, "") << "a start that got its window says nothing";
}

TEST_F(ProgramWindow, ShowsItsZoomedWindowUnderXvfbAndTheZoomAndFullScreenKeysWork) {
  std::error_code ec;
  fs::remove(Game / "Data" / "Form.ini", ec);
  Geometry g;
  std::string stalled;
  pid_t pid = Display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, stalled);
  if (pid == -1) FAIL() << "zoom 4: " << stalled;
  EXPECT_EQ(Display.X("xdotool getwindowname " + g.Id), "ぽてりと月のかけら 番外編 - ぶりむ来襲 -\n")
      << "the game scene gives the window its title";
  // The window sits centred on the 1024 x 768 desktop, to the pixel.
  EXPECT_EQ(g.X, 200);
  EXPECT_EQ(g.Y, 144);

  // The screenshot: the picture covers the window, the white desktop is round
  // it. A copy is kept beside the test program for a person to look at.
  // On a busy machine the first picture can come late: the screenshot is
  // taken again, for up to five seconds, until the window shows one.
  fs::path shot = Run.Path / "shot.ppm";
  Picture pic;
  int white = 0, black = 0, samples = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    Display.Screenshot(shot);
    ASSERT_TRUE(ReadPpm(shot, pic)) << "the screenshot could not be read";
    ASSERT_EQ(pic.W, 1024);
    ASSERT_EQ(pic.H, 768);
    white = black = samples = 0;
    for (int y = g.Y; y < g.Y + g.H; y += 7)
      for (int x = g.X; x < g.X + g.W; x += 7) {
        white += pic.White(x, y);
        black += pic.Black(x, y);
        ++samples;
      }
    if (black * 2 > samples && white * 10 < samples) break;
  }
  SavePng(shot, std::string(GELTO_BIN_DIR) + "/../tests/program_window.png");
  // The picture is mostly its black background (the desktop would be white).
  EXPECT_GT(black * 2, samples) << "the window does not show the picture";
  EXPECT_LT(white * 10, samples) << "the desktop shows through the window";
  EXPECT_TRUE(pic.White(g.X - 5, g.Y + 10));
  EXPECT_TRUE(pic.White(g.X + g.W + 5, g.Y + g.H - 10));
  EXPECT_TRUE(pic.White(10, 10));

  // F3 zooms in to 5, F2 twice out to 3.
  Display.Key(g, "F3");
  EXPECT_TRUE(Display.WaitForSize(pid, 780, 600, g)) << "after F3: " << g.W << " x " << g.H;
  Display.Key(g, "F2");
  Display.Key(g, "F2");
  EXPECT_TRUE(Display.WaitForSize(pid, 468, 360, g)) << "after F2 F2: " << g.W << " x " << g.H;

  // F4 covers the desktop, Esc brings the window back where it was.
  int x = g.X, y = g.Y;
  Display.Key(g, "F4");
  EXPECT_TRUE(Display.WaitForSize(pid, 1024, 768, g)) << "after F4: " << g.W << " x " << g.H;
  EXPECT_EQ(g.X, 0);
  EXPECT_EQ(g.Y, 0);
  Display.Key(g, "Escape");
  EXPECT_TRUE(Display.WaitForSize(pid, 468, 360, g)) << "after Esc: " << g.W << " x " << g.H;
  EXPECT_EQ(g.X, x);
  EXPECT_EQ(g.Y, y);

  // A second copy on the same desktop ends at once and opens no window.
  pid_t second = Spawn({Program()}, Env, (Run.Path / "second.log").string());
  int rc2 = WaitExit(second, 30);
  if (rc2 == -1) Stop(second);
  EXPECT_EQ(rc2, 0);

  // The system's close request ends the program normally.
  int rc = Terminate(pid);
  EXPECT_EQ(rc, 0) << "the program ends by itself when asked to close";

  // Closing saved the placement: the zoom-3 window where it stood.
  std::ifstream ini(Game / "Data" / "Form.ini");
  std::string text(std::istreambuf_iterator<char>(ini), {});
  EXPECT_NE(text.find("ClientWidth=468"), std::string::npos) << text;
  EXPECT_NE(text.find("ClientHeight=360"), std::string::npos) << text;
  EXPECT_NE(text.find("FullScreen=0"), std::string::npos) << text;
}

// A display that answers, only slowly (its link holds each message a
// quarter of a second each way from the signal on, as a busy machine runs
// its server late): SIGTERM closes the game as a quit does, and the close,
// which writes what needs no display before it waits on the display, is
// waited for as the display goes on answering. It ends with 0 and says
// nothing, the settings and the place after F2 saved. (The close asked the
// display where the window stood before it saved, and its deadline ended
// the game with 1 before it had.)
TEST_F(ProgramWindow, ACloseOverADisplaySlowToAnswerIsWaitedForAndSavesFirstUnderXvfb) {
  mute::FreeXDisplay far;
  if (far.Number < 0) GTEST_SKIP() << "no free X display number for the relay";
  slow::Relay relay;
  ASSERT_TRUE(relay.Start(far.SocketPath(), "/tmp/.X11-unix/X" + Display.Display.substr(1),
                          std::chrono::milliseconds(0)));
  auto env = Env;
  env["DISPLAY"] = far.Name();
  const fs::path log = Run.Path / "game.log";
  Geometry g;
  std::string why;
  const pid_t pid = Display.Launch({Program()}, env, log, 624, 480, g, why);
  ASSERT_NE(pid, -1) << why;
  ASSERT_TRUE(Display.WaitForFocus(g)) << "the window never took the keyboard";
  Display.Key(g, "F2");
  ASSERT_TRUE(Display.WaitForSize(pid, 468, 360, g)) << "F2 made the window " << g.W << " x " << g.H;
  relay.HoldLonger(std::chrono::milliseconds(250));
  // The close is waited for as long as the display answers, up to the
  // game's own bound of a minute: under the sanitizers, beside the rest of
  // the suite, a close over this link has taken more than 30 s, every
  // round trip of its teardown half a second and more.
  const int rc = Terminate(pid, 90);
  EXPECT_EQ(rc, 0) << "-1: no end within 90 s\n" << Contents(log);
  EXPECT_EQ(Contents(log), "");
  const BasicGameFormConfig saved = ReadFormIni((Data / "Form.ini").string());
  EXPECT_TRUE(saved.Valid);
  EXPECT_EQ(saved.Left, g.X);
  EXPECT_EQ(saved.Top, g.Y);
  EXPECT_EQ(saved.ClientWidth, 468);
  EXPECT_EQ(saved.ClientHeight, 360);
  EXPECT_NE(Contents(Data / "Gelto.ini").find("Name=Gelto"), std::string::npos) << "the settings saved";
}

TEST_F(ProgramWindow, ComesBackToItsSavedPlaceStartAfterStartUnderXvfb) {
  const fs::path form = Game / "Data" / "Form.ini";
  std::ofstream(form) << "[ID]\nName=Gelto\n[Form]\nLeft=100\nTop=120\nClientWidth=624\nClientHeight=480\n"
                         "FullScreen=0\nFullScreenZoom=0\nWindowState=0\n";
  for (int start = 1; start <= 3; ++start) {
    Geometry g;
    std::string stalled;
    pid_t pid = Display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, stalled);
    if (pid == -1) FAIL() << "start " << start << ": " << stalled;
    EXPECT_EQ(g.X, 100) << "start " << start;
    EXPECT_EQ(g.Y, 120) << "start " << start;
    // The system's close request saves the placement and ends the program.
    int rc = Terminate(pid);
    ASSERT_EQ(rc, 0) << "start " << start;
    BasicGameFormConfig saved = ReadFormIni(form.string());
    EXPECT_TRUE(saved.Valid) << "start " << start;
    EXPECT_EQ(saved.Left, 100) << "start " << start;
    EXPECT_EQ(saved.Top, 120) << "start " << start;
  }
}

// Four rounds of F3 then F2 with no window manager: each F3 grows the window
// round its middle, kept whole on the 1024 x 768 screen (round its middle
// alone it reached 79 columns past the right edge), each F2 puts it back on
// the pixel it stood on, and that is the place saved. (The frame kept its
// middle one pixel off at each zoom step once, and walked up and left two
// pixels a round.)
TEST_F(ProgramWindow, F3ThenF2PutsTheWindowBackOnItsPixelAndThatIsSavedUnderXvfb) {
  const fs::path form = Game / "Data" / "Form.ini";
  std::ofstream(form) << "[ID]\nName=Gelto\n[Form]\nLeft=401\nTop=233\nClientWidth=624\nClientHeight=480\n"
                         "FullScreen=0\nFullScreenZoom=0\nWindowState=0\n";
  Geometry g;
  std::string stalled;
  pid_t pid = Display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, stalled);
  if (pid == -1) FAIL() << stalled;
  // Where the window stands once it is at X, Y (up to five seconds: a move
  // may come after the resize).
  auto placeAt = [&](int x, int y) {
    int atX = -1, atY = -1;
    for (int i = 0; i < 100 && !(Display.OuterPlace(g.Id, atX, atY) && atX == x && atY == y); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::to_string(atX) + "," + std::to_string(atY);
  };
  EXPECT_EQ(placeAt(401, 233), "401,233") << "at the start";
  // The video library gives the window the keyboard focus a moment (200 ms)
  // after X does, and a key before then reaches no window: a key sent as the
  // window shows is lost (6 of 6 tries), one 400 ms later taken (6 of 6).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int round = 1; round <= 4; ++round) {
    Display.Key(g, "F3");
    EXPECT_TRUE(Display.WaitForSize(pid, 780, 600, g)) << "F3 of round " << round;
    EXPECT_EQ(placeAt(1024 - 780, 768 - 600), "244,168") << "F3 of round " << round;
    Display.Key(g, "F2");
    EXPECT_TRUE(Display.WaitForSize(pid, 624, 480, g)) << "F2 of round " << round;
    EXPECT_EQ(placeAt(401, 233), "401,233") << "F2 of round " << round;
  }
  ASSERT_EQ(Terminate(pid), 0);
  BasicGameFormConfig saved = ReadFormIni(form.string());
  EXPECT_TRUE(saved.Valid);
  EXPECT_EQ(saved.Left, 401);
  EXPECT_EQ(saved.Top, 233);
}

TEST_F(ProgramWindow, ASavedPlaceOfAnySizeOpensTheWindowOnTheDesktopUnderXvfb) {
  // X takes positions in 16 bits: unclamped, -100000 came out at 1230,974 of
  // a larger desktop and 40000 at 0,0. Here the desktop is 1024 x 768: a
  // place off it altogether opens the window whole on it, one partly on it
  // within the desktop less 50.
  struct Case {
    const char* left;
    const char* top;
    int x, y;
  } cases[] = {
      {"-100000", "-100000", 0, 0},     {"-40000", "40000", 0, 288},
      {"40000", "-40000", 400, 0},      {"65636", "65656", 400, 288},
      {"2147483647", "-2147483648", 400, 0}, {"1000", "760", 974, 718},
  };
  const fs::path form = Game / "Data" / "Form.ini";
  for (const Case& c : cases) {
    const std::string what = std::string(c.left) + "," + c.top;
    std::ofstream(form, std::ios::trunc) << "[ID]\nName=Gelto\n[Form]\nLeft=" << c.left << "\nTop=" << c.top
                                         << "\nClientWidth=624\nClientHeight=480\nFullScreen=0\nFullScreenZoom=0\n"
                                            "WindowState=0\n";
    Geometry g;
    std::string stalled;
    pid_t pid = Display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, stalled);
    if (pid == -1) FAIL() << what << ": " << stalled;
    EXPECT_EQ(g.X, c.x) << what;
    EXPECT_EQ(g.Y, c.y) << what;
    int rc = Terminate(pid);
    ASSERT_EQ(rc, 0) << what;
    BasicGameFormConfig saved = ReadFormIni(form.string());
    EXPECT_TRUE(saved.Valid) << what;
    EXPECT_EQ(saved.Left, c.x) << what << ": the place it stood is saved";
    EXPECT_EQ(saved.Top, c.y) << what;
  }
}

// The X server goes away while the game runs, or while its error box is up
// (a damaged chip set), as the box's watch follows it and after: nothing can
// be shown or saved any more, and the game ends with the fatal status and
// its line, which names the display, once (the box's own process said it
// too). Nothing more is said, not the box's text either.
TEST_F(ProgramFolder, WhenItsDisplayGoesAwayItEndsWithTheFatalStatusAndSaysSoOnceUnderXvfb) {
  struct Row {
    const char* name;
    bool box;
    int ms;  // from the window's or the box's showing to the server's end
  } rows[] = {{"during play", false, 500}, {"the error box just up", true, 500}, {"the error box up a while", true, 4000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualDisplay display;
    std::string why;
    if (!display.Start(Run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
    const fs::path game = Run.Path / (std::string("game ") + row.name);
    ASSERT_FALSE(CopyProgram(game));
    const fs::path chips = game / "Data" / "score.spr";
    if (row.box) std::ofstream(chips) << "garbage\n";
    auto env = Env;
    env["DISPLAY"] = display.Display;
    env["SDL_VIDEODRIVER"] = "x11";
    const fs::path log = Run.Path / "game.log";
    pid_t pid = -1;
    if (row.box) {
      pid = Spawn({(game / "Gelto").string()}, env, log.string());
      ASSERT_GT(pid, 0);
      bool up = false;
      for (int i = 0; i < 200 && !up && !Ended(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        up = display.X("xwininfo -root -tree").find("\": ()") != std::string::npos;
      }
      ASSERT_TRUE(up) << "no box came up: " << Contents(log);
    } else {
      Geometry g;
      pid = display.Launch({(game / "Gelto").string()}, env, log, 624, 480, g, why);
      ASSERT_NE(pid, -1) << why;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(row.ms));
    const std::string name = display.Display;
    StopGroup(display.Pid, SIGKILL);
    display.Pid = -1;
    const int rc = WaitExit(pid, 20);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 1) << "the fatal status";
    const std::string lost = "Fatal error: the X display \"" + name + "\" went away (its server ended or the connection broke)\n";
    const std::string damaged =
        "Fatal error: スプライト定義ファイルが不正です: score.spr line 1: the line has 1 field; a chip line has 13\n";
    EXPECT_EQ(Contents(log), (row.box ? damaged : "") + lost);
    EXPECT_FALSE(fs::exists(game / "Data" / "Gelto.ini")) << "nothing is saved after the fatal end";
    EXPECT_FALSE(fs::exists(game / "Data" / "Form.ini")) << "nothing is saved after the fatal end";
  }
}

namespace {
// Pixels that are not nearly black in the part of a picture from (X0, Y0) to
// (X1, Y1), the ends left out.
int LitIn(const Picture& pic, int x0, int y0, int x1, int y1) {
  int lit = 0;
  for (int y = y0; y < std::min(y1, pic.H); ++y)
    for (int x = x0; x < std::min(x1, pic.W); ++x) lit += !pic.Black(x, y, 7);
  return lit;
}
}  // namespace

// The folder the program lives in is a folder of this system, whatever its
// name: with a "\" in it the title shows its pictures and a new game plays
// its first stage.
TEST_F(ProgramWindow, PlaysFromAFolderWithABackslashInItsNameUnderXvfb) {
  const fs::path folder = Run.Path / "x\\y z";
  std::error_code ec;
  fs::rename(Game, folder, ec);
  ASSERT_FALSE(ec) << ec.message();
  for (const char* name : {"Form.ini", "Gelto.ini", "ranking.dat"}) fs::remove(folder / "Data" / name, ec);
  const fs::path log = Run.Path / "game.log";
  Geometry g;
  std::string stalled;
  pid_t pid = Display.Launch({(folder / "Gelto").string()}, Env, log, 624, 480, g, stalled);
  if (pid == -1) FAIL() << stalled;
  Display.X("xdotool windowfocus --sync " + g.Id);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Picture title;
  Display.Screenshot(Run.Path / "title.ppm", &g);
  ASSERT_TRUE(ReadPpm(Run.Path / "title.ppm", title));
  // The menu's cursor, a picture from the data folder, stands left of the
  // entries, where the texts leave the screen black.
  EXPECT_GT(LitIn(title, 0, 200, 188, 360), 50) << "the title shows no cursor";
  Display.Hold("z", 120);  // "はじめから": the card, then the first stage
  std::this_thread::sleep_for(std::chrono::seconds(6));
  Picture stage;
  Display.Screenshot(Run.Path / "stage.ppm", &g);
  ASSERT_TRUE(ReadPpm(Run.Path / "stage.ppm", stage));
  EXPECT_GT(stage.Lit(), 0.5) << "the stage's water and ground cover the picture";
  int rc = Terminate(pid);
  EXPECT_EQ(rc, 0);
  std::ifstream in(log);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text, "") << "nothing failed";
  EXPECT_TRUE(fs::exists(folder / "Data" / "Gelto.ini")) << "the settings are saved in the program's own folder";
  EXPECT_TRUE(fs::exists(folder / "Data" / "ranking.dat")) << "and so are the high scores";
}

namespace {
// A folder whose path is Length characters long, made of names of at most
// 200 characters under Root.
fs::path FolderOfLength(const fs::path& root, size_t length) {
  fs::path p = root;
  while (p.string().size() < length) {
    const size_t left = length - p.string().size() - 1;
    p /= std::string(std::min<size_t>(200, left), 'd');
  }
  return p;
}

// In single quotes for the shell.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

// A start whose data folder cannot be read (missing, not to be listed, or so
// deep that the paths of its files are longer than the system takes) ends at
// once through the fatal message, whose line names the folder and why.
TEST(Program, AStartWhoseDataFolderCannotBeReadEndsAtOnceNamingTheFolder) {
  RunFolder run;
  const bool root = geteuid() == 0;
  size_t longest = 0;
  for (const auto& e : fs::directory_iterator(fs::path(GELTO_BIN_DIR) / "Data"))
    longest = std::max(longest, e.path().filename().string().size());
  const fs::path deepRoot = run.Path / "deep";
  // The deep folder goes first: the run folder's own removal does not reach so deep.
  struct RemoveDeep {
    fs::path Root;
    ~RemoveDeep() { Shell("rm -rf " + Quoted(Root.string())); }
  } removeDeep{deepRoot};
  enum class Fault { Missing, Unlistable, TooDeep };
  struct Case {
    const char* name;
    Fault fault;
  } cases[] = {{"missing", Fault::Missing}, {"mode 000", Fault::Unlistable}, {"4,090 characters deep", Fault::TooDeep}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path game = run.Path / c.name;
    std::vector<std::string> argv;
    std::string reason;
    if (c.fault == Fault::TooDeep) {
      game = FolderOfLength(deepRoot, 4090);
      fs::create_directories(game);
      // Copied from inside: the paths of the files are too long to name whole.
      int status = -1;
      Shell("cd " + Quoted(game.string()) + " && cp -r " + Quoted(std::string(GELTO_BIN_DIR) + "/.") + " .", &status);
      ASSERT_EQ(status, 0) << "the program could not be copied so deep";
      argv = {"sh", "-c", "cd \"$0\" && exec ./Gelto", game.string()};
      reason = "the paths of the files in it would be " + std::to_string(game.string().size() + 5 + 1 + longest) +
               " characters long, and this system takes 4095 at most";
    } else {
      std::error_code ec = CopyProgram(game);
      ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
      argv = {(game / "Gelto").string()};
      if (c.fault == Fault::Missing) {
        fs::remove_all(game / "Data");
        reason = "No such file or directory";
      } else {
        // The system's owner reads every folder: the program runs as nobody then.
        if (root && !Installed("setpriv")) {
          ADD_FAILURE() << "running as root without setpriv: the case cannot be shown";
          continue;
        }
        fs::permissions(game / "Data", fs::perms::none);
        if (root) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        reason = "Permission denied";
      }
    }
    auto env = ProgramEnv(run.Path);
    env["SDL_VIDEODRIVER"] = "dummy";
    const fs::path log = run.Path / (std::string(c.name) + ".log");
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = Spawn(argv, env, log.string());
    int rc = WaitExit(pid, 20);
    const auto took = std::chrono::steady_clock::now() - started;
    if (rc == -1) Stop(pid);
    if (c.fault == Fault::Unlistable) fs::permissions(game / "Data", fs::perms::owner_all);
    EXPECT_EQ(rc, 1) << "the fatal status";
    EXPECT_LT(took, std::chrono::seconds(5)) << "at once, not at the first stage";
    // The fatal line (the sanitizers may say first that they found no program
    // file so deep).
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line) && line.rfind("Fatal error: ", 0) != 0) {
    }
    EXPECT_EQ(line, "Fatal error: the data folder \"" + (game / "Data").string() + "\" cannot be read: " + reason);
  }
}

TEST(Program, WithoutASoundDeviceSaysSoInOneLineAndRunsSilently) {
  RunFolder run;
  auto env = ProgramEnv(run.Path);
  env["SDL_VIDEODRIVER"] = "dummy";
  // A sound card that does not exist, on any machine: the sound library
  // reports every step of its search.
  env["SDL_AUDIODRIVER"] = "alsa";
  env["ALSA_CARD"] = "NoSuchCard";
  const fs::path log = run.Path / "game.log";
  pid_t pid = Spawn({ProgramCopy(run.Path)}, env, log.string());
  // The game runs on; the report comes while the devices open.
  std::string text;
  for (int i = 0; i < 200 && text.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the game keeps running without sound";
  int rc = Terminate(pid);
  EXPECT_EQ(rc, 0);
  std::ifstream in(log);
  text.assign(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(text.empty()) << "the game says it has no sound";
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("without sound"), std::string::npos) << text;
  EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
}

// Saves cut short in an earlier run (a kill during a save) leave temporary
// files beside the saved files, in Data/ or, for a file saved through a link,
// beside the file the link leads to; the next start removes them once it
// holds the lock, and nothing else. A copy that ends because another runs
// removes nothing: the other may be saving.
TEST_F(ProgramFolder, AtItsStartRemovesWhatCutShortSavesLeftAndNothingElse) {
  const fs::path& data = Data;
  const fs::path saves = Run.Path / "saves";
  fs::create_directories(saves);
  fs::create_symlink(saves / "settings.ini", data / "Gelto.ini");
  const std::vector<fs::path> leftovers = {data / "Form.ini.tmp123_4",     data / "Gelto.ini.tmp99_0",
                                           data / "ranking.dat.tmp5_17",   data / "ranking.dat.tmp5_18",
                                           saves / "settings.ini.tmp31_2"};
  const std::vector<fs::path> others = {data / "ranking.dat.tmp",     data / "ranking.dat.tmp5",
                                        data / "Stage1.map.tmp1_1",   data / "Form.ini.bak",
                                        Game / "Sound" / "step.wav.tmp1_1", Game / "Form.ini.tmp1_1",
                                        saves / "settings.ini.tmp",  saves / "Gelto.ini.tmp1_1",
                                        saves / "notes.txt.tmp1_1"};
  for (const auto& f : leftovers) std::ofstream(f) << "cut short";
  for (const auto& f : others) std::ofstream(f) << "mine";
  {
    platform::InstanceLock first("nmkgeltogmfree", Run.Path.string());
    ASSERT_TRUE(first.Acquired());
    pid_t second = Spawn({Program()}, Env, (Run.Path / "second.log").string());
    int rc = WaitExit(second, 30);
    if (rc == -1) Stop(second);
    EXPECT_EQ(rc, 0);
    for (const auto& f : leftovers) EXPECT_TRUE(fs::exists(f)) << f << ": a copy without the lock removes nothing";
  }
  pid_t pid = Spawn({Program()}, Env, (Run.Path / "game.log").string());
  bool gone = false;
  for (int i = 0; i < 600 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gone = std::none_of(leftovers.begin(), leftovers.end(), [](const fs::path& f) { return fs::exists(f); });
  }
  // The leftovers go before the window system is up: a request to close
  // that came before it handles one would end the program unsaved.
  EXPECT_TRUE(WaitUntilItClosesOnRequest(pid));
  int rc = Terminate(pid);
  EXPECT_EQ(rc, 0);
  for (const auto& f : leftovers) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : others) EXPECT_TRUE(fs::exists(f)) << f << " is not a leftover of a save";
  for (const auto& e : fs::directory_iterator(data)) {
    if (e.path().filename().string().find(".tmp") == std::string::npos) continue;
    EXPECT_NE(std::find(others.begin(), others.end(), e.path()), others.end())
        << e.path() << ": only the look-alikes are left with .tmp in their names";
  }
}

// With a font configuration that lists no font at all, the game plays on with
// its texts drawn as nothing: the title comes, a new game starts its stage,
// and one line on stderr names the font it looked for first (the caption
// role's, from the settings file) and why none was found.
TEST_F(ProgramWindow, WithNoFontInstalledPlaysWithoutItsTextsAndSaysSoInOneLineUnderXvfb) {
  const fs::path conf = nofonts::WriteFontConfig(Run.Path);
  Env["FONTCONFIG_FILE"] = conf.string();
  // Two role fonts named: the line still comes once.
  std::ofstream(Game / "Data" / "Gelto.ini") << "[ID]\r\nName=Gelto\r\n[Font]\r\nNAME_Caption=IPAGothic\r\n"
                                                "NAME_Other=Tahoma\r\n";
  const fs::path log = Run.Path / "game.log";
  Geometry g;
  std::string stalled;
  pid_t pid = Display.Launch({Program()}, Env, log, 624, 480, g, stalled);
  if (pid == -1) FAIL() << stalled;
  EXPECT_EQ(Display.X("xdotool getwindowname " + g.Id), "ぽてりと月のかけら 番外編 - ぶりむ来襲 -\n");
  Display.X("xdotool windowfocus --sync " + g.Id);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  auto shot = [&](const std::string& name) {
    Picture pic;
    const fs::path ppm = Run.Path / (name + ".ppm");
    Display.Screenshot(ppm, &g);
    EXPECT_TRUE(ReadPpm(ppm, pic)) << name;
    SavePng(ppm, std::string(GELTO_BIN_DIR) + "/../tests/program_no_fonts_" + name + ".png");
    return pic;
  };
  // The title is up: black with its menu cursor, its texts drawn as nothing
  // (with a font they light more than 2% of it).
  Picture title = shot("title");
  EXPECT_GT(title.Lit(), 0) << "the title's cursor is shown";
  EXPECT_LT(title.Lit(), 0.02) << "no text is drawn";
  // "はじめから", the first entry, starts stage 1 after its card.
  Display.Hold("z", 120);
  std::this_thread::sleep_for(std::chrono::seconds(6));
  Picture stage = shot("stage");
  EXPECT_GT(stage.Lit(), 0.5) << "the stage's water and ground cover the picture";
  EXPECT_EQ(WaitExit(pid, 0), -1) << "the game plays on without fonts";

  int rc = Terminate(pid);
  EXPECT_EQ(rc, 0) << "the program ends by itself when asked to close";
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "No font found for \"IPAGothic\" (the system lists no fonts): the game runs without its texts.\n");
  // The settings were saved at the close, the role fonts as they were named.
  std::ifstream ini(Game / "Data" / "Gelto.ini");
  const std::string saved(std::istreambuf_iterator<char>(ini), {});
  EXPECT_NE(saved.find("NAME_Caption=IPAGothic"), std::string::npos) << saved;
}

// A folder where no file can be made, for whoever runs the test: one whose
// permission bits refuse it, or for the system's administrator, whom those do
// not stop, /proc. Why, as the system says it, goes into Why.
namespace {
fs::path RefusingFolder(const fs::path& Where, std::string& Why) {
  if (geteuid() == 0) {
    Why = "No such file or directory";
    return "/proc";
  }
  fs::create_directories(Where);
  fs::permissions(Where, fs::perms::owner_read | fs::perms::owner_exec);
  Why = "Permission denied";
  return Where;
}
}  // namespace

// The lock file goes into the runtime folder; where no lock can be made
// there (the variable names a file, a missing folder or one that refuses new
// files, a relative path or nothing) it goes to the fallback folder (/tmp,
// here the test's own), as without the variable, and a second copy still
// ends at once and silently while the first plays.
TEST(Program, WhereTheRuntimeFolderTakesNoLockASecondCopyStillStaysOut) {
#if !GELTO_TEST_HOOKS
  GTEST_SKIP() << "built without GELTO_TEST_HOOKS: the lock's fallback folder is the machine's /tmp";
#endif
  RunFolder run;
  const fs::path tmp = run.Path / "tmp";  // the programs' /tmp
  const std::string program = ProgramCopy(run.Path);
  enum class Runtime { File, Missing, Refusing, Relative, Empty };
  struct Case {
    const char* name;
    Runtime runtime;
  } cases[] = {{"a file", Runtime::File},
               {"a missing folder", Runtime::Missing},
               {"a folder that refuses new files", Runtime::Refusing},
               {"a relative path", Runtime::Relative},
               {"empty", Runtime::Empty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    fs::path runtime = tmp / "runtime";
    std::string variable = runtime.string();
    std::string why;
    if (c.runtime == Runtime::File) std::ofstream(runtime) << "not a folder";
    if (c.runtime == Runtime::Refusing) variable = RefusingFolder(runtime, why).string();
    if (c.runtime == Runtime::Relative) variable = "runtime";
    if (c.runtime == Runtime::Empty) variable = "";
    auto env = ProgramEnv(run.Path);
    env["XDG_RUNTIME_DIR"] = variable;
    env["GELTO_TEST_LOCK_FALLBACK"] = tmp.string();
    env["SDL_VIDEODRIVER"] = "dummy";
    pid_t first = Spawn({program}, env, (run.Path / "first.log").string());
    ASSERT_TRUE(WaitUntilItClosesOnRequest(first)) << "the first copy plays: " << Contents(run.Path / "first.log");
    EXPECT_TRUE(HoldsLock(first, tmp / "nmkgeltogmfree")) << "the first copy holds the lock in the fallback folder";
    EXPECT_FALSE(fs::exists(fs::path(variable) / "nmkgeltogmfree"));
    pid_t second = Spawn({program}, env, (run.Path / "second.log").string());
    const int rc2 = WaitExit(second, 10);
    if (rc2 == -1) Stop(second);
    EXPECT_EQ(rc2, 0) << "a second copy ends by itself at once";
    EXPECT_EQ(Contents(run.Path / "second.log"), "") << "and says nothing";
    EXPECT_FALSE(Ended(first)) << "the first copy plays on";
    const int rc = Terminate(first);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Contents(run.Path / "first.log"), "");
    std::error_code ec;
    fs::permissions(runtime, fs::perms::owner_all, ec);
  }
}

// Where no folder takes the lock (the runtime folder a file, the fallback
// folder one that refuses new files) the game plays and says so in one line.
// It then leaves the temporary files of cut-short saves alone: another copy
// may be saving.
TEST(Program, WhereNoFolderTakesTheLockTheGameSaysSoAndPlays) {
#if !GELTO_TEST_HOOKS
  GTEST_SKIP() << "built without GELTO_TEST_HOOKS: the lock's fallback folder is the machine's /tmp";
#endif
  RunFolder run;
  const fs::path tmp = run.Path / "tmp";
  fs::create_directories(tmp);
  std::ofstream(tmp / "runtime") << "not a folder";
  std::string why;
  const fs::path fallback = RefusingFolder(run.Path / "fallback", why);
  // A save another copy is making (this copy does not make one of its name).
  const std::string program = ProgramCopy(run.Path);
  const fs::path saving = fs::path(program).parent_path() / "Data" / "Form.ini.tmp1_999999";
  std::ofstream(saving) << "another copy's save";
  auto env = ProgramEnv(run.Path);
  env["XDG_RUNTIME_DIR"] = (tmp / "runtime").string();
  env["GELTO_TEST_LOCK_FALLBACK"] = fallback.string();
  env["SDL_VIDEODRIVER"] = "dummy";
  const fs::path log = run.Path / "game.log";
  pid_t pid = Spawn({program}, env, log.string());
  EXPECT_TRUE(WaitUntilItClosesOnRequest(pid)) << Contents(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(Ended(pid)) << "the game plays";
  const int rc = Terminate(pid);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Contents(log), "No single-instance lock (" + (tmp / "runtime").string() +
                               "/nmkgeltogmfree: Not a directory; " + fallback.string() + "/nmkgeltogmfree: " + why +
                               "): a second copy of the game is not kept out.\n");
  EXPECT_TRUE(fs::exists(saving)) << "another copy's save is left alone";
  fs::remove(saving);
  std::error_code ec;
  fs::permissions(run.Path / "fallback", fs::perms::owner_all, ec);
}

// Standard error a pipe no one reads any more (a launcher that closed its
// log): the lines are lost, nothing else. A quit still saves the settings
// (also after a save that failed wrote its line into the pipe) and ends with
// 0; the fatal exit ends with 1.
TEST(Program, WithStandardErrorAPipeNoOneReadsItStillSavesAndEndsWithItsStatus) {
  RunFolder run;
  enum class Setup { Plain, SettingsFileAFolder, DamagedChipSet };
  struct Case {
    const char* name;
    Setup setup;
    int status;
    bool settingsSaved;  // Gelto.ini
  } cases[] = {{"a quit", Setup::Plain, 0, true},
               {"a quit after a save that failed", Setup::SettingsFileAFolder, 0, false},
               {"the fatal exit", Setup::DamagedChipSet, 1, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path game = run.Path / ("game" + std::to_string(++n));
    std::error_code ec = CopyProgram(game);
    ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
    const fs::path data = game / "Data";
    for (const char* name : {"Form.ini", "Gelto.ini", "ranking.dat"}) fs::remove(data / name, ec);
    if (c.setup == Setup::SettingsFileAFolder) fs::create_directories(data / "Gelto.ini");
    if (c.setup == Setup::DamagedChipSet) std::ofstream(data / "score.spr") << "garbage\n";
    auto env = ProgramEnv(run.Path);
    env["SDL_VIDEODRIVER"] = "dummy";
    pid_t pid = SpawnWithDeadStderr({(game / "Gelto").string()}, env, (run.Path / "game.log").string());
    ASSERT_GT(pid, 0);
    if (c.status == 0) {
      ASSERT_TRUE(WaitUntilItClosesOnRequest(pid));
      kill(pid, SIGTERM);
    }
    const int rc = WaitExit(pid, 30);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, c.status) << "141 is death by SIGPIPE";
    EXPECT_EQ(fs::exists(data / "Form.ini"), c.status == 0) << "the window placement is saved after a quit";
    EXPECT_EQ(fs::is_regular_file(data / "Gelto.ini"), c.settingsSaved);
  }
}

// The fatal message still comes up with standard error a pipe no one reads,
// and the program ends with 1 when it is dismissed or the program is asked
// to end while it is up.
TEST_F(ProgramWindow, WithStandardErrorAPipeNoOneReadsTheFatalMessageStillShowsUnderXvfb) {
  std::ofstream(Game / "Data" / "score.spr") << "garbage\n";  // read as the window opens
  enum class End { Dismiss, Terminate };
  for (End end : {End::Dismiss, End::Terminate}) {
    SCOPED_TRACE(end == End::Dismiss ? "dismissed" : "SIGTERM while it is up");
    pid_t pid = SpawnWithDeadStderr({Program()}, Env, (Run.Path / "game.log").string());
    ASSERT_GT(pid, 0);
    int x = 0, y = 0;
    bool up = false;
    for (int i = 0; i < 120 && !up && !Ended(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      up = Display.FindMessageBox(Run.Path, x, y);
    }
    EXPECT_TRUE(up) << "the fatal message came up";
    if (end == End::Dismiss && up) Display.KeyAt(x, y, "Return");
    else if (!Ended(pid)) kill(pid, SIGTERM);
    const int rc = WaitExit(pid, 20);
    if (rc == -1) Kill(pid);
    EXPECT_EQ(rc, 1) << "141 is death by SIGPIPE";
  }
}

// Started under nohup (or by a launcher that ignores hang-ups) the game plays
// on through a hang-up; otherwise a hang-up closes it as a quit does.
TEST_F(ProgramWindow, AHangUpUnderNohupIsIgnoredUnderXvfb) {
  struct Case {
    const char* name;
    bool nohup;
  } cases[] = {{"under nohup", true}, {"without", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(Game / "Data" / "Form.ini", ec);
    std::vector<std::string> argv = {Program()};
    if (c.nohup) argv.insert(argv.begin(), "nohup");
    const fs::path log = Run.Path / "game.log";
    Geometry g;
    std::string stalled;
    pid_t pid = Display.Launch(argv, Env, log, 624, 480, g, stalled);
    if (pid == -1) FAIL() << stalled;
    ASSERT_TRUE(WaitUntilItClosesOnRequest(pid));
    kill(pid, SIGHUP);
    if (c.nohup) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      EXPECT_FALSE(Ended(pid)) << "the game plays on";
      EXPECT_TRUE(Display.FindWindow(pid, g)) << "in its window";
      EXPECT_FALSE(fs::exists(Game / "Data" / "Form.ini")) << "nothing was saved: the game did not close";
      kill(pid, SIGTERM);
    }
    const int rc = WaitExit(pid, 30);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(fs::exists(Game / "Data" / "Form.ini")) << "the close saved the placement";
    EXPECT_EQ(Contents(log).find("Fatal error"), std::string::npos) << Contents(log);
  }
}

// Another part of the process holds fontconfig to the end, as the video
// library's window decorations on Wayland do: every end keeps its status and
// says nothing more, SIGTERM, SIGINT and SIGHUP 0 and the fatal exit of a
// broken stage 1. (The game released fontconfig itself at exit, and ended
// on fontconfig's assertion with 134 at every close on Wayland.)
TEST_F(ProgramFolder, WithFontconfigHeldElsewhereInTheProcessEveryEndKeepsItsStatus) {
  Env["LD_PRELOAD"] = GELTO_HOLD_FONTCONFIG;
  // The sanitizers' runtime need not come first when a library is preloaded.
  Env["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0";
  struct End {
    const char* Name;
    int Signal;  // 0: the fatal exit of a new game on a broken stage
    int Status;
  };
  for (const End& end : {End{"SIGTERM", SIGTERM, 0}, End{"SIGINT", SIGINT, 0}, End{"SIGHUP", SIGHUP, 0},
                         End{"the fatal exit", 0, 1}}) {
    SCOPED_TRACE(end.Name);
    const fs::path log = Run.Path / "game.log";
    const fs::path stick = Run.Path / "stick.txt";
    std::ofstream(stick, std::ios::trunc).close();
    auto env = Env;
    if (end.Signal == 0) {
#if !GELTO_TEST_HOOKS
      std::printf("[   NOTE   ] passed over: %s (built without GELTO_TEST_HOOKS: no test stick)\n", end.Name);
      continue;
#endif
      std::ofstream(Data / "Stage1.map", std::ios::binary) << "<BGMAP>\nbroken\n";
      env["GELTO_TEST_JOYSTICK"] = stick.string();
      // No window of the dummy video has the focus, which the stick's
      // buttons would wait for.
      env["SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS"] = "1";
    }
    const pid_t pid = Spawn({Program()}, env, log.string());
    ASSERT_TRUE(WaitUntilItClosesOnRequest(pid)) << Contents(log);
    // The title's texts are drawn by then.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    int rc = -1;
    if (end.Signal != 0) {
      kill(pid, end.Signal);
      rc = WaitExit(pid, 30);
    } else {
      // The first button confirms the title's first entry: a new game.
      std::ofstream(stick, std::ios::app) << "button 0 1\n";
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::ofstream(stick, std::ios::app) << "button 0 0\n";
      rc = WaitExit(pid, 30);
    }
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, end.Status) << "134 is fontconfig's assertion; " << Contents(log);
    const std::string said = Contents(log);
    if (end.Signal != 0) EXPECT_EQ(said, "");
    else EXPECT_EQ(said.rfind("Fatal error: ", 0), 0u) << said;
    EXPECT_EQ(said.find("Assertion"), std::string::npos) << said;
  }
}

// A signal during a start that a scan of the installed fonts holds (a cache
// of them missing: seconds, on a machine of many fonts), before the game
// has loaded or changed anything: nothing is to be saved, and the game ends
// within 2 s with 0, saying nothing and writing nothing. (It ended with 1
// and the line that the close did not come through and nothing was saved.)
TEST_F(ProgramFolder, ASignalDuringASlowStartEndsItSoonWithNothingToSave) {
  Env["LD_PRELOAD"] = GELTO_SLOW_FONT_SCAN;
  // The sanitizers' runtime need not come first when a library is preloaded.
  Env["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0";
  Env["GELTO_TEST_FONT_SCAN_SECONDS"] = "30";
  for (const auto& [name, sig] : {std::pair{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}}) {
    SCOPED_TRACE(name);
    const fs::path log = Run.Path / "game.log";
    const fs::path scan = Run.Path / "scan.txt";
    fs::remove(scan);
    auto env = Env;
    env["GELTO_TEST_FONT_SCAN"] = scan.string();
    const pid_t pid = Spawn({Program()}, env, log.string());
    bool scanning = false;
    for (int i = 0; i < 600 && !(scanning = fs::exists(scan)) && !Ended(pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(scanning) << "the start never scanned the fonts: " << Contents(log);
    ASSERT_TRUE(InMask(pid, "SigCgt:", sig)) << "the signal would end the game by its own action";
    kill(pid, sig);
    const auto sent = std::chrono::steady_clock::now();
    const int rc = WaitExit(pid, 10);
    const auto took = std::chrono::steady_clock::now() - sent;
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 0) << "-1: the start went on";
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(Contents(log), "");
    for (const char* saved : {"Form.ini", "Gelto.ini", "ranking.dat"})
      EXPECT_FALSE(fs::exists(Data / saved)) << saved << " was written";
  }
}

// Saved files that lead to a FIFO or a device: the start and the quit leave
// each as it is, and each save says in one line that it did not write. The
// SIGTERM comes to the window as the system's close request, which runs the
// window's close twice (as it arrives inside the loop, and as the loop ends):
// without the window's guard against a second save, Gelto.ini and Form.ini
// would each be told twice.
TEST_F(ProgramFolder, SavesThroughLinksToAFifoOrADeviceLeaveThemAsTheyAreAndEachSaysSoOnce) {
  const fs::path& data = Data;
  const fs::path elsewhere = Run.Path / "elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_TRUE(special::MakeFifo(elsewhere / "form.fifo"));
  ASSERT_TRUE(special::MakeFifo(elsewhere / "ranking.fifo"));
  ASSERT_TRUE(special::MakeCharDevice(elsewhere / "settings.dev"));
  fs::create_symlink(elsewhere / "form.fifo", data / "Form.ini");
  fs::create_symlink(elsewhere / "settings.dev", data / "Gelto.ini");
  fs::create_symlink(elsewhere / "ranking.fifo", data / "ranking.dat");
  const fs::path log = Run.Path / "game.log";
  const std::string notSaved = " was not saved: not a regular file\n";
  const std::string ranking = data.string() + "/ranking.dat" + notSaved;
  pid_t pid = Spawn({Program()}, Env, log.string());
  // The default high scores are not saved over the FIFO while the game starts.
  std::string text;
  for (int i = 0; i < 600 && text != ranking; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(text, ranking);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the game runs on";
  int rc = Terminate(pid);
  EXPECT_EQ(rc, 0);
  std::ifstream in(log);
  text.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text, ranking + data.string() + "/Gelto.ini" + notSaved + data.string() + "/Form.ini" + notSaved);
  EXPECT_EQ(special::KindOf(elsewhere / "form.fifo"), "fifo");
  EXPECT_EQ(special::KindOf(elsewhere / "ranking.fifo"), "fifo");
  EXPECT_EQ(special::KindOf(elsewhere / "settings.dev"), "device");
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 3) << "no temporary file";
  for (const auto& e : fs::directory_iterator(data))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A high-score file far too large to be a table (a record whose name claims
// most of it; sparse, so it takes no room on the disk) is a damaged one: it
// is not read, the window comes as quickly as without it, the game holds no
// more memory than without it, and the file stays as it is.
TEST_F(ProgramWindow, AHugeHighScoreFileIsDamagedAndTheWindowComesAsWithoutItUnderXvfb) {
  const fs::path ranking = Game / "Data" / "ranking.dat";
  auto run = [&](const std::string& what, long& peakKb) {
    Geometry g;
    std::string stalled;
    pid_t pid = Display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, stalled);
    if (pid == -1) {
      ADD_FAILURE() << what << ": " << stalled;
      return;
    }
    kill(pid, SIGTERM);
    int rc = WaitExit(pid, 30, &peakKb);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 0) << what;
  };
  long plainKb = 0;
  run("the default table", plainKb);
  ASSERT_GT(plainKb, 0);
  for (uint32_t claimed : {100000000u, 1000000000u}) {
    const std::string what = "a name of " + std::to_string(claimed) + " bytes";
    const uint64_t size = uint64_t{claimed} + 64;
    {
      std::ofstream out(ranking, std::ios::binary | std::ios::trunc);
      const uint32_t head[3] = {1, 0, claimed};  // one record: its score, its name's length
      out.write(reinterpret_cast<const char*>(head), sizeof head);
    }
    fs::resize_file(ranking, size);
    long peakKb = 0;
    run(what, peakKb);
    EXPECT_LT(peakKb, plainKb + 64 * 1024) << what << ": " << peakKb << " KB at most, " << plainKb
                                           << " KB without the file";
    EXPECT_EQ(fs::file_size(ranking), size) << what << ": the file stays as it is";
  }
}

namespace {
// Standard error of a program, read through a pipe (which no file-size limit
// touches) while it runs; Text() is what it said so far.
class StderrPipe {
 public:
  StderrPipe() {
    if (pipe(FFds) != 0) FFds[0] = FFds[1] = -1;
  }
  ~StderrPipe() {
    CloseWriteEnd();
    if (FReader.joinable()) FReader.join();
    if (FFds[0] >= 0) close(FFds[0]);
  }
  // In the child, before the program starts.
  void TakeInChild() const { dup2(FFds[1], 2); }
  // In the parent, once the child is started.
  void Listen() {
    CloseWriteEnd();
    FReader = std::thread([this] {
      char buf[512];
      for (ssize_t n; (n = read(FFds[0], buf, sizeof buf)) > 0;) {
        std::lock_guard<std::mutex> hold(FLock);
        FText.append(buf, static_cast<size_t>(n));
      }
    });
  }
  std::string Text() {
    std::lock_guard<std::mutex> hold(FLock);
    return FText;
  }
  // Waits up to thirty seconds until it has said Text, while Pid runs.
  bool WaitFor(const std::string& text, pid_t pid) {
    for (int i = 0; i < 600 && !Ended(pid); ++i) {
      if (Text() == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  void CloseWriteEnd() {
    if (FFds[1] >= 0) close(FFds[1]);
    FFds[1] = -1;
  }
  int FFds[2];
  std::thread FReader;
  std::mutex FLock;
  std::string FText;
};

// A program that is stopped when the test leaves its scope, however it
// leaves it (before the pipe that reads its standard error goes).
struct StoppedAtTheEnd {
  pid_t Pid;
  ~StoppedAtTheEnd() {
    if (Pid > 0 && !Ended(Pid)) Stop(Pid);
  }
};

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// Under a file-size limit of 0 (ulimit -f 0, or a quota that sends SIGXFSZ)
// each save fails as any failed save does: its line, the older file as it
// was, no temporary file, and play goes on; a quit ends with 0. (The game died
// by SIGXFSZ, status 153, at its first save, leaving a 0-byte temporary file.)
TEST_F(ProgramFolder, UnderAFileSizeLimitEachSaveSaysItFailedAndPlayGoesOn) {
  const std::string tooLarge = " was not saved: File too large\n";
  auto limited = [&](StderrPipe& err) {
    const pid_t pid = Spawn({Program()}, Env, (Run.Path / "game.log").string(), -1, [&err] {
      signal(SIGXFSZ, SIG_DFL);  // as a shell starts it
      struct rlimit none {};
      setrlimit(RLIMIT_FSIZE, &none);
      err.TakeInChild();
    });
    err.Listen();
    return pid;
  };
  auto noTemporaryFile = [&] {
    for (const auto& e : fs::directory_iterator(Data))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  };
  {
    SCOPED_TRACE("a start without ranking.dat, then a quit");
    StderrPipe err;
    const pid_t pid = limited(err);
    StoppedAtTheEnd stopped{pid};
    ASSERT_GT(pid, 0);
    // The default high scores are not saved as the game starts; it plays on.
    EXPECT_TRUE(err.WaitFor(Data.string() + "/ranking.dat" + tooLarge, pid)) << err.Text();
    ASSERT_TRUE(WaitUntilItClosesOnRequest(pid));
    EXPECT_FALSE(Ended(pid)) << "the game plays on";
    EXPECT_EQ(Terminate(pid), 0) << "153 is death by SIGXFSZ";
    EXPECT_EQ(err.Text(), Data.string() + "/ranking.dat" + tooLarge + Data.string() + "/Gelto.ini" + tooLarge +
                              Data.string() + "/Form.ini" + tooLarge);
    for (const char* name : {"ranking.dat", "Gelto.ini", "Form.ini"}) EXPECT_FALSE(fs::exists(Data / name)) << name;
    noTemporaryFile();
  }
  {
    SCOPED_TRACE("a quit that saves Form.ini over an older one");
    // The saved files of a run without the limit, and an older placement the
    // quit rewrites (its zoom is not kept for a window that is not full screen).
    const pid_t first = Spawn({Program()}, Env, (Run.Path / "first.log").string());
    StoppedAtTheEnd firstStopped{first};
    ASSERT_TRUE(WaitUntilItClosesOnRequest(first));
    ASSERT_EQ(Terminate(first), 0);
    const fs::path form = Data / "Form.ini";
    std::ofstream(form, std::ios::trunc) << "[ID]\r\nName=Gelto\r\n[Form]\r\nLeft=11\r\nTop=22\r\nClientWidth=624\r\n"
                                            "ClientHeight=480\r\nFullScreen=0\r\nFullScreenZoom=2\r\nWindowState=0\r\n";
    const std::string formBefore = FileBytes(form), rankingBefore = FileBytes(Data / "ranking.dat"),
                      settingsBefore = FileBytes(Data / "Gelto.ini");
    ASSERT_FALSE(rankingBefore.empty());
    StderrPipe err;
    const pid_t pid = limited(err);
    StoppedAtTheEnd stopped{pid};
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntilItClosesOnRequest(pid));
    EXPECT_EQ(Terminate(pid), 0) << "153 is death by SIGXFSZ";
    EXPECT_EQ(err.Text(), form.string() + tooLarge);
    EXPECT_EQ(FileBytes(form), formBefore) << "the older placement is kept";
    EXPECT_EQ(FileBytes(Data / "ranking.dat"), rankingBefore);
    EXPECT_EQ(FileBytes(Data / "Gelto.ini"), settingsBefore);
    noTemporaryFile();
  }
}
