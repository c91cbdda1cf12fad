#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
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
}

InstanceLock::~InstanceLock() {
  if (FFd >= 0) ::close(FFd);
}
}  // namespace platform
