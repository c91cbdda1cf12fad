// The real program under a virtual X display (Xvfb), played by key events
// sent with xdotool: the title, a new game, a stage in play, every life lost,
// the game-over screen with its rank-in, back to the title and the quit
// entry. Each picture is taken from the display with xwd and kept under the
// build folder's screenshots/ for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Sanitizers.h"
#include "support/Xvfb.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace xvfb;

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = fs::temp_directory_path() / ("gelto_xvfb_" + std::to_string(getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    Shots = fs::path(GELTO_BIN_DIR) / ".." / "screenshots";
    fs::create_directories(Shots);
  }
  void TearDown() override {
    Kill(Game);
    fs::remove_all(Folder);
  }

  // A key held for Ms milliseconds (long enough for a frame to read it).
  void Hold(const std::string& key, int ms = 120) { Display.Hold(key, ms); }

  // A copy of the program at Game with none of its saved files, as on a
  // first start; the copy's error, if any.
  static std::error_code CopyFresh(const fs::path& game) {
    const std::error_code copied = CopyProgram(game);
    std::error_code ec;
    for (const char* name : {"Form.ini", "Gelto.ini", "ranking.dat"}) fs::remove(game / "Data" / name, ec);
    return copied;
  }

  // The game's environment on this test's display.
  std::map<std::string, std::string> GameEnv() const {
    std::map<std::string, std::string> env = ProgramEnv(Folder);
    env["DISPLAY"] = Display.Display;
    env["SDL_VIDEODRIVER"] = "x11";
    return env;
  }

  // The copy of the program in Game started on the display with a client
  // area of Width x Height, focused, and given the second and a half its
  // title takes to come; false, with why in Stalled, where its window did
  // not show.
  bool Play(const fs::path& game, const std::map<std::string, std::string>& env, const fs::path& log, int width,
            int height, std::string& stalled) {
    Game = Display.Launch({(game / "Gelto").string()}, env, log, width, height, G, stalled);
    if (Game == -1) return false;
    Display.X("xdotool windowfocus --sync " + G.Id);
    std::this_thread::sleep_for(1500ms);
    return true;
  }

  // The window's picture now, also written as Name.png.
  Picture Shot(const std::string& Name) {
    Picture pic;
    const fs::path ppm = Folder / (Name + ".ppm");
    Display.Screenshot(ppm, &G);
    EXPECT_TRUE(ReadPpm(ppm, pic)) << Name << ": the screenshot could not be read";
    SavePng(ppm, Shots / ("program_" + Name + ".png"));
    return pic;
  }

  fs::path Folder, Shots;
  VirtualDisplay Display;
  pid_t Game = -1;
  Geometry G;
};
}  // namespace

TEST_F(ProgramRun, PlaysFromTheTitleToAGameOverAndQuitsUnderXvfb) {
  std::string why;
  if (!Display.Start(Folder, why)) GTEST_SKIP() << "no virtual X display for the real program: " << why;

  fs::path game = Folder / "game";
  std::error_code ec = CopyFresh(game);
  ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();

  std::map<std::string, std::string> env = GameEnv();
  // Zoom 4: the largest at which the picture fits the 640 x 480 client area.
  std::string stalled;
  ASSERT_TRUE(Play(game, env, Folder / "game.log", 156 * 4, 120 * 4, stalled)) << stalled;

  Picture title = Shot("title");
  EXPECT_EQ(title.W, 156 * 4);
  EXPECT_EQ(title.H, 120 * 4);
  EXPECT_GT(title.Lit(), 0.02) << "the title is not black";
  EXPECT_GT(title.Colours(), 3);

  // "はじめから" is the first entry; the card shows for about four seconds.
  Hold("z");
  std::this_thread::sleep_for(6s);
  Picture stage = Shot("stage_in_play");
  EXPECT_EQ(stage.W, 624);
  EXPECT_EQ(stage.H, 480);
  EXPECT_GT(stage.Lit(), 0.5) << "the stage's water and ground cover the picture";
  EXPECT_GT(stage.Colours(), 8);

  // Walking round in a square meets the enemies; the game-over screen is
  // mostly black with its lines.
  Picture over;
  bool gameOver = false;
  const auto giveUp = std::chrono::steady_clock::now() + 150s;
  while (!gameOver && std::chrono::steady_clock::now() < giveUp) {
    for (const char* key : {"Left", "Up", "Right", "Down"}) {
      Hold(key, 560);
      over = Shot("game_over");
      gameOver = over.Lit() < 0.2 && over.Lit() > 0.003;
      if (gameOver) break;
    }
  }
  ASSERT_TRUE(gameOver) << "no game-over screen after walking round for a while";
  std::this_thread::sleep_for(2s);  // the rank lines have blinked and stay
  over = Shot("game_over");
  EXPECT_GT(over.Lit(), 0.003) << "the game-over lines are shown";
  EXPECT_TRUE(fs::exists(game / "Data" / "ranking.dat")) << "the game over wrote the high scores at once";

  // "タイトルへもどる", then the title's quit entry (up from the first).
  Hold("Down");
  Hold("z");
  std::this_thread::sleep_for(1500ms);
  Picture again = Shot("title_again");
  EXPECT_GT(again.Lit(), 0.02);
  Hold("Up");
  Hold("z");
  int rc = WaitExit(Game, 30);
  if (rc != -1) Game = -1;
  EXPECT_EQ(rc, 0) << "the quit entry ends the program";
  EXPECT_TRUE(fs::exists(game / "Data" / "Gelto.ini"));
  EXPECT_TRUE(fs::exists(game / "Data" / "Form.ini"));
}

