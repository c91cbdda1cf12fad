// A display that takes the connection and never answers as a display does
// (a stopped X server, a wedged forwarding, a compositor that hangs), or
// answers the probe and then no one: the real program's start waits for it
// no longer than its bound after its last answer, then ends with the one
// fatal line naming the display, and 1; a signal meanwhile ends it within
// 2 s. So does a signal while a display that stopped answering holds the
// game in play, with what needs no display saved. A display far away, slow
// but answering, is waited for.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/FormConfig.h"
#include "support/MuteDisplay.h"
#include "support/Processes.h"
#include "support/ProgramRun.h"
#include "support/Sanitizers.h"
#include "support/SlowRelay.h"

namespace {
using namespace program;
using Clock = std::chrono::steady_clock;
using namespace processes;

// What the start says of a display that stopped answering as the video
// library started there.
const std::string kSilent =
    ": it does not answer the video library (no answer came for 5 seconds as the library started there)\n";

// What a close held by a display that does not answer says: the saves,
// written all the same.
std::string HeldClose(const char* signal) {
  return std::string(signal) +
         " asked the game to close, and the close waited on a display that does not answer: the game ends, and "
         "everything was saved.\n";
}
}  // namespace

TEST(Program, ADisplayThatTakesTheConnectionAndNeverAnswersEndsTheStartInItsTime) {
  RunFolder run;
  mute::FreeXDisplay x;
  if (x.Number < 0) GTEST_SKIP() << "no free X display number to put a socket at";
  const fs::path compositor = run.Path / "wayland-mute";
  const std::string program = ProgramCopy(run.Path);
  struct Case {
    const char* name;
    bool isX;  // else a compositor's socket, DISPLAY unset
    mute::Answer answer;
    int signal;  // sent a second into the start; 0: none
  } cases[] = {
      {"an X socket that says nothing", true, mute::Answer::Nothing, 0},
      {"an X socket that says garbage", true, mute::Answer::Garbage, 0},
      {"half an X setup reply", true, mute::Answer::HalfASetup, 0},
      {"a compositor's socket that says nothing", false, mute::Answer::Nothing, 0},
      {"SIGTERM while an X socket says nothing", true, mute::Answer::Nothing, SIGTERM},
      {"SIGTERM while a compositor's socket says nothing", false, mute::Answer::Nothing, SIGTERM},
      {"SIGINT while a compositor's socket says nothing", false, mute::Answer::Nothing, SIGINT},
      {"SIGHUP while a compositor's socket says nothing", false, mute::Answer::Nothing, SIGHUP},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mute::Server server;
    ASSERT_TRUE(server.Start(c.isX ? x.SocketPath() : compositor, c.answer));
    const std::string log = (run.Path / ("game" + std::to_string(++n) + ".log")).string();
    const pid_t pid = Spawn({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
                             c.isX ? "DISPLAY=" + x.Name() : "WAYLAND_DISPLAY=" + compositor.string(), program},
                            ProgramEnv(run.Path), log);
    if (c.signal) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      EXPECT_FALSE(Ended(pid)) << "the start waits on the display a while";
      kill(pid, c.signal);
      const auto sent = std::chrono::steady_clock::now();
      const int rc = WaitExit(pid, 10);
      const auto took = std::chrono::steady_clock::now() - sent;
      if (rc == -1) Stop(pid);
      EXPECT_NE(rc, -1) << "the signal changed nothing";
      EXPECT_LT(took, std::chrono::seconds(2)) << "the signal ends the game at once";
      continue;
    }
    const int rc = WaitExit(pid, 30);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 1) << "-1: the start waited on";
    const std::string title = c.isX ? "the X display \"" + x.Name() + "\""
                                    : "the Wayland display \"" + compositor.string() + "\"";
    EXPECT_EQ(Contents(log),
              "Fatal error: no display: " + title + ": it does not answer (no whole answer came within 5 seconds)\n");
  }
}

