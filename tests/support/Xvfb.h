#pragma once
// What the tests of the real program share: child processes started with an
// environment of their own, an Xvfb server of the test's own, the program's
// window found and driven with xdotool, and screenshots taken with xwd and
// convert as binary PPM pictures.
#include <fcntl.h>
#include <poll.h>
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
// time (it is then left running for the caller to stop); 0 seconds looks
// once. PeakKb, when given, gets the most memory the process held at once
// (its peak resident size, KB).
inline int WaitExit(pid_t pid, int seconds, long* peakKb = nullptr) {
  for (int i = 0;; ++i) {
    int st = 0;
    struct rusage usage {};
    if (wait4(pid, &st, WNOHANG, &usage) == pid) {
      if (peakKb) *peakKb = usage.ru_maxrss;
      return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    if (i >= seconds * 20) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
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

// The process groups of the helpers a test starts (an X server, a window
// manager and what that starts in turn: D-Bus daemons, the accessibility
// bus, a settings daemon), ended however the test ends. A keeper process
// of its own holds the list, and ends every group still on it when the
// test's end of its pipe closes: a test killed (a timeout) or interrupted
// takes its helpers with it. The keeper ignores the signals of a terminal,
// which reach the test's whole group.
class GroupKeeper {
 public:
  static GroupKeeper& Get() {
    static GroupKeeper keeper;
    return keeper;
  }
  void Add(pid_t group) { Say('+', group); }
  void Remove(pid_t group) { Say('-', group); }

 private:
  GroupKeeper() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) Keep(fds[0]);  // never returns
    close(fds[0]);
    if (pid > 0) Fd = fds[1];
    else close(fds[1]);
  }
  void Say(char what, pid_t group) {
    if (Fd < 0 || group <= 0) return;
    const std::string line = what + std::to_string(group) + "\n";
    if (write(Fd, line.data(), line.size()) < 0) {
    }
  }
  // The keeper's own life, in a forked copy of a test that may run threads:
  // only calls that are safe there (no allocation).
  [[noreturn]] static void Keep(int in) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_IGN);
    // Nothing of the test's is held open: the runner waits for the test's
    // output to close.
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != in) close(fd);
    constexpr int kMost = 256;
    pid_t groups[kMost];
    int count = 0;
    char buf[256];
    char line[32];
    int at = 0;
    ssize_t n;
    while ((n = read(in, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\n') {
          if (at < static_cast<int>(sizeof line) - 1) line[at++] = buf[i];
          continue;
        }
        line[at] = 0;
        pid_t g = 0;
        for (int j = 1; j < at; ++j) g = g * 10 + (line[j] - '0');
        if (line[0] == '+' && count < kMost) groups[count++] = g;
        if (line[0] == '-')
          for (int j = 0; j < count; ++j)
            if (groups[j] == g) groups[j--] = groups[--count];
        at = 0;
      }
    }
    for (int i = 0; i < count; ++i) kill(-groups[i], SIGTERM);
    if (count > 0) {
      const timespec moment{0, 500'000'000};
      nanosleep(&moment, nullptr);
    }
    for (int i = 0; i < count; ++i) kill(-groups[i], SIGKILL);
    _exit(0);
  }
  int Fd = -1;
};

// Starts argv as Spawn does, as the leader of a process group of its own
// that the keeper ends with the test: what it starts in turn joins the group.
inline pid_t SpawnGroup(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                        const std::string& log, int outFd = -1) {
  GroupKeeper& keeper = GroupKeeper::Get();
  const pid_t pid = Spawn(argv, env, log, outFd, [] { setpgid(0, 0); });
  if (pid > 0) {
    setpgid(pid, pid);  // either side may come first
    keeper.Add(pid);
  }
  return pid;
}

// Ends a group SpawnGroup started: its leader is asked to end (an X server
// then removes its lock and socket) and killed if it does not within two
// seconds; what else of the group is left is killed.
inline void StopGroup(pid_t leader, int sig = SIGTERM) {
  if (leader <= 0) return;
  kill(-leader, sig);
  if (WaitExit(leader, 2) < 0) {
    kill(-leader, SIGKILL);
    waitpid(leader, nullptr, 0);
  }
  kill(-leader, SIGKILL);
  GroupKeeper::Get().Remove(leader);
}

