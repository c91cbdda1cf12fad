/*
 * Finds files whose names may differ in case from what is on disk, and puts into words why a file
 * or folder cannot be read. ResolveFile is the centre: the existence checks, both explanations and
 * the FolderNames constructor send their path through it, and it lists a folder only where an
 * exact name is missing. FolderNames lists its folder once, at construction, and matches later
 * questions against that snapshot.
 */
#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/TextLines.h"

namespace platform {
namespace fs = std::filesystem;

std::string ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Where the link cannot be read the current folder stands in; if that fails too, the result is
  // empty.
  if (ec) return fs::current_path(ec).string();
  return exe.parent_path().string();
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string f(folder);
  std::string n(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  while (!n.empty() && n.front() == '/') n.erase(0, 1);
  // An empty folder leaves the name relative; adding a separator would point it at the root.
  if (f.empty()) return n;
  if (f.back() != '/') f += '/';
  return f + n;
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folded by hand so that no locale plays a part; bytes outside A to Z, those of UTF-8 letters
    // included, must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {
// A name missing exactly takes the first entry of its folder, in name order,
// that matches without case: Best keeps it over the candidates seen so far.
void KeepFirstMatch(std::string_view candidate, std::string_view name, std::string& best) {
  // The smallest name wins whatever order the system lists in: for "DATA", "Data" beats "data",
  // since "D" sorts before "d".
  if (SameNameNoCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
}

// Calls Each(name) for every entry of Folder but "." and "..", as the
// system lists them, with no path made of each; 0, or the error that
// stopped the listing (the folder not opened included).
template <class EachName>
int ForEachName(const char* folder, EachName Each) {
  DIR* dir = ::opendir(folder);
  if (!dir) return errno;
  int listed = 0;
  for (;;) {
    // A null from readdir means either the end or an error, and only errno tells them apart, so it
    // is cleared before each call; Each may have left it set.
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      listed = errno;
      break;
    }
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) Each(e->d_name);
  }
  ::closedir(dir);
  return listed;
}
}  // namespace

std::string ResolveFile(std::string_view path) {
  std::string p(path);
  std::error_code ec;
  if (p.empty() || fs::exists(p, ec)) return p;
  // Walk the path one name at a time, each missing name matched without case.
  fs::path fp(p);
  // Empty for a relative path, which is why the first listing below falls back on ".".
  fs::path cur = fp.root_path();
  for (const fs::path& part : fp.relative_path()) {
    std::string name = part.string();
    if (name.empty()) continue;
    fs::path next = cur.empty() ? part : cur / part;
    // The dot names are taken as they stand, because ForEachName never reports them and no match
    // could be found.
    if (name == "." || name == ".." || fs::exists(next, ec)) {
      cur = next;
      continue;
    }
    std::string best;
    ForEachName(cur.empty() ? "." : cur.c_str(), [&](const char* entry) { KeepFirstMatch(entry, name, best); });
    // One name without a match gives back the path as passed in, not a half-corrected one.
    if (best.empty()) return p;
    cur = cur.empty() ? fs::path(best) : cur / best;
  }
  return cur.string();
}

bool FileExists(std::string_view path) {
  std::error_code ec;
  return fs::is_regular_file(ResolveFile(path), ec);
}

std::string UnreadableFileCause(std::string_view path, uint64_t maxBytes) {
  std::error_code ec;
  const std::string resolved = ResolveFile(path);
  // The link itself is looked at, not its target, so a link that leads nowhere passes here and
  // gets the next answer.
  if (!fs::exists(fs::symlink_status(resolved, ec))) return "there is no such file";
  if (!fs::is_regular_file(resolved, ec)) return "it is not a regular file";
  const uintmax_t size = fs::file_size(resolved, ec);
  if (!ec && size > maxBytes) return "it is larger than " + std::to_string(maxBytes) + " bytes";
  // A file this user may not open: the system says why ("Permission denied").
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  std::string bytes;
  // Counting lines takes the whole text, so it comes after the cheaper checks.
  if (ReadFileBytes(path, bytes, maxBytes) && CountLines(bytes) > kMaxTextLines)
    return "it has more than " + std::to_string(kMaxTextLines) + " lines";
  // Also the answer for a file that reads well, so ask only once a read has failed.
  return "it could not be read";
}

FolderNames::FolderNames(std::string_view folder) : folder_(ResolveFile(folder)) {
  // The listing's error is dropped: a folder that cannot be opened leaves no names to match.
  ForEachName(folder_.empty() ? "." : folder_.c_str(), [&](const char* entry) { names_.emplace_back(entry); });
}

bool FolderNames::FileExists(std::string_view name) const {
  std::error_code ec;
  const std::string exact = JoinPath(folder_, name);
  // An entry of the exact name settles it, even a folder: other spellings are then not tried, just
  // as ResolveFile stops at an exact path.
  if (fs::exists(exact, ec)) return fs::is_regular_file(exact, ec);
  std::string best;
  for (const std::string& candidate : names_) KeepFirstMatch(candidate, name, best);
  return !best.empty() && fs::is_regular_file(JoinPath(folder_, best), ec);
}

std::string UnreadableFolderReason(std::string_view folder) {
  const std::string path = ResolveFile(folder.empty() ? std::string_view(".") : folder);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  size_t longest = 0;
  const int listed =
      ForEachName(path.c_str(), [&](const char* entry) { longest = std::max(longest, std::strlen(entry)); });
  if (listed != 0) return std::strerror(listed);
  // PATH_MAX counts the closing zero byte.
  const size_t need = path.size() + 1 + longest;
  // With a PATH_MAX of 4096, a path of 4000 and a longest name of 95 need 4096 and are refused; a
  // name of 94 fits. An empty folder passes.
  if (longest > 0 && need >= PATH_MAX)
    return "the paths of the files in it would be " + std::to_string(need) + " characters long, and this system takes " +
           std::to_string(PATH_MAX - 1) + " at most";
  return {};
}

bool FolderNames::Has(std::string_view name) const {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(JoinPath(folder_, name), ec))) return true;
  for (const std::string& candidate : names_)
    if (SameNameNoCase(candidate, name)) return true;
  return false;
}

std::string ExtractFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view path) {
  std::string p(path);
  size_t slash = p.find_last_of('/');
  size_t dot = p.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/file" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return p.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  std::string p(path);
  std::string e = ExtractFileExt(p);
  // A path without an extension simply gains ext at its end.
  return p.substr(0, p.size() - e.size()) + std::string(ext);
}
}  // namespace platform
