#pragma once
// Processes a test looks at from outside through /proc: whether one still
// runs, and those a process started.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace processes {

// True while the process exists and is not a zombie.
inline bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string state;
  if (!std::getline(stat, state)) return false;
  const size_t close = state.rfind(')');
  return close != std::string::npos && close + 2 < state.size() && state[close + 2] != 'Z';
}

// Waits up to Most for the process to be gone; true once it is.
inline bool GoneWithin(pid_t pid, std::chrono::milliseconds most) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (Alive(pid)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The processes Pid started that still run, and those they started.
inline std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found;
  std::vector<pid_t> todo = {pid};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(p) + "/task", ec)) {
      std::ifstream children(task.path() / "children");
      for (pid_t c; children >> c;) {
        found.push_back(c);
        todo.push_back(c);
      }
    }
  }
  return found;
}

// Its command's name, as /proc gives it.
inline std::string Command(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace processes