// A display that answers the game's probe and then not the video library's
// own connection: an X server that takes one client only (its answer comes
// from a real one, for the probe's connection alone), with a session bus
// named and with none (the video library's bus then asks the display too,
// in a process of its own), and a compositor that answers one round trip
// and then nothing. The start ends in its time with the line naming the
// display, and 1, leaving none of the processes it started; a SIGTERM 3 s
// in ends it within 2 s, with 0 and nothing said: nothing had changed, and
// nothing was to be saved. (The start waited for ever; SIGTERM changed
// nothing, or, in the bus's start, ended the game by its own action and left
// the bus's process asking the display; then it ended with 1, saying the
// close did not come through and nothing was saved.)
TEST(Program, ADisplayThatAnswersTheProbeAndThenNoOneEndsTheStartInItsTime) {
  RunFolder run;
  const fs::path game = run.Path / "game";
  ASSERT_FALSE(CopyProgram(game));
  const fs::path home = run.Path / "home";
  fs::create_directories(home);
  mute::FreeXDisplay x;
  if (x.Number < 0) GTEST_SKIP() << "no free X display number to put a socket at";
  VirtualDisplay real;
  std::string why;
  if (!real.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display to answer the probe: " << why;
  const fs::path realSocket = "/tmp/.X11-unix/X" + real.Display.substr(1);
  const fs::path compositor = run.Path / "wayland-once";
  struct Case {
    const char* name;
    bool isX;
    bool bus;    // a session bus named (one that is not there)
    int signal;  // sent 3 s into the start; 0: none
  } cases[] = {
      {"an X server that takes one client, a bus named", true, true, 0},
      {"an X server that takes one client, no bus named", true, false, 0},
      {"a compositor that answers one round trip", false, false, 0},
      {"SIGTERM while an X server that takes one client holds the start, a bus named", true, true, SIGTERM},
      {"SIGTERM while an X server that takes one client holds the start, no bus named", true, false, SIGTERM},
      {"SIGTERM while a compositor that answered one round trip holds the start", false, false, SIGTERM},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mute::Server server;
    ASSERT_TRUE(c.isX ? server.Start(x.SocketPath(), mute::Answer::FirstRelayed, realSocket)
                      : server.Start(compositor, mute::Answer::OneRoundTrip));
    const std::string log = (run.Path / ("game" + std::to_string(++n) + ".log")).string();
    auto env = ProgramEnv(run.Path);
    env["HOME"] = home.string();
    std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
                                     "-u", "DBUS_SESSION_BUS_ADDRESS",
                                     c.isX ? "DISPLAY=" + x.Name() : "WAYLAND_DISPLAY=" + compositor.string()};
    if (c.bus) argv.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (run.Path / "no-bus").string());
    argv.push_back((game / "Gelto").string());
    const pid_t pid = Spawn(argv, env, log);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_FALSE(Ended(pid)) << "the start waits a while: " << Contents(log);
    const std::vector<pid_t> started = Descendants(pid);
    int rc = -1;
    if (c.signal) {
      kill(pid, c.signal);
      const auto sent = Clock::now();
      rc = WaitExit(pid, 10);
      EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2)) << "the signal ends the game within 2 s";
    } else {
      rc = WaitExit(pid, 20);
    }
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, c.signal ? 0 : 1) << "-1: the start waited on";
    const std::string title = c.isX ? "the X display \"" + x.Name() + "\""
                                    : "the Wayland display \"" + compositor.string() + "\"";
    EXPECT_EQ(Contents(log), c.signal ? "" : "Fatal error: no display: " + title + kSilent);
    EXPECT_FALSE(fs::exists(game / "Data" / "Gelto.ini")) << "nothing was to be saved";
    // The bus's own start may ask the display and wait for ever: it goes
    // with the game.
    for (const pid_t p : started) {
      const bool gone = GoneWithin(p, std::chrono::seconds(2));
      EXPECT_TRUE(gone) << Command(p) << " (" << p << "), which the game's start started, is left";
      if (!gone) kill(p, SIGKILL);
    }
  }
}

