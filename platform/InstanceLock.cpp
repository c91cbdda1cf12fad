#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {
// The descriptors of the locks this process holds. A child forked without
// exec (the system's message box is shown from one) closes them: the lock
// goes with the program, not with the last of its children.
constexpr int kHeldSlots = 8;
std::atomic<int> gHeld[kHeldSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};

extern "C" void CloseHeldLocksInChild() {
  for (auto& fd : gHeld) {
    const int held = fd.exchange(-1);
    if (held >= 0) ::close(held);
  }
}

// False when every slot is taken (the lock is then kept in a child).
bool Hold(int fd) {
  static std::once_flag atFork;
  std::call_once(atFork, [] { pthread_atfork(nullptr, nullptr, CloseHeldLocksInChild); });
  for (auto& slot : gHeld) {
    int empty = -1;
    if (slot.compare_exchange_strong(empty, fd)) return true;
  }
  return false;
}

// False when the descriptor is no longer held: this is a forked child, which
// has closed it already.
bool Release(int fd) {
  for (auto& slot : gHeld) {
    int held = fd;
    if (slot.compare_exchange_strong(held, -1)) return true;
  }
  return false;
}
}  // namespace

std::vector<std::string> LockFolders() {
  std::vector<std::string> folders;
  // A relative path would name another folder from every working folder.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && std::strcmp(runtime, "/tmp") != 0) folders.emplace_back(runtime);
  folders.emplace_back("/tmp");
  return folders;
}

InstanceLock::InstanceLock(const std::string& name, const std::vector<std::string>& folders) {
  for (const std::string& dir : folders) {
    FPath = dir + "/" + name;
    // No link following: the lock file may sit in a folder every user shares.
    const int fd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    int error = errno;
    if (fd >= 0) {
      int r;
      do r = ::flock(fd, LOCK_EX | LOCK_NB);
      while (r != 0 && errno == EINTR);
      if (r == 0) {
        FFd = fd;
        FAcquired = true;
        FHeld = Hold(fd);
        return;
      }
      error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return;  // another copy runs
    }
    // A lock that cannot be made here is no lock: the next folder is asked.
    if (!FFailure.empty()) FFailure += "; ";
    FFailure += FPath + ": " + std::strerror(error);
  }
  FAcquired = true;
  FUnguarded = true;
}

InstanceLock::InstanceLock(const std::string& name, const std::string& folder)
    : InstanceLock(name, folder.empty() ? LockFolders() : std::vector<std::string>{folder}) {}

InstanceLock::~InstanceLock() {
  if (FFd < 0) return;
  if (FHeld && !Release(FFd)) return;
  ::close(FFd);
}
}  // namespace platform
