#pragma once
// What the tests of the real program share: a fresh folder for each run, a
// copy of the program's folder to run from (beside a virtual X display for
// the window tests), and the checks of a running program: the signals it
// handles, the locks it holds, its end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Xvfb.h"

namespace program {
namespace fs = std::filesystem;
using namespace xvfb;

// A fresh folder for the run's lock file and pictures.
class RunFolder {
 public:
  RunFolder() {
    Path = fs::temp_directory_path() / ("gelto_run_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~RunFolder() { fs::remove_all(Path); }
  fs::path Path;
};

// The real program from a copy of its folder in Folder (Folder/game), for a
// run outside the fixtures below: the build's own folder is never run, so a
// run beside another of the same build, or beside a player's, meets none of
// its locks, and what it writes stays with the run.
inline std::string ProgramCopy(const fs::path& folder) {
  const fs::path game = folder / "game";
  const std::error_code ec = CopyProgram(game);
  EXPECT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
  return (game / "Gelto").string();
}

// The real program from a copy of its folder, so what it writes stays with the
// run, on SDL's dummy video driver: what the tests outside a window share.
class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec = CopyProgram(Game);
    ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
    Env = ProgramEnv(Run.Path);
    Env["SDL_VIDEODRIVER"] = "dummy";
  }
  std::string Program() const { return (Game / "Gelto").string(); }

  RunFolder Run;
  fs::path Game = Run.Path / "game";
  fs::path Data = Game / "Data";
  std::map<std::string, std::string> Env;
};

// The same on a virtual X display of its own: what the window tests share.
class ProgramWindow : public ProgramFolder {
 protected:
  void SetUp() override {
    std::string why;
    if (!Display.Start(Run.Path, why)) GTEST_SKIP() << "no virtual X display for the window test: " << why;
    ProgramFolder::SetUp();
    if (HasFatalFailure()) return;
    Env["DISPLAY"] = Display.Display;
    Env["SDL_VIDEODRIVER"] = "x11";
  }

  VirtualDisplay Display;
};

// The signal's bit in one of the masks /proc/<pid>/status shows ("SigCgt:"
// the signals it handles, "SigIgn:" those it ignores).
inline bool InMask(pid_t pid, const std::string& field, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return (std::stoull(line.substr(field.size()), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// True once the process has ended; it is left for WaitExit to collect.
inline bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Waits up to thirty seconds until the window system handles SIGTERM: from
// then on the system's close request closes the game as a quit does.
inline bool WaitUntilItClosesOnRequest(pid_t pid) {
  for (int i = 0; i < 600; ++i) {
    if (InMask(pid, "SigCgt:", SIGTERM)) return true;
    if (Ended(pid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Asks the program to close as the system does (SIGTERM) and waits up to
// Seconds: its exit status, or -1 when it did not end (it is then stopped).
inline int Terminate(pid_t pid, int Seconds = 30) {
  kill(pid, SIGTERM);
  const int rc = WaitExit(pid, Seconds);
  if (rc == -1) Stop(pid);
  return rc;
}

// True when the process holds the exclusive lock on the file (the system's
// list of locks names the holder and the file's inode).
inline bool HoldsLock(pid_t pid, const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string id, kind, advisory, mode, holder, where;
    fields >> id >> kind >> advisory >> mode >> holder >> where;
    const std::string inode = ":" + std::to_string(st.st_ino);
    if (kind == "FLOCK" && mode == "WRITE" && holder == std::to_string(pid) && where.size() > inode.size() &&
        where.compare(where.size() - inode.size(), inode.size(), inode) == 0)
      return true;
  }
  return false;
}

// The program with its standard error a pipe whose reader has gone (a
// launcher that closed its log), started as Spawn starts it (SIGPIPE as a
// launcher leaves it); its standard output into Log.
inline pid_t SpawnWithDeadStderr(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                          const std::string& log) {
  int p[2];
  if (pipe(p) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (FILE* f = std::fopen(log.c_str(), "w")) dup2(fileno(f), 1);
    dup2(p[1], 2);
    close(p[0]);
    close(p[1]);
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) signal(sig, SIG_DFL);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(p[0]);
  close(p[1]);
  return pid;
}

inline std::string Contents(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace program
