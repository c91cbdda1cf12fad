#pragma once
// What the tests of the real program share: child processes started with an
// environment of their own, an Xvfb server of the test's own, the program's
// window found and driven with xdotool, and screenshots taken with xwd and
// convert as binary PPM pictures.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace xvfb {
namespace fs = std::filesystem;

// Output of a shell command, and its exit status.
inline std::string Shell(const std::string& cmd, int* status = nullptr) {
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

inline bool Installed(const std::string& tool) { return !Shell("command -v " + tool + " 2>/dev/null").empty(); }

// Starts argv (a path, or a name looked up on PATH) with extra environment
// and its output into Log; OutFd, when given, is passed to the child as
// descriptor 3, and Prepare, when given, runs in the child just before the
// program starts (closing streams, setting limits). Returns the process id.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::string& log, int outFd = -1, const std::function<void()>& prepare = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    // As a terminal starts a program, however the tests were started: the
    // program's answer to these is what the tests look at.
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) signal(sig, SIG_DFL);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (FILE* f = std::fopen(log.c_str(), "w")) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    if (outFd >= 0 && outFd != 3) {
      dup2(outFd, 3);
      close(outFd);
    }
    if (prepare) prepare();
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits for the process to end; its exit status, or -1 when it did not end in
// time (it is then left running for the caller to stop). PeakKb, when given,
// gets the most memory the process held at once (its peak resident size, KB).
inline int WaitExit(pid_t pid, int seconds, long* peakKb = nullptr) {
  for (int i = 0; i < seconds * 20; ++i) {
    int st = 0;
    struct rusage usage {};
    if (wait4(pid, &st, WNOHANG, &usage) == pid) {
      if (peakKb) *peakKb = usage.ru_maxrss;
      return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// Asks the process to end (an X server then removes its lock and socket),
// and kills it if it does not within two seconds.
inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, 2) < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Ends the process at once.
inline void Kill(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The environment the program runs in beside the test's own: its lock file
// in Folder, no sound device, no leak report.
inline std::map<std::string, std::string> ProgramEnv(const fs::path& folder) {
  return {{"XDG_RUNTIME_DIR", folder.string()}, {"SDL_AUDIODRIVER", "dummy"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
}

// A copy of the built program folder at Game, so the settings a run writes
// stay with that run.
inline std::error_code CopyProgram(const fs::path& game) {
  std::error_code ec;
  fs::copy(GELTO_BIN_DIR, game, fs::copy_options::recursive, ec);
  return ec;
}

// Access files for an X server that refuses its clients: Server, to start
// Xvfb with ("-auth", Server), holds a cookie of its own; Client, to name in
// XAUTHORITY, is empty, so the client has no cookie to show. False when
// xauth is not installed.
inline bool RefusingAccess(const fs::path& folder, fs::path& server, fs::path& client) {
  if (!Installed("xauth")) return false;
  server = folder / "server.auth";
  client = folder / "client.auth";
  std::ofstream(client).close();
  std::string cookie;
  for (int i = 0; i < 32; ++i) cookie += "0123456789abcdef"[std::rand() % 16];
  int status = -1;
  Shell("xauth -f " + server.string() + " add :0 . " + cookie + " 2>/dev/null", &status);
  return status == 0 && fs::exists(server);
}

// A binary PPM picture.
struct Picture {
  int W = 0, H = 0;
  std::vector<uint8_t> Rgb;
  const uint8_t* At(int x, int y) const { return &Rgb[static_cast<size_t>((y * W + x) * 3)]; }
  // Every channel at most Max: 0 is pure black.
  bool Black(int x, int y, int Max = 0) const { return At(x, y)[0] <= Max && At(x, y)[1] <= Max && At(x, y)[2] <= Max; }
  bool White(int x, int y) const { return At(x, y)[0] == 255 && At(x, y)[1] == 255 && At(x, y)[2] == 255; }
  // The share of pixels, sampled every 3rd, that are not nearly black (a
  // channel of 8 or more).
  double Lit() const {
    int lit = 0, all = 0;
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) {
        lit += !Black(x, y, 7);
        ++all;
      }
    return all ? static_cast<double>(lit) / all : 0;
  }
  // The distinct colours among the pixels sampled every 3rd.
  int Colours() const {
    std::map<uint32_t, int> seen;
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) seen[(At(x, y)[0] << 16) | (At(x, y)[1] << 8) | At(x, y)[2]]++;
    return static_cast<int>(seen.size());
  }
};

inline bool ReadPpm(const fs::path& file, Picture& pic) {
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

// A PNG copy of a picture, for a person to look at.
inline void SavePng(const fs::path& ppm, const fs::path& png) {
  Shell("convert " + ppm.string() + " " + png.string() + " 2>/dev/null");
}

// A window: its id, position and client size.
struct Geometry {
  std::string Id;
  int X = 0, Y = 0, W = 0, H = 0;
};

// An Xvfb server with a white root window on a display number of its own
// choosing (it writes the number it took to a pipe), for the object's life.
class VirtualDisplay {
 public:
  // False, with the reason in Why, when a tool is missing or no display starts.
  // Extra goes to Xvfb after its own arguments (an access control of its own:
  // "-auth", FILE).
  bool Start(const fs::path& folder, std::string& why, const std::vector<std::string>& extra = {}) {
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
    // No reset when the last client leaves: a server that resets refuses
    // whoever connects meanwhile, and the window polls, each a client of its
    // own, are often that last client.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3",   "-screen", "0",       "1024x768x24",
                                     "-wr",  "-nolisten",  "tcp", "-noreset"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    Pid = Spawn(argv, {}, (folder / "xvfb.log").string(), fds[1]);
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
  ~VirtualDisplay() {
    Stop(ManagerPid);
    Stop(Pid);
  }

  // Starts a window manager (its command line) on this display and waits up
  // to ten seconds until it has taken the screen (it names itself on the
  // root window). False, with the reason in Why, when it did not.
  bool StartWindowManager(const std::vector<std::string>& argv, const fs::path& log, std::string& why) {
    ManagerPid = Spawn(argv, {{"DISPLAY", Display}}, log.string());
    for (int i = 0; i < 200; ++i) {
      if (X("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) return true;
      if (WaitExit(ManagerPid, 0) != -1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(log);
    why = argv[0] + " did not take the screen; its output: " + std::string(std::istreambuf_iterator<char>(in), {});
    return false;
  }

  // The outer top-left of a window: its client area's place on the screen
  // less the frame its manager reports (xdotool counts the frame twice).
  bool OuterPlace(const std::string& id, int& x, int& y) const {
    const std::string info = X("xwininfo -id " + id);
    auto value = [&](const std::string& key, int& v) {
      const size_t at = info.find(key);
      if (at == std::string::npos) return false;
      v = std::atoi(info.c_str() + at + key.size());
      return true;
    };
    if (!value("Absolute upper-left X:", x) || !value("Absolute upper-left Y:", y)) return false;
    const std::string extents = X("xprop -id " + id + " _NET_FRAME_EXTENTS");
    int left = 0, right = 0, top = 0, bottom = 0;
    const size_t eq = extents.find(" = ");
    if (eq != std::string::npos) std::sscanf(extents.c_str() + eq + 3, "%d, %d, %d, %d", &left, &right, &top, &bottom);
    x -= left;
    y -= top;
    return true;
  }

  // A shell command on this display; its output, its errors dropped.
  std::string X(const std::string& cmd) const { return Shell("DISPLAY=" + Display + " " + cmd + " 2>/dev/null"); }

  // The visible window of the process, or false when there is none yet.
  bool FindWindow(pid_t pid, Geometry& g) const {
    std::string ids = X("xdotool search --onlyvisible --pid " + std::to_string(pid));
    if (ids.empty()) return false;
    g.Id = ids.substr(0, ids.find('\n'));
    std::string shell = X("xdotool getwindowgeometry --shell " + g.Id);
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

  // Waits up to thirty seconds until the window has the given client size
  // (a sanitizer build among a full parallel test run starts slowly).
  bool WaitForSize(pid_t pid, int w, int h, Geometry& g) const {
    for (int i = 0; i < 600; ++i) {
      if (FindWindow(pid, g) && g.W == w && g.H == h) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Starts the program and waits for its window at the given client size.
  // A start whose window does not come is a fault of the program: it is not
  // tried again. Why then says what it showed: whether it still ran, whether
  // the fatal message is up, its output (a fatal exit says its reason there)
  // and, where gdb is installed, its threads' stacks; -1 is returned and the
  // program is stopped.
  pid_t Launch(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const fs::path& log, int w, int h, Geometry& g, std::string& why) const {
    why.clear();
    pid_t pid = Spawn(argv, env, log.string());
    if (WaitForSize(pid, w, h, g)) return pid;
    const int status = WaitExit(pid, 0);
    const bool running = status == -1;
    int x = 0, y = 0;
    const bool box = FindMessageBox(log.parent_path(), x, y);
    std::string stacks;
    if (running) stacks = X("gdb -p " + std::to_string(pid) + " -batch -ex 'thread apply all bt' 2>&1 | tail -80");
    Stop(pid);
    std::ifstream in(log);
    why = "no " + std::to_string(w) + " x " + std::to_string(h) + " window appeared (last seen " +
          std::to_string(g.W) + " x " + std::to_string(g.H) + "); the program " +
          (running ? "still ran" : "had ended with status " + std::to_string(status)) + "; the fatal message " +
          (box ? "was up" : "was not to be seen") + "; its output: " +
          std::string(std::istreambuf_iterator<char>(in), {}) + (stacks.empty() ? "" : "; its stacks:\n" + stacks);
    return -1;
  }

  // A key pressed and released in the window.
  void Key(const Geometry& g, const std::string& key) const { X("xdotool key --window " + g.Id + " " + key); }

  // A key held down for Ms milliseconds in the focused window (long enough
  // for a frame to read it), then a short pause.
  void Hold(const std::string& key, int ms) const {
    X("xdotool keydown " + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    X("xdotool keyup " + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }

  // The whole screen, or with Crop only that window's part, written to Ppm.
  void Screenshot(const fs::path& ppm, const Geometry* crop = nullptr) const {
    std::string cut;
    if (crop)
      cut = "-crop " + std::to_string(crop->W) + "x" + std::to_string(crop->H) + "+" + std::to_string(crop->X) + "+" +
            std::to_string(crop->Y) + " +repage ";
    X("sh -c 'xwd -root -silent | convert xwd:- " + cut + "ppm:" + ppm.string() + "'");
  }

  // The system's message box (SDL's own, in its default dark colours) if one
  // is up: a point inside it. It is found on the screen, as the box belongs
  // to no window the search tools report.
  bool FindMessageBox(const fs::path& folder, int& x, int& y) const {
    Picture screen;
    const fs::path ppm = folder / "message_box.ppm";
    Screenshot(ppm);
    if (!ReadPpm(ppm, screen)) return false;
    constexpr int kRun = 300;  // the box is wider than its longest line of text
    for (int row = 0; row < screen.H; row += 2) {
      int run = 0;
      for (int col = 0; col < screen.W; ++col) {
        const uint8_t* p = screen.At(col, row);
        run = (p[0] == 56 && p[1] == 54 && p[2] == 53) ? run + 1 : 0;
        if (run == kRun) {
          x = col - kRun / 2;
          y = row;
          return true;
        }
      }
    }
    return false;
  }

  // A key for the window under the point (the box takes keys without being
  // a window the tools can name): the focus goes to the root window, which
  // hands keys to the window under the pointer.
  void KeyAt(int x, int y, const std::string& key) const {
    std::string root = X("xdotool search --maxdepth 0 --name ''");
    root = root.substr(0, root.find('\n'));
    X("xdotool windowfocus " + root);
    X("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    X("xdotool key " + key);
  }

  std::string Display;
  pid_t Pid = -1;
  pid_t ManagerPid = -1;
};

}  // namespace xvfb
