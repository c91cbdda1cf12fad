// Runs the real program: the single-instance guard, and under a virtual X
// display (Xvfb) its window, the zoom keys and a screenshot.
#include <gtest/gtest.h>

#include <cerrno>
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

#include "platform/InstanceLock.h"

namespace {
namespace fs = std::filesystem;

const std::string kProgram = std::string(GELTO_BIN_DIR) + "/Gelto";

// Output of a shell command, and its exit status.
std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// Starts a program with extra environment; returns its process id.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    FILE* f = std::fopen(log.c_str(), "w");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits for the process to end; its exit status, or -1 when it did not end in
// time (it is then left running for the caller to stop).
int WaitExit(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// Asks the process to end (an X server then removes its lock and socket),
// and kills it if it does not within two seconds.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, 2) < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// A display whose lock names a process that is gone was left by a killed
// server: its lock and socket are stale and the number is free again.
void ClearStaleDisplay(int n) {
  std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
  long pid = 0;
  if (!(lock >> pid) || pid <= 0) return;
  if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
  std::error_code ec;
  fs::remove("/tmp/.X" + std::to_string(n) + "-lock", ec);
  fs::remove("/tmp/.X11-unix/X" + std::to_string(n), ec);
}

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

// A binary PPM picture.
struct Picture {
  int W = 0, H = 0;
  std::vector<uint8_t> Rgb;
  const uint8_t* At(int x, int y) const { return &Rgb[static_cast<size_t>((y * W + x) * 3)]; }
  bool Black(int x, int y) const { return At(x, y)[0] == 0 && At(x, y)[1] == 0 && At(x, y)[2] == 0; }
  bool White(int x, int y) const { return At(x, y)[0] == 255 && At(x, y)[1] == 255 && At(x, y)[2] == 255; }
};

bool ReadPpm(const fs::path& file, Picture& pic) {
  std::ifstream in(file, std::ios::binary);
  // Header tokens, with "#" comment lines passed over.
  auto token = [&]() {
    std::string t;
    while (in >> t && t[0] == '#') {
      std::string rest;
      std::getline(in, rest);
    }
    return t;
  };
  std::string magic = token();
  pic.W = std::atoi(token().c_str());
  pic.H = std::atoi(token().c_str());
  int maxv = std::atoi(token().c_str());
  in.get();
  if (magic != "P6" || pic.W <= 0 || pic.H <= 0 || pic.W > 10000 || pic.H > 10000 || maxv != 255) return false;
  pic.Rgb.resize(static_cast<size_t>(pic.W * pic.H * 3));
  in.read(reinterpret_cast<char*>(pic.Rgb.data()), static_cast<std::streamsize>(pic.Rgb.size()));
  return static_cast<size_t>(in.gcount()) == pic.Rgb.size();
}

// A virtual display with a white root window, for the test's life.
class VirtualDisplay {
 public:
  bool Start(const fs::path& folder, std::string& why) {
    if (Shell("command -v Xvfb").empty()) {
      why = "Xvfb is not installed";
      return false;
    }
    for (const char* tool : {"xdotool", "xwd", "convert"})
      if (Shell(std::string("command -v ") + tool).empty()) {
        why = std::string(tool) + " is not installed";
        return false;
      }
    std::string xvfb = Shell("command -v Xvfb");
    xvfb = xvfb.substr(0, xvfb.find('\n'));
    for (int n = 50 + getpid() % 100, tries = 0; tries < 20; ++n, ++tries) {
      ClearStaleDisplay(n);
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      Display = ":" + std::to_string(n);
      Pid = Spawn({xvfb, Display, "-screen", "0", "1024x768x24", "-wr", "-nolisten", "tcp"}, {},
                  (folder / "xvfb.log").string());
      for (int i = 0; i < 100; ++i) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return true;
        if (waitpid(Pid, nullptr, WNOHANG) == Pid) {  // it could not take this display
          Pid = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      Stop(Pid);
      Pid = -1;
    }
    why = "no Xvfb display could be started";
    return false;
  }
  ~VirtualDisplay() { Stop(Pid); }
  std::string X(const std::string& cmd) const { return Shell("DISPLAY=" + Display + " " + cmd + " 2>/dev/null"); }

  std::string Display;
  pid_t Pid = -1;
};

std::map<std::string, std::string> ProgramEnv(const fs::path& folder) {
  return {{"XDG_RUNTIME_DIR", folder.string()},
          {"SDL_AUDIODRIVER", "dummy"},
          {"ASAN_OPTIONS", "detect_leaks=0"}};
}

// The window of the process: id, position and size, or false when there is none.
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

// Waits until the window has the given client size.
bool WaitForSize(const VirtualDisplay& d, pid_t pid, int w, int h, Geometry& g) {
  for (int i = 0; i < 200; ++i) {
    if (FindWindow(d, pid, g) && g.W == w && g.H == h) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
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

TEST(Program, ShowsItsZoomedWindowUnderXvfbAndTheZoomAndFullScreenKeysWork) {
  RunFolder run;
  VirtualDisplay display;
  std::string why;
  if (!display.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display for the window test: " << why;

  // A copy of the program folder, so the settings it writes stay with this run.
  fs::path game = run.Path / "game";
  std::error_code ec;
  fs::copy(GELTO_BIN_DIR, game, fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
  fs::remove(game / "Data" / "Form.ini", ec);
  const std::string program = (game / "Gelto").string();

  auto env = ProgramEnv(run.Path);
  env["DISPLAY"] = display.Display;
  env["SDL_VIDEODRIVER"] = "x11";
  pid_t pid = Spawn({program}, env, (run.Path / "game.log").string());

  Geometry g;
  bool shown = WaitForSize(display, pid, 624, 480, g);
  if (!shown) {
    Stop(pid);
    FAIL() << "no 624 x 480 window (zoom 4) appeared; last seen " << g.W << " x " << g.H;
  }
  EXPECT_EQ(display.X("xdotool getwindowname " + g.Id), "ぽてりと月のかけら 番外編 - ぶりむ来襲 -\n")
      << "the game scene gives the window its title";
  // The window sits centred on the 1024 x 768 desktop.
  EXPECT_NEAR(g.X, 200, 2);
  EXPECT_NEAR(g.Y, 144, 2);

  // The screenshot: the picture covers the window, the white desktop is round
  // it. A copy is kept beside the test program for a person to look at.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fs::path shot = run.Path / "shot.ppm";
  display.X("sh -c 'xwd -root | convert xwd:- ppm:" + shot.string() + "'");
  Shell("convert " + shot.string() + " " + std::string(GELTO_BIN_DIR) + "/../tests/program_window.png 2>/dev/null");
  Picture pic;
  ASSERT_TRUE(ReadPpm(shot, pic)) << "the screenshot could not be read";
  ASSERT_EQ(pic.W, 1024);
  ASSERT_EQ(pic.H, 768);
  int white = 0, black = 0, samples = 0;
  for (int y = g.Y; y < g.Y + g.H; y += 7)
    for (int x = g.X; x < g.X + g.W; x += 7) {
      white += pic.White(x, y);
      black += pic.Black(x, y);
      ++samples;
    }
  // The picture is mostly its black background (the desktop would be white).
  EXPECT_GT(black * 2, samples) << "the window does not show the picture";
  EXPECT_LT(white * 10, samples) << "the desktop shows through the window";
  EXPECT_TRUE(pic.White(g.X - 5, g.Y + 10));
  EXPECT_TRUE(pic.White(g.X + g.W + 5, g.Y + g.H - 10));
  EXPECT_TRUE(pic.White(10, 10));

  // F3 zooms in to 5, F2 twice out to 3.
  display.X("xdotool key --window " + g.Id + " F3");
  EXPECT_TRUE(WaitForSize(display, pid, 780, 600, g)) << "after F3: " << g.W << " x " << g.H;
  display.X("xdotool key --window " + g.Id + " F2");
  display.X("xdotool key --window " + g.Id + " F2");
  EXPECT_TRUE(WaitForSize(display, pid, 468, 360, g)) << "after F2 F2: " << g.W << " x " << g.H;

  // F4 covers the desktop, Esc brings the window back where it was.
  int x = g.X, y = g.Y;
  display.X("xdotool key --window " + g.Id + " F4");
  EXPECT_TRUE(WaitForSize(display, pid, 1024, 768, g)) << "after F4: " << g.W << " x " << g.H;
  EXPECT_EQ(g.X, 0);
  EXPECT_EQ(g.Y, 0);
  display.X("xdotool key --window " + g.Id + " Escape");
  EXPECT_TRUE(WaitForSize(display, pid, 468, 360, g)) << "after Esc: " << g.W << " x " << g.H;
  EXPECT_EQ(g.X, x);
  EXPECT_EQ(g.Y, y);

  // A second copy on the same desktop ends at once and opens no window.
  pid_t second = Spawn({program}, env, (run.Path / "second.log").string());
  int rc2 = WaitExit(second, 30);
  if (rc2 == -1) Stop(second);
  EXPECT_EQ(rc2, 0);

  // The system's close request ends the program normally.
  kill(pid, SIGTERM);
  int rc = WaitExit(pid, 30);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 0) << "the program ends by itself when asked to close";

  // Closing saved the placement: the zoom-3 window where it stood.
  std::ifstream ini(game / "Data" / "Form.ini");
  std::string text(std::istreambuf_iterator<char>(ini), {});
  EXPECT_NE(text.find("ClientWidth=468"), std::string::npos) << text;
  EXPECT_NE(text.find("ClientHeight=360"), std::string::npos) << text;
  EXPECT_NE(text.find("FullScreen=0"), std::string::npos) << text;
}