// Where no thread can be made (the address space cut short below what a
// thread's stack takes), the probe asks an X display on the main thread: a
// display that takes the connection and never answers still ends the start
// in the probe's time with its line, and 1. One that answers the probe and
// then not the video library (an X server that takes one client, a
// compositor that answers one round trip) cannot be watched meanwhile: the
// start is given the same time in all, and its line says so. (It waited for
// ever.)
TEST(Program, WhereNoThreadCanBeMadeADisplayThatNeverAnswersEndsTheStartInItsTime) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs more address space than the limit leaves";
  RunFolder run;
  const fs::path game = run.Path / "game";
  ASSERT_FALSE(CopyProgram(game));
  mute::FreeXDisplay x;
  if (x.Number < 0) GTEST_SKIP() << "no free X display number to put a socket at";
  VirtualDisplay real;
  std::string why;
  if (!real.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display to answer the probe: " << why;
  const fs::path realSocket = "/tmp/.X11-unix/X" + real.Display.substr(1);
  // In XDG_RUNTIME_DIR, the run's folder: named by its name alone.
  const fs::path compositor = run.Path / "wayland-once";
  const std::string unasked =
      ": the video library's start there did not end within 5 seconds (with no thread to be had, the game could "
      "not ask whether the display still answers)\n";
  struct Case {
    const char* name;
    bool isX;
    mute::Answer answer;
    std::string line;  // after the display's title
  } cases[] = {
      {"an X socket that says nothing", true, mute::Answer::Nothing,
       ": it does not answer (no whole answer came within 5 seconds)\n"},
      {"an X server that takes one client", true, mute::Answer::FirstRelayed, unasked},
      {"a compositor that answers one round trip", false, mute::Answer::OneRoundTrip, unasked},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mute::Server server;
    ASSERT_TRUE(c.isX ? server.Start(x.SocketPath(), c.answer, realSocket) : server.Start(compositor, c.answer));
    const std::string log = (run.Path / ("game" + std::to_string(++n) + ".log")).string();
    const pid_t pid = Spawn({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
                             c.isX ? "DISPLAY=" + x.Name() : "WAYLAND_DISPLAY=wayland-once",
                             (game / "Gelto").string()},
                            ProgramEnv(run.Path), log, -1, [] {
                              // ulimit -v 2500000, ulimit -s 3000000
                              const rlimit space{2'500'000ull * 1024, 2'500'000ull * 1024};
                              const rlimit stack{3'000'000ull * 1024, 3'000'000ull * 1024};
                              setrlimit(RLIMIT_AS, &space);
                              setrlimit(RLIMIT_STACK, &stack);
                            });
    const int rc = WaitExit(pid, 20);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 1) << "-1: the start waited on";
    const std::string title = c.isX ? "the X display \"" + x.Name() + "\"" : "the Wayland display \"wayland-once\"";
    EXPECT_EQ(Contents(log), "Fatal error: no display: " + title + c.line);
  }
}

