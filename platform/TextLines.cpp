#include "platform/TextLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <shared_mutex>
#include <system_error>

#include "platform/Paths.h"

namespace platform {
size_t CountLines(std::string_view text) {
  size_t count = 0, start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    ++count;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return count + (start < text.size() ? 1 : 0);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  lines.reserve(CountLines(text));
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

namespace {
// Closes a descriptor when it goes.
struct OpenFile {
  int Fd;
  ~OpenFile() {
    if (Fd >= 0) ::close(Fd);
  }
};

// The one reader of whole files. The descriptor it opened is what it judges:
// a FIFO or a device put at the path is opened without waiting and refused,
// never read, and a file past the cap is refused by its size before anything
// is read. At most one byte past the cap is read, so a file that grows
// meanwhile is refused too rather than taken in whole.
template <class Bytes>
WholeFileRead ReadWhole(const std::string& path, Bytes& out, uint64_t maxBytes) {
  out.clear();
  const OpenFile file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.Fd < 0) return WholeFileRead::Missing;
  struct stat st {};
  if (::fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return WholeFileRead::Missing;
  const uint64_t limit = std::min<uint64_t>(maxBytes, std::numeric_limits<size_t>::max() - 1);
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) return WholeFileRead::TooLarge;
  // Room for what the size says and one byte more, which tells the end.
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (got > limit) break;
      out.resize(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(2 * got, 65536), limit + 1)));
    }
    const ssize_t n = ::read(file.Fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.clear();
      return WholeFileRead::Missing;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > limit) {
    out.clear();
    return WholeFileRead::TooLarge;
  }
  out.resize(got);
  return WholeFileRead::Read;
}
}  // namespace

bool ReadFileBytes(std::string_view path, std::string& out, size_t maxBytes) {
  return ReadWhole(ResolveFile(path), out, maxBytes) == WholeFileRead::Read;
}

WholeFileRead ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
  return ReadWhole(path, out, maxBytes);
}

bool ReadTextLines(std::string_view path, std::vector<std::string>& lines, size_t maxBytes) {
  std::string bytes;
  const bool ok = ReadFileBytes(path, bytes, maxBytes) && CountLines(bytes) <= kMaxTextLines;
  lines = ok ? SplitLines(bytes) : std::vector<std::string>();
  return ok;
}

SafeSaveCalls& SaveCalls() {
  static SafeSaveCalls calls{::write, ::fsync, ::rename};
  return calls;
}

namespace {
// The file a save writes: Path itself, or the file a symbolic link there
// leads to, followed link by link (a relative link from its own folder). A
// link to nothing gives the path the link names, where the save creates the
// file. False with Error set when a link cannot be read or the links go
// round (40 of them, as the system counts).
bool FollowLinks(std::filesystem::path& path, int& error) {
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;  // a new file
      error = errno;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    std::error_code ec;
    std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    if (ec) {
      error = ec.value();
      return false;
    }
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  error = ELOOP;
  return false;
}

// True for Base + ".tmp<digits>_<digits>", Base without regard to case.
bool IsSaveLeftover(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() || !SameNameNoCase(name.substr(0, base.size()), base)) return false;
  std::string_view rest = name.substr(base.size());
  if (rest.substr(0, 4) != ".tmp") return false;
  rest.remove_prefix(4);
  auto digits = [&rest] {
    size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    rest.remove_prefix(n);
    return n > 0;
  };
  if (!digits() || rest.empty() || rest.front() != '_') return false;
  rest.remove_prefix(1);
  return digits() && rest.empty();
}

// One line for a save that failed; the game plays on without it.
bool Unsaved(std::string_view path, const char* reason) {
  std::fprintf(stderr, "%.*s was not saved: %s\n", static_cast<int>(path.size()), path.data(), reason);
  return false;
}
bool Unsaved(std::string_view path, int error) { return Unsaved(path, std::strerror(error)); }

// Where a save of Path writes. Name is the file that the game would read
// (names ignore case; a new file's folder is found the same way), Target the
// file that the save replaces: Name itself or, through a link, the file it
// leads to. False with Error set as FollowLinks sets it.
bool FindSaveTarget(std::string_view path, std::string& name, std::filesystem::path& target, int& error) {
  namespace fs = std::filesystem;
  target = fs::path(ResolveFile(path));
  std::error_code ec;
  if (!fs::exists(target, ec) && target.has_parent_path())
    target = fs::path(ResolveFile(target.parent_path().string())) / target.filename();
  name = target.string();
  return FollowLinks(target, error);
}

// Removes the leftovers of saves of the file named Base from Folder.
void RemoveLeftoversIn(const std::filesystem::path& folder, const std::string& base) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsSaveLeftover(it->path().filename().string(), base)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
  }
}
}  // namespace

namespace {
// Held shared by each save while it runs, and for good by the program's end.
// Never freed: a save may be held on it as the program ends.
std::shared_mutex& SavesUnderWay() {
  static auto* lock = new std::shared_mutex;
  return *lock;
}
}  // namespace

void HoldSavesForTheEnd() { SavesUnderWay().lock(); }

bool WriteFileAtomic(std::string_view path, std::string_view bytes) {
  namespace fs = std::filesystem;
  const std::shared_lock underWay(SavesUnderWay());
  if (fs::path(path).filename().empty()) return Unsaved(path, EISDIR);
  // Write over the file that the game would read, through a link to the file
  // it leads to: the link stays as it is.
  std::string name;
  fs::path target;
  int error = 0;
  if (!FindSaveTarget(path, name, target, error)) return Unsaved(name, error);
  // Only a regular file is replaced: a FIFO, a device or a folder there stays
  // as it is (a link to the system's /dev/null must not make it a file).
  struct stat old {};
  const bool replacing = ::lstat(target.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) return Unsaved(name, "not a regular file");
  // A name of this process and this save only, so two saves never share a
  // temporary file; one left by an earlier run is never written into.
  static std::atomic<unsigned> serial{0};
  fs::path temp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp = target;
    temp += ".tmp" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return Unsaved(name, errno);
  }
  if (fd < 0) return Unsaved(name, EEXIST);
  // The new file keeps the old one's permissions; a new one gets the default.
  if (replacing) (void)::fchmod(fd, old.st_mode & 07777);  // a file system without modes keeps its own
  const SafeSaveCalls& calls = SaveCalls();
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (error == 0 && left > 0) {
    ssize_t n = calls.Write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else if (n == 0) error = ENOSPC;  // no progress: the disk takes no more
    else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (error == 0 && calls.Sync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && calls.Rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error == 0) return true;
  ::unlink(temp.c_str());
  return Unsaved(name, error);
}

void RemoveSaveLeftovers(std::string_view path) {
  namespace fs = std::filesystem;
  const fs::path file(path);
  const std::string base = file.filename().string();
  if (base.empty()) return;
  RemoveLeftoversIn(file.has_parent_path() ? fs::path(ResolveFile(file.parent_path().string())) : fs::path("."),
                    base);
  // A save through a link writes beside the file the link leads to.
  std::string name;
  fs::path target;
  int error = 0;
  if (FindSaveTarget(path, name, target, error) && target != fs::path(name) && !target.filename().empty())
    RemoveLeftoversIn(target.has_parent_path() ? target.parent_path() : fs::path("."), target.filename().string());
}
}  // namespace platform