// A home of its own at Home, for a program a test starts: where the
// libraries it loads keep their settings and caches (fontconfig's, the GL
// driver's shader cache, which goes by the XDG variables or else by the
// user's home in the system's list of users, never by HOME), and a session
// bus address there where no bus answers. With no bus named the D-Bus
// library would start one of its own for the X display the program uses
// (the video library asks for one as it starts), writing into the home and
// living on until that display ends; a bus that is not there is given up at
// once. A program the test runs in a session of its own (dbus-run-session)
// gets that session's bus instead. The GL driver keeps no shader cache
// there: a home of a test's own is a first start's every time, and Mesa
// writes a new cache on threads of the lowest priority (nice 19), which on a
// busy machine held the game's end, its saves written and its window taken
// down, up to 2.5-3.8 s after the signal; a player's cache is written once.
inline std::map<std::string, std::string> OwnHome(const fs::path& home) {
  std::error_code ec;
  fs::create_directories(home, ec);
  return {{"HOME", home.string()},
          {"XDG_CONFIG_HOME", (home / ".config").string()},
          {"XDG_CACHE_HOME", (home / ".cache").string()},
          {"XDG_DATA_HOME", (home / ".local" / "share").string()},
          {"XDG_STATE_HOME", (home / ".local" / "state").string()},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-session-bus").string()},
          {"MESA_SHADER_CACHE_DISABLE", "true"}};
}

// The same for this process: a test's child that runs the video library
// itself.
inline void UseOwnHome(const fs::path& home) {
  for (const auto& [name, value] : OwnHome(home)) setenv(name.c_str(), value.c_str(), 1);
}

// That child's video library on the X display Display, with the home Home.
inline void UseXDisplay(const std::string& display, const fs::path& home) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  UseOwnHome(home);
}

