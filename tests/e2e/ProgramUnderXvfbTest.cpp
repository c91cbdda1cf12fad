// The real program under a virtual X display (Xvfb), played by key events
// sent with xdotool: the title, a new game, a stage in play, every life lost,
// the game-over screen with its rank-in, back to the title and the quit
// entry. Each picture is taken from the display with xwd and kept under the
// build folder's screenshots/ for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool Installed(const std::string& tool) { return !Shell("command -v " + tool + " 2>/dev/null").empty(); }

// Starts argv with extra environment and its output into Log; OutFd, when
// given, is passed to the child as descriptor 3.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& log, int outFd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (FILE* f = std::fopen(log.c_str(), "w")) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    if (outFd >= 0 && outFd != 3) {
      dup2(outFd, 3);
      close(outFd);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

int WaitExit(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// An Xvfb server on a display number of its own choosing (it writes the
// number it took to a pipe), for the test's life.
class VirtualDisplay {
 public:
  bool Start(const fs::path& folder, std::string& why) {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert"})
      if (!Installed(tool)) {
        why = std::string(tool) + " is not installed (Debian: xvfb, xdotool, x11-apps, imagemagick)";
        return false;
      }
    int fds[2];
    if (pipe(fds) != 0) {
      why = "no pipe";
      return false;
    }
    Pid = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-wr", "-nolisten", "tcp"}, {},
                (folder / "xvfb.log").string(), fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      Stop(Pid);
      Pid = -1;
      why = "Xvfb could not start a display (see " + (folder / "xvfb.log").string() + ")";
      return false;
    }
    Display = ":" + number;
    return true;
  }
  ~VirtualDisplay() { Stop(Pid); }
  std::string X(const std::string& cmd) const { return Shell("DISPLAY=" + Display + " " + cmd + " 2>/dev/null"); }

  std::string Display;
  pid_t Pid = -1;
};

struct Geometry {
  std::string Id;
  int X = 0, Y = 0, W = 0, H = 0;
};

bool FindWindow(const VirtualDisplay& d, pid_t pid, Geometry& g) {
  std::string ids = d.X("xdotool search --onlyvisible --pid " + std::to_string(pid));
  if (ids.empty()) return false;
  g.Id = ids.substr(0, ids.find('\n'));
  std::string shell = d.X("xdotool getwindowgeometry --shell " + g.Id);
  auto value = [&](const std::string& key) {
    size_t at = shell.find(key + "=");
    return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + key.size() + 1);
  };
  g.X = value("X");
  g.Y = value("Y");
  g.W = value("WIDTH");
  g.H = value("HEIGHT");
  return g.W > 0;
}

// The window's part of the screen, as RGB bytes.
struct Picture {
  int W = 0, H = 0;
  std::vector<uint8_t> Rgb;
  const uint8_t* At(int x, int y) const { return &Rgb[static_cast<size_t>((y * W + x) * 3)]; }
  bool Black(int x, int y) const { return At(x, y)[0] < 8 && At(x, y)[1] < 8 && At(x, y)[2] < 8; }
  // The share of pixels, sampled every 3rd, that are not black.
  double Lit() const {
    int lit = 0, all = 0;
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) {
        lit += !Black(x, y);
        ++all;
      }
    return all ? static_cast<double>(lit) / all : 0;
  }
  int Colours() const {
    std::map<uint32_t, int> seen;
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) seen[(At(x, y)[0] << 16) | (At(x, y)[1] << 8) | At(x, y)[2]]++;
    return static_cast<int>(seen.size());
  }
};

bool ReadPpm(const fs::path& file, Picture& pic) {
  std::ifstream in(file, std::ios::binary);
  // Header tokens, with "#" comment lines (xwd names its dump) passed over.
  auto token = [&]() {
    std::string t;
    while (in >> t && t[0] == '#') {
      std::string rest;
      std::getline(in, rest);
    }
    return t;
  };
  const std::string magic = token();
  pic.W = std::atoi(token().c_str());
  pic.H = std::atoi(token().c_str());
  const int maxv = std::atoi(token().c_str());
  in.get();
  if (magic != "P6" || pic.W <= 0 || pic.H <= 0 || pic.W > 10000 || pic.H > 10000 || maxv != 255) return false;
  pic.Rgb.resize(static_cast<size_t>(pic.W * pic.H * 3));
  in.read(reinterpret_cast<char*>(pic.Rgb.data()), static_cast<std::streamsize>(pic.Rgb.size()));
  return static_cast<size_t>(in.gcount()) == pic.Rgb.size();
}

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
    Stop(Game);
    fs::remove_all(Folder);
  }

  // A key held for Ms milliseconds (long enough for a frame to read it).
  void Hold(const std::string& key, int ms = 120) {
    Display.X("xdotool keydown " + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Display.X("xdotool keyup " + key);
    std::this_thread::sleep_for(60ms);
  }

  // The window's picture now, also written as Name.png.
  Picture Shot(const std::string& Name) {
    Picture pic;
    const fs::path ppm = Folder / (Name + ".ppm");
    Display.X("sh -c 'xwd -root -silent | convert xwd:- -crop " + std::to_string(G.W) + "x" + std::to_string(G.H) +
              "+" + std::to_string(G.X) + "+" + std::to_string(G.Y) + " +repage ppm:" + ppm.string() + "'");
    EXPECT_TRUE(ReadPpm(ppm, pic)) << Name << ": the screenshot could not be read";
    Shell("convert " + ppm.string() + " " + (Shots / ("program_" + Name + ".png")).string() + " 2>/dev/null");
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
  std::error_code ec;
  fs::copy(GELTO_BIN_DIR, game, fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
  for (const char* name : {"Form.ini", "Gelto.ini", "ranking.dat"}) fs::remove(game / "Data" / name, ec);

  std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", Folder.string()},
                                            {"DISPLAY", Display.Display},
                                            {"SDL_VIDEODRIVER", "x11"},
                                            {"SDL_AUDIODRIVER", "dummy"},
                                            {"ASAN_OPTIONS", "detect_leaks=0"}};
  Game = Spawn({(game / "Gelto").string()}, env, (Folder / "game.log").string());

  // Zoom 4: the largest at which the picture fits the 640 x 480 client area.
  bool shown = false;
  for (int i = 0; i < 200 && !shown; ++i) {
    shown = FindWindow(Display, Game, G) && G.W == 156 * 4 && G.H == 120 * 4;
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(shown) << "no 624 x 480 window appeared; last seen " << G.W << " x " << G.H;
  Display.X("xdotool windowfocus --sync " + G.Id);
  std::this_thread::sleep_for(1500ms);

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
