#pragma once
// Only one copy of the game runs at a time: the first holds an exclusive lock
// on a file named after the game's mutex name; the lock goes with the process
// (a child it forks does not keep it).
#include <string>

namespace platform {
class InstanceLock {
 public:
  // Tries to take the lock on the file `name` in folder, or, when folder is
  // empty, in $XDG_RUNTIME_DIR (else /tmp). Never waits.
  explicit InstanceLock(const std::string& name = "nmkgeltogmfree", const std::string& folder = "");
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Releases the lock.
  ~InstanceLock();

  // False when another process (or another InstanceLock) holds it. A lock
  // file that cannot be opened at all does not stop the game: true.
  bool Acquired() const { return FAcquired; }
  const std::string& Path() const { return FPath; }

 private:
  int FFd = -1;
  bool FAcquired = false;
  bool FHeld = false;  // among the descriptors a forked child closes
  std::string FPath;
};
}  // namespace platform