// A display far away (every message held 40 ms each way on its way to a
// real X server, an X connection forwarded across a country): its start
// takes many times the time a silent display is given, and is waited for
// while the display answers, up to the window shown. Stopped as the video
// library starts there, it is silent: the start ends in its time after the
// last answer with the line that says so, and 1. (The start was given
// 5 seconds in all, and ended with the line that the display does not
// answer.) The test waits while the relay sees the program and the server
// take turns.
TEST(Program, ADisplayFarAwayIsWaitedForWhileItAnswersUnderXvfb) {
  RunFolder run;
  const fs::path game = run.Path / "game";
  ASSERT_FALSE(CopyProgram(game));
  struct Case {
    const char* name;
    int stopAfter;  // the server is stopped once the relay counted so many turns; 0: never
  } cases[] = {{"a display that answers", 0}, {"a display stopped as the video library starts", 40}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDisplay real;
    std::string why;
    if (!real.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
    mute::FreeXDisplay x;
    if (x.Number < 0) GTEST_SKIP() << "no free X display number to put a relay at";
    slow::Relay relay;
    ASSERT_TRUE(relay.Start(x.SocketPath(), "/tmp/.X11-unix/X" + real.Display.substr(1), std::chrono::milliseconds(40)));
    const std::string log = (run.Path / ("game" + std::to_string(++n) + ".log")).string();
    const pid_t pid = Spawn({"env", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + x.Name(),
                             (game / "Gelto").string()},
                            ProgramEnv(run.Path), log);
    // Until the window shows or the program ends, while the turns go on (the
    // program's own most is 120 s).
    Geometry g;
    bool shown = false, stopped = false;
    Clock::time_point stoppedAt{};
    int turns = -1;
    auto turned = Clock::now();
    const auto started = Clock::now();
    // (A stopped server is looked at no more: the look would wait on it.)
    while (!Ended(pid) && !(shown = !stopped && real.FindWindow(pid, g))) {
      if (relay.Turns() != turns) {
        turns = relay.Turns();
        turned = Clock::now();
      }
      if (c.stopAfter && !stopped && turns >= c.stopAfter) {
        kill(-real.Pid, SIGSTOP);
        stopped = true;
        stoppedAt = Clock::now();
      }
      const bool silent = !stopped && Clock::now() - turned > std::chrono::seconds(20);
      if (silent || Clock::now() - started > std::chrono::seconds(150)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (stopped) kill(-real.Pid, SIGCONT);
    const int rc = shown ? -1 : WaitExit(pid, stopped ? 20 : 0);
    const std::string said = Contents(log);
    Stop(pid);
    if (!c.stopAfter) {
      EXPECT_TRUE(shown) << "the window did not show (status " << rc << ", " << relay.Turns() << " turns): " << said;
      EXPECT_EQ(said.find("Fatal error"), std::string::npos) << said;
      continue;
    }
    ASSERT_TRUE(stopped) << "the start ended before the server was stopped: " << said;
    EXPECT_FALSE(shown);
    EXPECT_EQ(rc, 1) << "-1: the start waited on";
    EXPECT_LT(Clock::now() - stoppedAt, std::chrono::seconds(20)) << "given far more than its time";
    EXPECT_EQ(said, "Fatal error: no display: the X display \"" + x.Name() + "\"" + kSilent);
  }
}

// A compositor whose queue of connections not yet taken is full refuses a
// connection at once: it is there and does not answer, which the start waits
// for in the probe's time, then says so. (It was taken for a refusal of the
// moment, "no compositor answers at ... (Resource temporarily unavailable)".)
TEST(Program, ACompositorWhoseQueueOfConnectionsIsFullDoesNotAnswer) {
  RunFolder run;
  const fs::path game = run.Path / "game";
  ASSERT_FALSE(CopyProgram(game));
  mute::FullQueue full;
  const fs::path compositor = run.Path / "wayland-full";
  ASSERT_TRUE(full.Start(compositor)) << "no queue that fills";
  const std::string log = (run.Path / "game.log").string();
  const auto started = Clock::now();
  const pid_t pid = Spawn({"env", "-u", "DISPLAY", "-u", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY=" + compositor.string(),
                           (game / "Gelto").string()},
                          ProgramEnv(run.Path), log);
  const int rc = WaitExit(pid, 30);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(Contents(log), "Fatal error: no display: the Wayland display \"" + compositor.string() +
                               "\": it does not answer (no whole answer came within 5 seconds)\n");
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(5)) << "it is given the probe's time";
}

// The X server stops answering while the game runs, after F2 has made the
// window smaller (stopped, on the title, which presents every frame as play
// does: the next present waits on the server's reply): with no signal the
// game waits, as every X client does; SIGTERM, SIGINT, SIGHUP, or two
// SIGTERMs 0.1 s apart, end it within 2 s with the line that the close was
// held by the display, and 0: what needs no display was written all the
// same, the settings and the window's place and size as the game last knew
// them, and the scores stay as they were written at the start. (Each ended
// with 1, the line that the close did not come through, and nothing saved:
// Form.ini kept the place before F2, and the settings were lost.)
TEST(Program, ADisplayThatStopsAnsweringWhileTheGameRunsHoldsNoSignalPastItsTimeNorItsSavesUnderXvfb) {
  RunFolder run;
  struct Case {
    const char* name;
    std::vector<int> signals;
  } cases[] = {
      {"SIGTERM", {SIGTERM}}, {"SIGINT", {SIGINT}}, {"SIGHUP", {SIGHUP}}, {"two SIGTERMs", {SIGTERM, SIGTERM}}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDisplay display;
    std::string why;
    if (!display.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
    const fs::path game = run.Path / (std::string("game ") + c.name);
    ASSERT_FALSE(CopyProgram(game));
    // A place saved before, which the close is to replace.
    std::ofstream(game / "Data" / "Form.ini")
        << "[ID]\r\nName=Gelto\r\n[Form]\r\nLeft=100\r\nTop=80\r\nClientWidth=624\r\nClientHeight=480\r\n"
           "FullScreen=0\r\nFullScreenZoom=0\r\nWindowState=0\r\n";
    auto env = ProgramEnv(run.Path);
    env["DISPLAY"] = display.Display;
    env["SDL_VIDEODRIVER"] = "x11";
    const fs::path log = run.Path / "game.log";
    Geometry g;
    const pid_t pid = display.Launch({(game / "Gelto").string()}, env, log, 624, 480, g, why);
    ASSERT_NE(pid, -1) << why;
    ASSERT_TRUE(display.WaitForFocus(g)) << "the window never took the keyboard";
    display.Key(g, "F2");
    ASSERT_TRUE(display.WaitForSize(pid, 468, 360, g)) << "F2 made the window " << g.W << " x " << g.H;
    const std::string scores = Contents(game / "Data" / "ranking.dat");
    EXPECT_FALSE(scores.empty()) << "the scores are written as the game starts";
    kill(-display.Pid, SIGSTOP);
    // The next frame's present waits on the server's reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(first ? 2500 : 500));
    if (first) {
      EXPECT_FALSE(Ended(pid)) << "with no signal it waits on the server: " << Contents(log);
    }
    first = false;
    const auto sent = Clock::now();
    for (size_t i = 0; i < c.signals.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(pid, c.signals[i]);
    }
    const int rc = WaitExit(pid, 10);
    const auto took = Clock::now() - sent;
    kill(-display.Pid, SIGCONT);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 0) << "-1: the signal changed nothing";
    EXPECT_LT(took, std::chrono::seconds(2)) << "the signal ends the game within 2 s";
    EXPECT_EQ(Contents(log),
              c.signals.size() > 1
                  ? "SIGTERM asked the game to close, and another signal ended it before the close was done: the "
                    "game ends, and everything was saved.\n"
                  : HeldClose(c.signals[0] == SIGINT ? "SIGINT" : c.signals[0] == SIGHUP ? "SIGHUP" : "SIGTERM"));
    const BasicGameFormConfig saved = ReadFormIni((game / "Data" / "Form.ini").string());
    EXPECT_TRUE(saved.Valid);
    EXPECT_EQ(saved.Left, g.X) << "the place after F2";
    EXPECT_EQ(saved.Top, g.Y) << "the place after F2";
    EXPECT_EQ(saved.ClientWidth, 468);
    EXPECT_EQ(saved.ClientHeight, 360);
    EXPECT_NE(Contents(game / "Data" / "Gelto.ini").find("Name=Gelto"), std::string::npos) << "the settings saved";
    EXPECT_EQ(Contents(game / "Data" / "ranking.dat"), scores) << "the scores as they were written";
  }
}