// What a launcher sees: 0 after a quit (also an orderly close on SIGTERM or
// a hang-up, SIGHUP, with the settings saved), 1 after the fatal message,
// whether it was dismissed or the program was asked to end while it was up. A stage map of garbage brings the message up
// when the first stage loads.
TEST_F(ProgramRun, TheStatusTellsTheFatalExitFromAQuitUnderXvfb) {
  std::string why;
  if (!Display.Start(Folder, why)) GTEST_SKIP() << "no virtual X display for the real program: " << why;
  enum class End { QuitEntry, Terminate, HangUp, Dismiss };
  struct Case {
    const char* name;
    bool damaged;
    End end;
    int status;
    bool saved;  // the settings files are written
  } cases[] = {
      {"quit from the title", false, End::QuitEntry, 0, true},
      {"SIGTERM at the title", false, End::Terminate, 0, true},
      {"SIGHUP at the title", false, End::HangUp, 0, true},
      {"the fatal message dismissed", true, End::Dismiss, 1, true},
      {"SIGTERM while the fatal message is up", true, End::Terminate, 1, false},
      {"SIGHUP while the fatal message is up", true, End::HangUp, 1, false},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path game = Folder / ("game" + std::to_string(++run));
    std::error_code ec = CopyFresh(game);
    ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
    if (c.damaged) std::ofstream(game / "Data" / "Stage1.map", std::ios::binary) << "<BGMAP>\nbroken\n";

    std::map<std::string, std::string> env = GameEnv();
    const fs::path log = Folder / ("game" + std::to_string(run) + ".log");
    std::string stalled;
    if (!Play(game, env, log, 624, 480, stalled)) FAIL() << stalled;

    int boxX = 0, boxY = 0;
    if (c.damaged) {
      Hold("z");  // a new game: the card, then the broken stage
      bool up = false;
      for (int i = 0; i < 60 && !up; ++i) {
        std::this_thread::sleep_for(250ms);
        up = Display.FindMessageBox(Folder, boxX, boxY);
      }
      ASSERT_TRUE(up) << "the fatal message came up";
      std::this_thread::sleep_for(500ms);
      EXPECT_EQ(WaitExit(Game, 0), -1) << "the program waits while the message is up";
    }
    const auto asked = std::chrono::steady_clock::now();
    switch (c.end) {
      case End::QuitEntry:
        Hold("Up");
        Hold("z");
        break;
      case End::Terminate:
        kill(Game, SIGTERM);
        break;
      case End::HangUp:
        kill(Game, SIGHUP);
        break;
      case End::Dismiss:
        Display.KeyAt(boxX, boxY, "Return");
        break;
    }
    const int rc = WaitExit(Game, 20);
    const auto took = std::chrono::steady_clock::now() - asked;
    if (rc != -1) Game = -1;
    EXPECT_EQ(rc, c.status);
    if (c.end != End::Dismiss && c.damaged) {
      EXPECT_LT(took, 2s) << "a signal while the message is up ends it at once";
    }
    EXPECT_EQ(fs::exists(game / "Data" / "Gelto.ini"), c.saved);
    EXPECT_EQ(fs::exists(game / "Data" / "Form.ini"), c.saved);
    if (c.damaged) {
      std::this_thread::sleep_for(300ms);
      EXPECT_FALSE(Display.FindMessageBox(Folder, boxX, boxY)) << "the message went with the program";
      std::ifstream in(log);
      const std::string output(std::istreambuf_iterator<char>(in), {});
      EXPECT_EQ(output.rfind("Fatal error: stage index 0: Stage1.map ", 0), 0u)
          << "the reason, on standard error: " << output;
      EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
    Kill(Game);
    Game = -1;
  }
}

namespace {
// The processes whose parent is Pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    pid_t parent = 0;
    std::istringstream(line.substr(close + 1)) >> state >> parent;
    if (parent == pid) children.push_back(std::stoi(name));
  }
  return children;
}

