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

// 0, or the error of an exclusive lock that is not to be waited for.
int LockAtOnce(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}
}  // namespace

std::vector<std::string> LockFolders() {
  std::vector<std::string> folders;
  // A relative path would name another folder from every working folder.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string fallback = "/tmp";
#if GELTO_TEST_HOOKS
  // The tests of the real program give it a /tmp of their own.
  if (const char* test = std::getenv("GELTO_TEST_LOCK_FALLBACK"); test && test[0] == '/') fallback = test;
#endif
  if (runtime && runtime[0] == '/' && fallback != runtime) folders.emplace_back(runtime);
  folders.push_back(fallback);
  return folders;
}

HeldLock::Outcome HeldLock::Take(const std::string& Path, int OpenFlags, int& Error) {
  const int fd = ::open(Path.c_str(), OpenFlags | O_CLOEXEC, 0600);
  Error = fd < 0 ? errno : LockAtOnce(fd);
  if (fd < 0) return Outcome::NotMade;
  if (Error == 0) {
    FFd = fd;
    FHeld = Hold(fd);
    return Outcome::Held;
  }
  ::close(fd);
  return Error == EWOULDBLOCK ? Outcome::HeldByAnother : Outcome::NotMade;
}

HeldLock::~HeldLock() {
  if (FFd < 0) return;
  if (FHeld && !Release(FFd)) return;
  ::close(FFd);
}

InstanceLock::InstanceLock(const std::string& name, const std::vector<std::string>& folders) {
  for (const std::string& dir : folders) {
    FPath = dir + "/" + name;
    // No link following: the lock file may sit in a folder every user shares.
    int error = 0;
    const HeldLock::Outcome outcome = FLock.Take(FPath, O_RDWR | O_CREAT | O_NOFOLLOW, error);
    if (outcome == HeldLock::Outcome::Held) {
      FAcquired = true;
      return;
    }
    if (outcome == HeldLock::Outcome::HeldByAnother) return;  // another copy runs
    // A lock that cannot be made here is no lock: the next folder is asked.
    if (!FFailure.empty()) FFailure += "; ";
    FFailure += FPath + ": " + std::strerror(error);
  }
  FAcquired = true;
  FUnguarded = true;
}

InstanceLock::InstanceLock(const std::string& name, const std::string& folder)
    : InstanceLock(name, folder.empty() ? LockFolders() : std::vector<std::string>{folder}) {}

FolderLock::FolderLock(const std::string& Folder) {
  FAcquired = true;
  int error = 0;
  switch (FLock.Take(Folder, O_RDONLY | O_DIRECTORY, error)) {
    case HeldLock::Outcome::Held: return;
    case HeldLock::Outcome::HeldByAnother: FAcquired = false; return;  // another copy plays over it
    case HeldLock::Outcome::NotMade: break;
  }
  if (error == ENOENT) return;
  FUnguarded = true;
  FFailure = Folder + ": " + std::strerror(error);
}
}  // namespace platform
