// A display that takes the connection and never answers as a display does
// (a stopped X server, a wedged forwarding, a compositor that hangs), or
// answers the probe and then no one: the real program's start waits for it
// no longer than its bound, then ends with the one fatal line naming the
// display, and 1; a signal meanwhile ends it within 2 s. So does a signal
// while a display that stopped answering holds the game in play.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/MuteDisplay.h"
#include "support/Processes.h"
#include "support/ProgramRun.h"
#include "support/Sanitizers.h"

namespace {
using namespace program;
using Clock = std::chrono::steady_clock;
using namespace processes;

// What a close the display holds says: the close did not come through.
std::string HeldClose(const char* signal) {
  return std::string(signal) +
         " asked the game to close, and the close did not come through within 1.5 seconds: the game ends, and "
         "nothing was saved.\n";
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
// in ends it within 2 s with the line saying the close did not come
// through. (The start waited for ever; SIGTERM changed nothing, or, in the
// bus's start, ended the game by its own action and left the bus's process
// asking the display.)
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
    EXPECT_EQ(rc, 1) << "-1: the start waited on";
    const std::string title = c.isX ? "the X display \"" + x.Name() + "\""
                                    : "the Wayland display \"" + compositor.string() + "\"";
    EXPECT_EQ(Contents(log),
              c.signal ? HeldClose("SIGTERM")
                       : "Fatal error: no display: " + title +
                             ": it does not answer the video library (its start there did not end within 5 seconds)\n");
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
// in the probe's time with its line, and 1. (It waited for ever.)
TEST(Program, WhereNoThreadCanBeMadeADisplayThatNeverAnswersEndsTheStartInItsTime) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs more address space than the limit leaves";
  RunFolder run;
  const fs::path game = run.Path / "game";
  ASSERT_FALSE(CopyProgram(game));
  mute::FreeXDisplay x;
  if (x.Number < 0) GTEST_SKIP() << "no free X display number to put a socket at";
  mute::Server server;
  ASSERT_TRUE(server.Start(x.SocketPath(), mute::Answer::Nothing));
  const std::string log = (run.Path / "game.log").string();
  const pid_t pid = Spawn({"env", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + x.Name(),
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
  EXPECT_EQ(Contents(log), "Fatal error: no display: the X display \"" + x.Name() +
                               "\": it does not answer (no whole answer came within 5 seconds)\n");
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

// The X server stops answering while the game runs (stopped, on the title,
// which presents every frame as play does: the next present waits on the
// server's reply): with no signal the game waits, as every X client does; SIGTERM, SIGINT, SIGHUP, or two SIGTERMs 0.1 s apart, end it
// within 2 s with the line that the close did not come through, and 1,
// nothing saved. (Each was taken and changed nothing.)
TEST(Program, ADisplayThatStopsAnsweringWhileTheGameRunsHoldsNoSignalPastItsTimeUnderXvfb) {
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
    auto env = ProgramEnv(run.Path);
    env["DISPLAY"] = display.Display;
    env["SDL_VIDEODRIVER"] = "x11";
    const fs::path log = run.Path / "game.log";
    Geometry g;
    const pid_t pid = display.Launch({(game / "Gelto").string()}, env, log, 624, 480, g, why);
    ASSERT_NE(pid, -1) << why;
    std::this_thread::sleep_for(std::chrono::seconds(1));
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
    EXPECT_EQ(rc, 1) << "-1: the signal changed nothing";
    EXPECT_LT(took, std::chrono::seconds(2)) << "the signal ends the game within 2 s";
    EXPECT_EQ(Contents(log), HeldClose(c.signals[0] == SIGINT ? "SIGINT" : c.signals[0] == SIGHUP ? "SIGHUP" : "SIGTERM"));
    EXPECT_FALSE(fs::exists(game / "Data" / "Gelto.ini")) << "nothing is saved";
    EXPECT_FALSE(fs::exists(game / "Data" / "Form.ini")) << "nothing is saved";
  }
}

namespace {
// The threads of a process that run below the priority it was started
// with: at a nice value above 0, or in a policy of the scheduler's that
// runs them only after the others (their name, nice value and policy).
std::string LowlyThreads(pid_t pid) {
  std::string found;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const std::string stat = Contents(task.path() / "stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    // The fields after the name: state is the 3rd, nice the 19th.
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    int nice = 0;
    for (int i = 3; i <= 19 && fields >> field; ++i)
      if (i == 19) nice = std::stoi(field);
    const int policy = sched_getscheduler(std::stoi(task.path().filename().string()));
    if (nice > 0 || policy == SCHED_BATCH || policy == SCHED_IDLE) {
      std::string name = Contents(task.path() / "comm");
      if (!name.empty() && name.back() == '\n') name.pop_back();
      found += " " + name + " (nice " + std::to_string(nice) + (policy == SCHED_BATCH ? ", batch" : "") +
               (policy == SCHED_IDLE ? ", idle" : "") + ")";
    }
  }
  return found;
}
}  // namespace

// No thread of the game runs below its own priority: the last thread of a
// process to end takes the whole process down, and on a busy machine one of
// the lowest priority (the GL driver's shader cache writers, at nice 19)
// held the game's end for seconds after it ended itself, its window still
// up (2.5 to 3.8 s after a signal that ends it within 2 s), and the close
// of a start whose shaders were new waited on their writes.
TEST_F(ProgramWindow, NoThreadOfTheGameRunsBelowItsOwnPriorityUnderXvfb) {
  const fs::path log = Run.Path / "game.log";
  Geometry g;
  std::string why;
  const pid_t pid = Display.Launch({Program()}, Env, log, 624, 480, g, why);
  ASSERT_NE(pid, -1) << why;
  // The renderer and what it starts are made before the window shows.
  EXPECT_EQ(LowlyThreads(pid), "");
  EXPECT_EQ(Terminate(pid), 0);
  EXPECT_EQ(Contents(log), "");
}