// The environment the program runs in beside the test's own: its lock file
// in Folder, a home of its own there (OwnHome), no sound device, no leak
// report.
inline std::map<std::string, std::string> ProgramEnv(const fs::path& folder) {
  std::map<std::string, std::string> env = OwnHome(folder / "home");
  env.insert({{"XDG_RUNTIME_DIR", folder.string()}, {"SDL_AUDIODRIVER", "dummy"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  return env;
}

// A copy of the built program folder at Game, so the settings a run writes
// stay with that run; it starts as shipped, without the settings and scores
// a player's run of the built program may have left beside it.
inline std::error_code CopyProgram(const fs::path& game) {
  std::error_code ec;
  fs::copy(GELTO_BIN_DIR, game, fs::copy_options::recursive, ec);
  if (ec) return ec;
  for (const char* saved : {"Form.ini", "Gelto.ini", "ranking.dat"}) fs::remove(game / "Data" / saved, ec);
  return {};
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

// A monitor of a screen: its size and its place.
struct MonitorPlace {
  int W = 0, H = 0, X = 0, Y = 0;
};

// The line a server writes to the pipe once it has taken a display number
// (-displayfd), read for up to Seconds; empty when none came (the server
// ended, or hangs).
inline std::string DisplayNumberFrom(int fd, int seconds) {
  std::string number;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) return "";
    if (c == '\n') return number;
    number += c;
  }
  return "";
}

// An X server of the test's own with a white root window on a display
// number of its own choosing (it writes the number it took to a pipe), for
// the object's life: Xvfb, or Xorg with its dummy driver for a screen of
// several monitors.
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
    // No reset when the last client leaves: a server that resets refuses
    // whoever connects meanwhile, and the window polls, each a client of its
    // own, are often that last client.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3",   "-screen", "0",       "1024x768x24",
                                     "-wr",  "-nolisten",  "tcp", "-noreset"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (StartServer(argv, folder / "xvfb.log")) return true;
    // Its words, as the run's folder goes with the test.
    std::ifstream in(folder / "xvfb.log");
    why = "Xvfb could not start a display (" + NoNumber + "); it said: " + std::string(std::istreambuf_iterator<char>(in), {});
    return false;
  }

  // Xorg with its dummy driver in place of Xvfb: one X screen shown on the
  // monitors given, as a player with two monitors has it (the video library
  // sees a display for each). The driver's outputs DUMMY0, DUMMY1, ... each
  // get a mode of their monitor's size and its place through xrandr, and the
  // screen becomes the area round them. False, with the reason in Why, where
  // Xorg, its dummy driver or xrandr is missing, or the server does not
  // start or take the monitors (Xorg starts so as root, or where its wrapper
  // lets anyone start it).
  bool StartMonitors(const fs::path& folder, std::string& why, const std::vector<MonitorPlace>& monitors) {
    for (const char* tool : {"Xorg", "xrandr", "xdotool", "xwd", "convert"})
      if (!Installed(tool)) {
        why = std::string(tool) + " is not installed (Debian: xserver-xorg-core, x11-xserver-utils, xdotool, "
                                  "x11-apps, imagemagick)";
        return false;
      }
    if (!fs::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so")) {
      why = "Xorg's dummy driver is not installed (Debian: xserver-xorg-video-dummy)";
      return false;
    }
    // Only this file: no input devices (the test's keys come through
    // XTEST, which needs none), and no configuration of the system's.
    const fs::path config = folder / "xorg.conf", none = folder / "xorg.conf.d";
    fs::create_directories(none);
    std::ofstream(config) << "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\nEndSection\n"
                             "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 131072\n"
                             "EndSection\n"
                             "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n"
                             "  VertRefresh 5.0-200.0\nEndSection\n"
                             "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  Monitor \"monitor\"\n"
                             "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n    Virtual 4096 4096\n"
                             "  EndSubSection\nEndSection\n";
    const fs::path log = folder / "xorg.log";
    // No virtual terminal of the machine's is taken or switched.
    if (!StartServer({"Xorg", "-config", config.string(), "-configdir", none.string(), "-logfile", log.string(),
                      "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-wr", "-novtswitch", "-sharevts",
                      "-keeptty"},
                     folder / "xorg.out")) {
      std::ifstream in(folder / "xorg.out");
      why = "Xorg with its dummy driver could not start a display (see " + log.string() +
            "); it said: " + std::string(std::istreambuf_iterator<char>(in), {});
      return false;
    }
    // A mode of each size (the driver takes any within the ranges above),
    // every output given its own, then the screen cut to the area round them.
    std::string outputs;
    int width = 0, height = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
      const MonitorPlace& m = monitors[i];
      const std::string mode = "gelto" + std::to_string(m.W) + "x" + std::to_string(m.H);
      const std::string w = std::to_string(m.W), h = std::to_string(m.H);
      const int clock = (m.W + 160) * (m.H + 40) * 60 / 1000000 + 1;
      X("xrandr --newmode " + mode + " " + std::to_string(clock) + " " + w + " " + std::to_string(m.W + 48) + " " +
        std::to_string(m.W + 80) + " " + std::to_string(m.W + 160) + " " + h + " " + std::to_string(m.H + 3) + " " +
        std::to_string(m.H + 6) + " " + std::to_string(m.H + 40));
      const std::string output = "DUMMY" + std::to_string(i);
      X("xrandr --addmode " + output + " " + mode);
      outputs +=
          " --output " + output + " --mode " + mode + " --pos " + std::to_string(m.X) + "x" + std::to_string(m.Y);
      width = std::max(width, m.X + m.W);
      height = std::max(height, m.Y + m.H);
    }
    X("xrandr" + outputs);
    X("xrandr --fb " + std::to_string(width) + "x" + std::to_string(height));
    // Each monitor where it was put, on a screen of their size.
    const std::string listed = X("xrandr");
    std::string missing;
    if (listed.find("current " + std::to_string(width) + " x " + std::to_string(height) + ",") == std::string::npos)
      missing += " the screen of " + std::to_string(width) + " x " + std::to_string(height);
    for (size_t i = 0; i < monitors.size(); ++i) {
      const MonitorPlace& m = monitors[i];
      const std::string place = std::to_string(m.W) + "x" + std::to_string(m.H) + "+" + std::to_string(m.X) + "+" +
                                std::to_string(m.Y);
      if (listed.find("DUMMY" + std::to_string(i) + " connected " + place) == std::string::npos &&
          listed.find("DUMMY" + std::to_string(i) + " connected primary " + place) == std::string::npos)
        missing += " DUMMY" + std::to_string(i) + " at " + place;
    }
    if (!missing.empty()) {
      why = "Xorg's dummy driver did not take the monitors (" + missing + " ); xrandr says: " + listed;
      StopGroup(Pid);
      Pid = -1;
      return false;
    }
    return true;
  }
  ~VirtualDisplay() {
    StopGroup(ManagerPid);
    StopGroup(Pid);
  }

  // Starts a window manager (its command line) on this display, with the
  // runtime folder Folder, a home of its own there and its output into Log,
  // and waits up to ten
  // seconds until it has taken the screen: until it names itself on the
  // root window as the desktop conventions have it, or, for a manager that
  // keeps none (Conventions false), until it has made windows of its own.
  // Wait false returns at once. False, with the reason in Why, when it did
  // not take the screen.
  bool StartWindowManager(const std::vector<std::string>& argv, const fs::path& folder, const fs::path& log,
                          std::string& why, bool conventions = true, bool wait = true) {
    // GTK's accessibility bus is nothing the tests need.
    std::map<std::string, std::string> env = OwnHome(folder / "manager_home");
    env.insert({{"DISPLAY", Display}, {"XDG_RUNTIME_DIR", folder.string()}, {"NO_AT_BRIDGE", "1"}});
    ManagerPid = SpawnGroup(argv, env, log.string());
    if (!wait) return ManagerPid > 0;
    for (int i = 0; i < 200; ++i) {
      if (conventions ? X("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos
                      : X("xwininfo -root -children").find(" 0 children") == std::string::npos)
        return true;
      if (WaitExit(ManagerPid, 0) != -1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(log);
    why = argv[0] + " did not take the screen; its output: " + std::string(std::istreambuf_iterator<char>(in), {});
    return false;
  }
  // Ends the window manager as a restart does (it gives its windows back to
  // the screen as it goes), or with Crash as a crash would: at once, with
  // all it started.
  void StopWindowManager(bool crash = false) {
    StopGroup(ManagerPid, crash ? SIGKILL : SIGTERM);
    ManagerPid = -1;
  }

  // The window directly under the root that holds a window: the frame its
  // manager put it into, or the window itself where it stands in none.
  std::string TopLevel(const std::string& id) const {
    std::string at = id;
    for (int depth = 0; depth < 16; ++depth) {
      const std::string tree = X("xwininfo -tree -id " + at);
      auto value = [&](const std::string& key) {
        const size_t p = tree.find(key);
        return p == std::string::npos ? std::string() : tree.substr(p + key.size(), tree.find(' ', p + key.size()) - p - key.size());
      };
      const std::string root = value("Root window id: "), parent = value("Parent window id: ");
      if (parent.empty() || parent == root) break;
      at = parent;
    }
    return at;
  }

  // Where a window's top-left stands on the screen, its border included.
  bool Corner(const std::string& id, int& x, int& y) const {
    const std::string info = X("xwininfo -id " + id);
    auto value = [&](const std::string& key, int& v) {
      const size_t at = info.find(key);
      if (at == std::string::npos) return false;
      v = std::atoi(info.c_str() + at + key.size());
      return true;
    };
    return value("Absolute upper-left X:", x) && value("Absolute upper-left Y:", y);
  }

  // Where a window's client area stands on the screen: inside its border,
  // which a manager may give the window itself in place of a frame (bspwm,
  // xmonad).
  bool ClientCorner(const std::string& id, int& x, int& y) const {
    const std::string info = X("xwininfo -id " + id);
    const size_t at = info.find("Border width:");
    if (at == std::string::npos || !Corner(id, x, y)) return false;
    const int border = std::atoi(info.c_str() + at + 13);
    x += border;
    y += border;
    return true;
  }

  // The outer top-left of a window: that of the frame its manager put it
  // into (the window directly under the root), or, for a window in none,
  // that of the window compiz lays round it for its frame's edges (it
  // names it on the window), else its own. (xdotool counts a frame twice;
  // a manager's report of the frame may be missing, or stale after it
  // died.)
  bool OuterPlace(const std::string& id, int& x, int& y) const {
    const std::string top = TopLevel(id);
    if (top == id) {
      const std::string named = X("xprop -id " + id + " _NET_FRAME_WINDOW");
      const size_t at = named.find("window id # ");
      if (at != std::string::npos) {
        const std::string frame = named.substr(at + 12, named.find_first_of(" \n", at + 12) - at - 12);
        if (TopLevel(frame) == frame && Corner(frame, x, y)) return true;
      }
    }
    return Corner(top, x, y);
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

  // Waits up to ten seconds until the window has the keyboard (with no
  // manager the game gives it to its window once it sees it shown): a key
  // goes where the focus is.
  bool WaitForFocus(const Geometry& g) const {
    for (int i = 0; i < 200; ++i) {
      if (X("xdotool getwindowfocus") == g.Id + "\n") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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
  // is up and stands where it stays: a point inside it. It is found on the
  // screen, as the box belongs to no window the search tools report. The
  // game moves its box over its window once it shows, so a box is taken
  // only where two looks a moment apart find it: a key sent to where it
  // first stood would miss it.
  bool FindMessageBox(const fs::path& folder, int& x, int& y) const {
    int firstX = 0, firstY = 0;
    if (!FindBoxOnScreen(folder, firstX, firstY)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!FindBoxOnScreen(folder, x, y)) return false;
    return x == firstX && y == firstY;
  }
  bool FindBoxOnScreen(const fs::path& folder, int& x, int& y) const {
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

 private:
  // Starts the server Argv (which gives it "-displayfd 3") with its output
  // into Out, and takes the display number it tells; false when it tells
  // none within thirty seconds (it is stopped then).
  bool StartServer(const std::vector<std::string>& argv, const fs::path& out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    Pid = SpawnGroup(argv, OwnHome(out.parent_path() / "server_home"), out.string(), fds[1]);
    close(fds[1]);
    const std::string number = DisplayNumberFrom(fds[0], 30);
    close(fds[0]);
    if (number.empty()) {
      const int status = WaitExit(Pid, 0);
      NoNumber = status == -1 ? "it told no display number within 30 seconds"
                              : "it ended with status " + std::to_string(status) + " telling no display number";
      StopGroup(Pid);
      Pid = -1;
      return false;
    }
    Display = ":" + number;
    return true;
  }
  std::string NoNumber;  // how the last server that did not start failed
};

}  // namespace xvfb