// True when the process has the file open.
bool HasOpen(pid_t pid, const fs::path& file) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    if (fs::read_symlink(fd.path(), ec) == file) return true;
  return false;
}
}  // namespace

// The fatal message is shown by a process of its own, forked from the
// program. Killed while the message is up, the program takes its lock with
// it: the message's process never held it, and a copy started at once runs.
TEST_F(ProgramRun, AProgramKilledWhileItsFatalMessageIsUpLeavesTheLockToTheNextCopyUnderXvfb) {
  std::string why;
  if (!Display.Start(Folder, why)) GTEST_SKIP() << "no virtual X display for the real program: " << why;
  const fs::path game = Folder / "game";
  std::error_code ec = CopyProgram(game);
  ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
  std::ofstream(game / "Data" / "Stage1.map", std::ios::binary) << "<BGMAP>\nbroken\n";
  std::map<std::string, std::string> env = GameEnv();
  std::string stalled;
  ASSERT_TRUE(Play(game, env, Folder / "game.log", 624, 480, stalled)) << stalled;
  Hold("z");  // a new game: the card, then the broken stage
  int boxX = 0, boxY = 0;
  bool up = false;
  for (int i = 0; i < 60 && !up; ++i) {
    std::this_thread::sleep_for(250ms);
    up = Display.FindMessageBox(Folder, boxX, boxY);
  }
  ASSERT_TRUE(up) << "the fatal message came up";

  const fs::path lock = Folder / "nmkgeltogmfree";
  ASSERT_TRUE(HasOpen(Game, lock)) << "the program holds its lock";
  const std::vector<pid_t> children = ChildrenOf(Game);
  EXPECT_FALSE(children.empty()) << "the message shows in a process of its own";
  for (pid_t child : children) EXPECT_FALSE(HasOpen(child, lock)) << "the message's process " << child;

  Kill(Game);
  Game = Display.Launch({(game / "Gelto").string()}, env, Folder / "next.log", 624, 480, G, stalled);
  EXPECT_NE(Game, -1) << "the copy started at once runs: " << stalled;
}

namespace {
// The lines of a text file: its line breaks, and one more for a last line without one.
size_t LineCount(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  return text.empty() || text.back() == '\n' ? lines : lines + 1;
}


// The most the process has had resident at once, in MB (its VmHWM); -1 when unknown.
long PeakResidentMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}
}  // namespace

