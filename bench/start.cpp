// The start as a player meets it: from the exec of the real program to its
// window shown (the server's MapNotify), under an Xvfb of the benchmark's
// own with a session bus of its own. The reference, started alternately with
// the game in the same loop, is a program of the video library alone that
// makes its window hidden, the same renderer, presents once and shows the
// window (bench/bare/BareWindow.cpp); the goal is within 1.2 times it, near
// at hand and over a display far away: the second run starts both through a
// relay that holds every message 10 ms each way (slow::Relay), and counts
// each program's connections, turns and waits on the server up to its
// window shown.
// Both get a home, a runtime folder and a cache folder of the run's own and
// SDL's dummy sound device (no sound server to wait on); the game runs from
// a copy of its folder. The counters give the medians in ms (game_ms,
// bare_ms) and the median of the ratios of the two starts of each iteration
// (x_bare): a start next to the other sees the machine as it is, however
// busy the rest of the run finds it; over the relay also the medians of the
// turns (game_turns, bare_turns: the server's answers after the program had
// spoken), of the waits among them (game_waits, bare_waits: the answers that
// held a reply) and of the connections.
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

#include "tests/support/SlowRelay.h"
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

// What one start took: the time from its exec to its window shown in ms (-1
// when no window came within a minute), and over a relay the turns, the
// waits and the connections the relay counted meanwhile.
struct Start {
  double Ms = -1;
  int Turns = 0, Waits = 0, Connections = 0;
};

// Starts the program, times its start and then asks it to close and waits
// for its end.
Start StartToShown(const std::string& program, const std::map<std::string, std::string>& env, const fs::path& log,
                   MapWatch& watch, const slow::Relay* relay) {
  watch.Drain();
  const int turns = relay ? relay->Turns() : 0, waits = relay ? relay->Waits() : 0,
            connections = relay ? relay->Connections() : 0;
  const auto start = Clock::now();
  const pid_t pid = xvfb::Spawn({program}, env, log.string(), -1, [] { unsetenv("WAYLAND_DISPLAY"); });
  Clock::time_point shown;
  const bool mapped = watch.WaitMap(60, shown);
  Start s;
  if (relay) {
    s.Turns = relay->Turns() - turns;
    s.Waits = relay->Waits() - waits;
    s.Connections = relay->Connections() - connections;
  }
  kill(pid, SIGTERM);
  if (xvfb::WaitExit(pid, 30) < 0) xvfb::Kill(pid);
  if (mapped) s.Ms = std::chrono::duration<double, std::milli>(shown - start).count();
  return s;
}

// Both starts, side by side, on the benchmark's own Xvfb; through a relay
// that holds each message delayMs each way when that is not 0.
void StartsSideBySide(benchmark::State& state, int delayMs) {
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
  // The relay's display: the programs connect to it, the watch to the
  // server itself, so that a window shown is heard as the server has it.
  slow::FarDisplay far;
  const bool relayed = delayMs > 0;
  if (relayed && !far.Start(display.Display, std::chrono::milliseconds(delayMs))) {
    state.SkipWithError("no display number was free for the relay, or its socket could not be made");
    xvfb::StopGroup(daemon);
    fs::remove_all(folder);
    return;
  }
  if (ec || !fs::exists(bus) || !watch.Open()) {
    state.SkipWithError("the game's copy, the session bus or the watch of the display did not come");
    xvfb::StopGroup(daemon);
    fs::remove_all(folder);
    return;
  }
  const fs::path home = folder / "home";
  const std::map<std::string, std::string> env = {{"DISPLAY", relayed ? far.Name() : display.Display},
                                                  {"HOME", home.string()},
                                                  {"XDG_RUNTIME_DIR", (folder / "run").string()},
                                                  {"XDG_CACHE_HOME", (home / ".cache").string()},
                                                  {"XDG_CONFIG_HOME", (home / ".config").string()},
                                                  {"XDG_DATA_HOME", (home / ".local/share").string()},
                                                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.string()},
                                                  {"SDL_AUDIODRIVER", "dummy"}};
  const std::string gelto = (game / "Gelto").string();
  const slow::Relay* through = relayed ? &far.Through : nullptr;
  // One start of each, untimed: the shader cache and the saved settings are
  // then as a player's second start finds them.
  StartToShown(gelto, env, folder / "game.log", watch, through);
  StartToShown(GELTO_BARE_WINDOW, env, folder / "bare.log", watch, through);
  std::vector<Start> games, bares;
  bool failed = false;
  for (auto _ : state) {
    // Alternately first, so neither always follows the other.
    Start g, b;
    if (games.size() % 2 == 0) {
      g = StartToShown(gelto, env, folder / "game.log", watch, through);
      b = StartToShown(GELTO_BARE_WINDOW, env, folder / "bare.log", watch, through);
    } else {
      b = StartToShown(GELTO_BARE_WINDOW, env, folder / "bare.log", watch, through);
      g = StartToShown(gelto, env, folder / "game.log", watch, through);
    }
    if (g.Ms < 0 || b.Ms < 0) {
      failed = true;
      break;
    }
    games.push_back(g);
    bares.push_back(b);
    state.SetIterationTime(g.Ms / 1000);
  }
  xvfb::StopGroup(daemon);
  fs::remove_all(folder);
  if (failed) {
    state.SkipWithError("a window did not show within a minute");
    return;
  }
  auto median = [](const std::vector<Start>& starts, auto of) {
    std::vector<double> v;
    for (const Start& s : starts) v.push_back(of(s));
    return Median(v);
  };
  std::vector<double> ratios;
  for (size_t i = 0; i < games.size(); ++i) ratios.push_back(games[i].Ms / bares[i].Ms);
  state.counters["game_ms"] = median(games, [](const Start& s) { return s.Ms; });
  state.counters["bare_ms"] = median(bares, [](const Start& s) { return s.Ms; });
  state.counters["x_bare"] = Median(ratios);
  if (relayed) {
    state.counters["game_turns"] = median(games, [](const Start& s) { return s.Turns; });
    state.counters["bare_turns"] = median(bares, [](const Start& s) { return s.Turns; });
    state.counters["game_waits"] = median(games, [](const Start& s) { return s.Waits; });
    state.counters["bare_waits"] = median(bares, [](const Start& s) { return s.Waits; });
    state.counters["game_connections"] = median(games, [](const Start& s) { return s.Connections; });
    state.counters["bare_connections"] = median(bares, [](const Start& s) { return s.Connections; });
  }
}

void BM_StartToWindowShown(benchmark::State& state) { StartsSideBySide(state, 0); }
BENCHMARK(BM_StartToWindowShown)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);

// Over a display 10 ms away each way, a start of some seconds: fewer of them.
void BM_StartToWindowShownOverRelay(benchmark::State& state) {
  StartsSideBySide(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_StartToWindowShownOverRelay)
    ->ArgName("ms_each_way")
    ->Arg(10)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
