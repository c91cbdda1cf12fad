#pragma once
// Only one copy of the game runs at a time: the first holds an exclusive lock
// on a file named after the game's mutex name; the lock goes with the process
// (a child it forks does not keep it).
#include <string>
#include <vector>

namespace platform {
// The folders the lock file is made in, in order of choice: $XDG_RUNTIME_DIR
// when it is an absolute path, then /tmp (in a build with the test hooks,
// GELTO_TEST_LOCK_FALLBACK when it is an absolute path).
std::vector<std::string> LockFolders();

// An exclusive lock this process holds on an open file or folder, taken
// without waiting; it is released when this goes. What both locks below hold.
class HeldLock {
 public:
  enum class Outcome { Held, HeldByAnother, NotMade };
  HeldLock() = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock();
  // Opens Path (with OpenFlags besides close-on-exec, a new file readable and
  // writable by its owner alone) and locks it. NotMade when it cannot be
  // opened or locked; Error then says why. Asked again only while it holds
  // nothing.
  Outcome Take(const std::string& Path, int OpenFlags, int& Error);

 private:
  int FFd = -1;
  bool FHeld = false;  // among the descriptors a forked child closes
};

class InstanceLock {
 public:
  // Takes the lock on the file `name` in the first of folders where a lock
  // can be made (the file opened and locked, or found locked by another);
  // a folder where it cannot (a file, missing, read-only) passes to the next.
  // Never waits.
  InstanceLock(const std::string& name, const std::vector<std::string>& folders);
  // In folder alone, or, when it is empty, in LockFolders().
  explicit InstanceLock(const std::string& name = "nmkgeltogmfree", const std::string& folder = "");
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // The lock is released when this goes.

  // False when another process (or another InstanceLock) holds it.
  bool Acquired() const { return FAcquired; }
  // True when a lock could be made in none of the folders. Acquired() is
  // then true: the game plays, with nothing to keep a second copy out, and
  // Failure() says where the lock was tried and why each try failed.
  bool Unguarded() const { return FUnguarded; }
  const std::string& Failure() const { return FFailure; }
  // The lock file; the last one tried when there is none.
  const std::string& Path() const { return FPath; }

 private:
  HeldLock FLock;
  bool FAcquired = false;
  bool FUnguarded = false;
  std::string FPath;
  std::string FFailure;
};

// Only one copy of the game plays over a folder of saved files, whatever its
// runtime folder: the first holds an exclusive lock on the folder itself (a
// read-only folder takes it too); the lock goes with the process, as the
// one above does.
class FolderLock {
 public:
  // Never waits.
  explicit FolderLock(const std::string& Folder);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // False when another process (or another FolderLock) holds it.
  bool Acquired() const { return FAcquired; }
  // True when the folder could not be locked (it cannot be opened, or its
  // file system takes no locks). Acquired() is then true, and Failure()
  // says why. A folder that is not there holds no saved files: it counts as
  // held.
  bool Unguarded() const { return FUnguarded; }
  const std::string& Failure() const { return FFailure; }

 private:
  HeldLock FLock;
  bool FAcquired = false;
  bool FUnguarded = false;
  std::string FFailure;
};
}  // namespace platform
