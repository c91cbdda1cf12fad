#pragma once
// Files that are not regular files, put where the game reads and saves: a
// FIFO, a character device, and what a path turns out to be.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

namespace special {
namespace fs = std::filesystem;

inline bool MakeFifo(const fs::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// A character device at Path: a node of the system's null device made there
// where that is allowed (as root), so a save that wrongly replaced it would
// replace only this node; elsewhere a link to /dev/null, which no one but
// root could replace.
inline bool MakeCharDevice(const fs::path& path) {
  if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return true;
  if (::geteuid() == 0) return false;
  std::error_code ec;
  fs::create_symlink("/dev/null", path, ec);
  return !ec;
}

// What the path leads to, links followed: "fifo", "device", "folder",
// "file", "none" or "other".
inline std::string KindOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "none";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "device";
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISREG(st.st_mode)) return "file";
  return "other";
}

// Runs Read, which may meet the FIFO at Fifo, and answers whether it came
// back by itself. One that waits on the FIFO is let go after ten seconds by
// opening the FIFO's other end, so a fault shows as a failure, not a hang.
inline bool ReturnsWithoutWaiting(const fs::path& fifo, const std::function<void()>& read) {
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);  // the reader's open returns, and its read meets the end
  done.wait();
  return false;
}
}  // namespace special
