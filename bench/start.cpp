// The start as a player meets it: from the exec of the real program to its
// window shown (the server's MapNotify), under an Xvfb of the benchmark's
// own with a session bus of its own. The reference, started alternately with
// the game in the same loop, is a program of the video library alone that
// makes its window hidden, the same renderer, presents once and shows the
// window (bench/bare/BareWindow.cpp); the goal is within 1.2 times it.
// Both get a home, a runtime folder and a cache folder of the run's own and
// SDL's dummy sound device (no sound server to wait on); the game runs from
// a copy of its folder. The counters give the medians in ms (game_ms,
// bare_ms) and the median of the ratios of the two starts of each iteration
// (x_bare): a start next to the other sees the machine as it is, however
// busy the rest of the run finds it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Xvfb.h"

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xlib.h>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A client of the display that hears every top-level window mapped.
class MapWatch {
 public:
  explicit MapWatch(const std::string& display) : FDpy(XOpenDisplay(display.c_str())) {
    if (!FDpy) return;
    XSelectInput(FDpy, DefaultRootWindow(FDpy), SubstructureNotifyMask);
    XSync(FDpy, False);
  }
  ~MapWatch() {
    if (FDpy) XCloseDisplay(FDpy);
  }
  bool Open() const { return FDpy != nullptr; }
  // What came so far is passed over.
  void Drain() {
    XSync(FDpy, False);
    while (XPending(FDpy)) {
      XEvent e;
      XNextEvent(FDpy, &e);
    }
  }
  // The moment the next window was mapped; false when none was within Seconds.
  bool WaitMap(int seconds, Clock::time_point& at) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      while (XPending(FDpy)) {
        XEvent e;
        XNextEvent(FDpy, &e);
        if (e.type == MapNotify) {
          at = Clock::now();
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(FDpy), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
  }

 private:
  ::Display* FDpy = nullptr;
};

// Starts the program, and gives the time from its exec to its window shown
// in ms (-1 when no window came within 30 s); then asks it to close and
// waits for its end.
double StartToShown(const std::string& program, const std::map<std::string, std::string>& env,
                    const fs::path& log, MapWatch& watch) {
  watch.Drain();
  const auto start = Clock::now();
  const pid_t pid = xvfb::Spawn({program}, env, log.string(), -1, [] { unsetenv("WAYLAND_DISPLAY"); });
  Clock::time_point shown;
  const bool mapped = watch.WaitMap(30, shown);
  kill(pid, SIGTERM);
  if (xvfb::WaitExit(pid, 10) < 0) xvfb::Kill(pid);
  return mapped ? std::chrono::duration<double, std::milli>(shown - start).count() : -1;
}

void BM_StartToWindowShown(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("gelto_bench_start_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "home");
  fs::create_directories(folder / "run");
  fs::permissions(folder / "run", fs::perms::owner_all);
  std::string why;
  xvfb::VirtualDisplay display;
  if (!display.Start(folder, why)) {
    state.SkipWithError(why.c_str());
    fs::remove_all(folder);
    return;
  }
  if (!xvfb::Installed("dbus-daemon")) {
    state.SkipWithError("dbus-daemon is not installed (Debian: dbus-bin)");
    fs::remove_all(folder);
    return;
  }
  const fs::path bus = folder / "bus";
  const pid_t daemon = xvfb::SpawnGroup({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus.string()},
                                        {}, (folder / "dbus.log").string());
  for (int i = 0; i < 100 && !fs::exists(bus); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const fs::path game = folder / "game";
  std::error_code ec;
  fs::copy(GELTO_BIN_DIR, game, fs::copy_options::recursive, ec);
  MapWatch watch(display.Display);
  if (ec || !fs::exists(bus) || !watch.Open()) {
    state.SkipWithError("the game's copy, the session bus or the watch of the display did not come");
    xvfb::StopGroup(daemon);
    fs::remove_all(folder);
    return;
  }
  const fs::path home = folder / "home";
  const std::map<std::string, std::string> env = {{"DISPLAY", display.Display},
                                                  {"HOME", home.string()},
                                                  {"XDG_RUNTIME_DIR", (folder / "run").string()},
                                                  {"XDG_CACHE_HOME", (home / ".cache").string()},
                                                  {"XDG_CONFIG_HOME", (home / ".config").string()},
                                                  {"XDG_DATA_HOME", (home / ".local/share").string()},
                                                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.string()},
                                                  {"SDL_AUDIODRIVER", "dummy"}};
  const std::string gelto = (game / "Gelto").string();
  // One start of each, untimed: the shader cache and the saved settings are
  // then as a player's second start finds them.
  StartToShown(gelto, env, folder / "game.log", watch);
  StartToShown(GELTO_BARE_WINDOW, env, folder / "bare.log", watch);
  std::vector<double> games, bares;
  bool failed = false;
  for (auto _ : state) {
    // Alternately first, so neither always follows the other.
    double g = 0, b = 0;
    if (games.size() % 2 == 0) {
      g = StartToShown(gelto, env, folder / "game.log", watch);
      b = StartToShown(GELTO_BARE_WINDOW, env, folder / "bare.log", watch);
    } else {
      b = StartToShown(GELTO_BARE_WINDOW, env, folder / "bare.log", watch);
      g = StartToShown(gelto, env, folder / "game.log", watch);
    }
    if (g < 0 || b < 0) {
      failed = true;
      break;
    }
    games.push_back(g);
    bares.push_back(b);
    state.SetIterationTime(g / 1000);
  }
  xvfb::StopGroup(daemon);
  fs::remove_all(folder);
  if (failed) {
    state.SkipWithError("a window did not show within 30 s");
    return;
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < games.size(); ++i) ratios.push_back(games[i] / bares[i]);
  state.counters["game_ms"] = Median(games);
  state.counters["bare_ms"] = Median(bares);
  state.counters["x_bare"] = Median(ratios);
}
BENCHMARK(BM_StartToWindowShown)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