// A damaged file ends the game with the fatal message; the one line on
// standard error names the file at fault and what is wrong with it. A 16 MB
// line of commas is one more damaged line: read without a string for each of
// its fields, it takes little memory and no time.
TEST_F(ProgramRun, TheFatalLineNamesTheDamagedFileAndTheCauseUnderXvfb) {
  std::string why;
  if (!Display.Start(Folder, why)) GTEST_SKIP() << "no virtual X display for the real program: " << why;
  constexpr size_t kCommas = (size_t{16} << 20) - 8192;  // even: the fields are odd
  const std::string commas(kCommas, ',');
  auto append = [](const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
  };
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& data)> damage;  // gives the line on standard error
    bool longLine;
    bool atStart;  // the message comes before the window, else at the first stage
  } cases[] = {
      {"a chip line of score.spr with a word for a number",
       [&](const fs::path& d) {
         const size_t line = LineCount(d / "score.spr") + 1;
         append(d / "score.spr", "\ncur,0,0,6,8,0,0,x,1,,,,\n");
         return "Fatal error: スプライト定義ファイルが不正です: score.spr line " + std::to_string(line) +
                ": field 8 (SheetX) is not an integer: \"x\"";
       },
       false, true},
      {"a line of commas in score.spr",
       [&](const fs::path& d) {
         const size_t line = LineCount(d / "score.spr") + 1;
         append(d / "score.spr", "\n" + commas);
         return "Fatal error: スプライト定義ファイルが不正です: score.spr line " + std::to_string(line) +
                ": the chip name is empty";
       },
       true, true},
      {"a rectangle of Bg.rct for no chip",
       [&](const fs::path& d) {
         const size_t line = LineCount(d / "Bg.rct") + 1;
         append(d / "Bg.rct", "\nnochip,0,0,0,1,1,,1\n");
         return "Fatal error: stage index 0: the chip set of Stage1.map: Bg.rct line " + std::to_string(line) +
                ": no chip is named \"nochip\"";
       },
       false, false},
      {"a line of commas in Bg.rct",
       [&](const fs::path& d) {
         const size_t line = LineCount(d / "Bg.rct") + 1;
         append(d / "Bg.rct", "\n" + commas);
         return "Fatal error: stage index 0: the chip set of Stage1.map: Bg.rct line " + std::to_string(line) +
                ": the chip name is empty";
       },
       true, false},
      {"a palette line of commas in Stage1.map",
       [&](const fs::path& d) {
         std::ifstream in(d / "Stage1.map", std::ios::binary);
         std::string text(std::istreambuf_iterator<char>(in), {});
         in.close();
         const size_t palette = text.find("<PALETTE>\n");
         text.insert(palette + 10, commas + "\n");
         std::ofstream(d / "Stage1.map", std::ios::binary | std::ios::trunc) << text;
         return "Fatal error: stage index 0: Stage1.map could not be read as a map: line " +
                std::to_string(std::count(text.begin(), text.begin() + palette, '\n') + 2) +
                ": the palette line has an odd number of fields (" + std::to_string(kCommas + 1) + ")";
       },
       true, false},
      {"Stage1.map linked to /dev/zero",
       [](const fs::path& d) {
         fs::remove(d / "Stage1.map");
         fs::create_symlink("/dev/zero", d / "Stage1.map");
         return std::string("Fatal error: stage index 0: Stage1.map could not be read as a map: it is not a regular file");
       },
       false, false},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path game = Folder / ("damaged" + std::to_string(++run));
    std::error_code ec = CopyProgram(game);
    ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
    const std::string reason = c.damage(game / "Data");

    std::map<std::string, std::string> env = GameEnv();
    const fs::path log = Folder / ("damaged" + std::to_string(run) + ".log");
    if (c.atStart) {
      Game = Spawn({(game / "Gelto").string()}, env, log.string());
    } else {
      std::string stalled;
      if (!Play(game, env, log, 624, 480, stalled)) FAIL() << stalled;
      Hold("z");  // a new game: the card, then the first stage
    }
    int boxX = 0, boxY = 0;
    bool up = false;
    for (int i = 0; i < 120 && !up; ++i) {
      std::this_thread::sleep_for(250ms);
      up = Display.FindMessageBox(Folder, boxX, boxY);
    }
    EXPECT_TRUE(up) << "the fatal message came up";
    // The sanitizers' own memory would hide the game's.
    if (c.longLine && !kSanitized) {
      const long peak = PeakResidentMb(Game);
      EXPECT_GT(peak, 0);
      EXPECT_LT(peak, 300) << "MB at most resident";
    }
    kill(Game, SIGTERM);
    EXPECT_EQ(WaitExit(Game, 20), 1);
    Game = -1;
    std::ifstream in(log);
    const std::string output(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(output, reason + "\n");
  }
}

namespace {
// Where the hero stands in a picture of the stage: the centre of the pixels of
// her body colour, the lives line at the bottom left out. False when she is
// not to be seen.
bool HeroAt(const Picture& pic, double& x, double& y) {
  long sx = 0, sy = 0, n = 0;
  for (int py = 0; py < pic.H - 40; ++py)
    for (int px = 0; px < pic.W; ++px) {
      const uint8_t* c = pic.At(px, py);
      if (c[0] == 0xF8 && c[1] == 0xB4 && c[2] == 0xC8) {
        sx += px;
        sy += py;
        ++n;
      }
    }
  if (n < 50) return false;
  x = static_cast<double>(sx) / n;
  y = static_cast<double>(sy) / n;
  return true;
}
}  // namespace

