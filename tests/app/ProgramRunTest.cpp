// Runs the real program: the single-instance guard, and under a virtual X
// display (Xvfb) its window, the zoom keys and a screenshot.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/FormConfig.h"
#include "platform/InstanceLock.h"
#include "support/Xvfb.h"

namespace {
namespace fs = std::filesystem;
using namespace xvfb;

const std::string kProgram = std::string(GELTO_BIN_DIR) + "/Gelto";

// The settings and high-score files a run writes beside the program; they are
// removed so the built Data folder stays as it is shipped.
void RemoveWrittenFiles() {
  for (const char* name : {"Form.ini", "Gelto.ini", "ranking.dat"}) {
    std::error_code ec;
    fs::remove(fs::path(GELTO_BIN_DIR) / "Data" / name, ec);
  }
}

// A fresh folder for the run's lock file and pictures.
class RunFolder {
 public:
  RunFolder() {
    RemoveWrittenFiles();
    Path = fs::temp_directory_path() / ("gelto_run_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~RunFolder() {
    fs::remove_all(Path);
    RemoveWrittenFiles();
  }
  fs::path Path;
};

// The real program from a copy of its folder, so what it writes stays with the
// run, on a virtual X display of its own: what the window tests share.
class ProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!Display.Start(Run.Path, why)) GTEST_SKIP() << "no virtual X display for the window test: " << why;
    std::error_code ec = CopyProgram(Game);
    ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
    Env = ProgramEnv(Run.Path);
    Env["DISPLAY"] = Display.Display;
    Env["SDL_VIDEODRIVER"] = "x11";
  }
  std::string Program() const { return (Game / "Gelto").string(); }

  RunFolder Run;
  VirtualDisplay Display;
  fs::path Game = Run.Path / "game";
  std::map<std::string, std::string> Env;
};

}  // namespace

TEST(Program, SecondCopyEndsAtOnceAndSilently) {
  RunFolder run;
  platform::InstanceLock first("nmkgeltogmfree", run.Path.string());
  ASSERT_TRUE(first.Acquired());
  auto env = ProgramEnv(run.Path);
  env["SDL_VIDEODRIVER"] = "dummy";
  std::string log = (run.Path / "second.log").string();
  pid_t pid = Spawn({kProgram}, env, log);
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
  pid_t pid = Spawn({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", kProgram},
                    ProgramEnv(run.Path), log);
  int rc = WaitExit(pid, 10);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 1) << "the fatal status";
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "Fatal error: no display: DISPLAY and WAYLAND_DISPLAY are unset\n");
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
  kill(pid, SIGTERM);
  int rc = WaitExit(pid, 30);
  if (rc == -1) Stop(pid);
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
  kill(pid, SIGTERM);
  int rc = WaitExit(pid, 30);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 0) << "the program ends by itself when asked to close";

  // Closing saved the placement: the zoom-3 window where it stood.
  std::ifstream ini(Game / "Data" / "Form.ini");
  std::string text(std::istreambuf_iterator<char>(ini), {});
  EXPECT_NE(text.find("ClientWidth=468"), std::string::npos) << text;
  EXPECT_NE(text.find("ClientHeight=360"), std::string::npos) << text;
  EXPECT_NE(text.find("FullScreen=0"), std::string::npos) << text;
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
    kill(pid, SIGTERM);
    int rc = WaitExit(pid, 30);
    if (rc == -1) Stop(pid);
    ASSERT_EQ(rc, 0) << "start " << start;
    BasicGameFormConfig saved = ReadFormIni(form.string());
    EXPECT_TRUE(saved.Valid) << "start " << start;
    EXPECT_EQ(saved.Left, 100) << "start " << start;
    EXPECT_EQ(saved.Top, 120) << "start " << start;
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
  pid_t pid = Spawn({kProgram}, env, log.string());
  // The game runs on; the report comes while the devices open.
  std::string text;
  for (int i = 0; i < 200 && text.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the game keeps running without sound";
  kill(pid, SIGTERM);
  int rc = WaitExit(pid, 30);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 0);
  std::ifstream in(log);
  text.assign(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(text.empty()) << "the game says it has no sound";
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("without sound"), std::string::npos) << text;
  EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
}

// Saves cut short in an earlier run (a kill during a save) leave temporary
// files beside the saved files in Data/; the next start removes them once it
// holds the lock, and nothing else. A copy that ends because another runs
// removes nothing: the other may be saving.
TEST(Program, AtItsStartRemovesWhatCutShortSavesLeftInDataAndNothingElse) {
  RunFolder run;
  const fs::path game = run.Path / "game";
  std::error_code ec = CopyProgram(game);
  ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
  const fs::path data = game / "Data";
  const std::vector<fs::path> leftovers = {data / "Form.ini.tmp123_4", data / "Gelto.ini.tmp99_0",
                                           data / "ranking.dat.tmp5_17", data / "ranking.dat.tmp5_18"};
  const std::vector<fs::path> others = {data / "ranking.dat.tmp",     data / "ranking.dat.tmp5",
                                        data / "Stage1.map.tmp1_1",   data / "Form.ini.bak",
                                        game / "Sound" / "step.wav.tmp1_1", game / "Form.ini.tmp1_1"};
  for (const auto& f : leftovers) std::ofstream(f) << "cut short";
  for (const auto& f : others) std::ofstream(f) << "mine";
  auto env = ProgramEnv(run.Path);
  env["SDL_VIDEODRIVER"] = "dummy";
  {
    platform::InstanceLock first("nmkgeltogmfree", run.Path.string());
    ASSERT_TRUE(first.Acquired());
    pid_t second = Spawn({(game / "Gelto").string()}, env, (run.Path / "second.log").string());
    int rc = WaitExit(second, 30);
    if (rc == -1) Stop(second);
    EXPECT_EQ(rc, 0);
    for (const auto& f : leftovers) EXPECT_TRUE(fs::exists(f)) << f << ": a copy without the lock removes nothing";
  }
  pid_t pid = Spawn({(game / "Gelto").string()}, env, (run.Path / "game.log").string());
  bool gone = false;
  for (int i = 0; i < 600 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gone = std::none_of(leftovers.begin(), leftovers.end(), [](const fs::path& f) { return fs::exists(f); });
  }
  kill(pid, SIGTERM);
  int rc = WaitExit(pid, 30);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 0);
  for (const auto& f : leftovers) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : others) EXPECT_TRUE(fs::exists(f)) << f << " is not a leftover of a save";
  for (const auto& e : fs::directory_iterator(data)) {
    if (e.path().filename().string().find(".tmp") == std::string::npos) continue;
    EXPECT_NE(std::find(others.begin(), others.end(), e.path()), others.end())
        << e.path() << ": only the look-alikes are left with .tmp in their names";
  }
}
