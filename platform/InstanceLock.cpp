#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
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

InstanceLock::InstanceLock(const std::string& name, const std::string& folder) {
  std::string dir = folder;
  if (dir.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    dir = runtime && *runtime ? runtime : "/tmp";
  }
  FPath = dir + "/" + name;
  // No link following: the lock file may sit in a folder every user shares.
  FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FFd < 0) {
    FAcquired = true;
    return;
  }
  int r;
  do r = ::flock(FFd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  FAcquired = r == 0 || errno != EWOULDBLOCK;
  FHeld = r == 0 && Hold(FFd);
}

InstanceLock::~InstanceLock() {
  if (FFd < 0) return;
  if (FHeld && !Release(FFd)) return;
  ::close(FFd);
}
}  // namespace platform