TEST_F(ProgramRun, TheFirstJoysticksButtonStartsAGameAndItsStickMovesTheHero) {
#if !GELTO_TEST_HOOKS
  GTEST_SKIP() << "built without GELTO_TEST_HOOKS: the program has no test stick";
#endif
  std::string why;
  if (!Display.Start(Folder, why)) GTEST_SKIP() << "no virtual X display for the real program: " << why;
  fs::path game = Folder / "game";
  std::error_code ec = CopyFresh(game);
  ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();

  // The program plugs in a virtual stick and moves it as this file says.
  const fs::path script = Folder / "stick.txt";
  std::ofstream(script).close();
  auto stick = [&](const std::string& line) {
    std::ofstream(script, std::ios::app) << line << "\n";
  };
  std::map<std::string, std::string> env = GameEnv();
  env["GELTO_TEST_JOYSTICK"] = script.string();
  std::string stalled;
  ASSERT_TRUE(Play(game, env, Folder / "game.log", 624, 480, stalled)) << stalled;

  // The first button confirms the title's first entry: a new game.
  stick("button 0 1");
  std::this_thread::sleep_for(200ms);
  stick("button 0 0");
  std::this_thread::sleep_for(6s);
  Picture before = Shot("stick_stage");
  EXPECT_GT(before.Lit(), 0.5) << "the stage is in play";
  double x0 = 0, y0 = 0;
  ASSERT_TRUE(HeroAt(before, x0, y0)) << "the hero is not to be seen";

  // The stick held right, then left.
  stick("axis 0 32767");
  std::this_thread::sleep_for(600ms);
  stick("axis 0 0");
  std::this_thread::sleep_for(300ms);
  double x1 = 0, y1 = 0;
  ASSERT_TRUE(HeroAt(Shot("stick_right"), x1, y1));
  EXPECT_GT(x1, x0 + 8) << "the stick held right moves the hero right";
  stick("axis 0 -32768");
  std::this_thread::sleep_for(600ms);
  stick("axis 0 0");
  std::this_thread::sleep_for(300ms);
  double x2 = 0, y2 = 0;
  ASSERT_TRUE(HeroAt(Shot("stick_left"), x2, y2));
  EXPECT_LT(x2, x1 - 8) << "the stick held left moves her back";
}

// Keys tapped with no time between their press and their release (one
// xdotool call sends both, and the game takes them in within one pass of its
// loop, between two of its frames): Z at the title starts a new game, and
// each tap of a direction in play hops the hero one cell, 48 pixels at zoom
// 4. The result does not hang on where the tap falls between the frames, so
// the run gives the same answer each time; the waits are for the hop to come
// to rest, however slowly the frames run.
TEST_F(ProgramRun, KeysTappedBetweenTwoFramesStartAGameAndHopTheHeroOneCellUnderXvfb) {
  std::string why;
  if (!Display.Start(Folder, why)) GTEST_SKIP() << "no virtual X display for the real program: " << why;
  fs::path game = Folder / "game";
  std::error_code ec = CopyFresh(game);
  ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
  std::map<std::string, std::string> env = GameEnv();
  std::string stalled;
  ASSERT_TRUE(Play(game, env, Folder / "game.log", 624, 480, stalled)) << stalled;
  // Without --delay 0 xdotool waits 12 ms after each key.
  auto tap = [&](const std::string& key) {
    Display.X("xdotool keydown --delay 0 " + key + " keyup --delay 0 " + key);
  };
  // Where the hero comes to rest: two looks 200 ms apart that agree, and,
  // with Away, at least half a cell from where she stood (within 5 s: the
  // last place seen, where she never moved).
  auto rest = [&](const std::string& name, double& x, double& y, bool away) {
    const double fromX = x, fromY = y;
    double lastX = -1000, lastY = -1000;
    for (int i = 0; i < 25; ++i) {
      std::this_thread::sleep_for(200ms);
      if (!HeroAt(Shot(name), x, y)) continue;
      const bool moved = std::abs(x - fromX) + std::abs(y - fromY) >= 24;
      if ((moved || !away) && std::abs(x - lastX) < 2 && std::abs(y - lastY) < 2) return true;
      lastX = x;
      lastY = y;
    }
    return lastX > -1000;
  };

  tap("z");
  std::this_thread::sleep_for(6s);
  Picture stage = Shot("tap_stage");
  EXPECT_GT(stage.Lit(), 0.5) << "Z tapped at the title started no game";
  if (stage.Lit() <= 0.5) {
    Hold("z");  // so that the taps in play are tried all the same
    std::this_thread::sleep_for(6s);
  }
  double x = 0, y = 0;
  ASSERT_TRUE(rest("tap_stage", x, y, false)) << "the hero is not to be seen at rest";
  // Stage 1's first moves, there and back.
  struct Hop {
    const char* key;
    int dx, dy;
  } hops[] = {{"Right", 48, 0}, {"Down", 0, 48}, {"Up", 0, -48}, {"Left", -48, 0}};
  for (const Hop& h : hops) {
    tap(h.key);
    double nx = x, ny = y;
    ASSERT_TRUE(rest(std::string("tap_") + h.key, nx, ny, true)) << h.key << ": the hero is not to be seen";
    // The hero's pose turns with her, which moves the middle of her colour by a few pixels.
    EXPECT_NEAR(nx - x, h.dx, 10) << h.key << " tapped: from " << x << "," << y << " to " << nx << "," << ny;
    EXPECT_NEAR(ny - y, h.dy, 10) << h.key << " tapped: from " << x << "," << y << " to " << nx << "," << ny;
    x = nx;
    y = ny;
  }
}
