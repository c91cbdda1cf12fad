#include "platform/TextLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Paths.h"

namespace platform {
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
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

bool ReadFileBytes(std::string_view path, std::string& out, size_t maxBytes) {
  out.clear();
  std::string resolved = ResolveFile(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(resolved, ec)) return false;
  std::ifstream in(resolved, std::ios::binary);
  if (!in) return false;
  // Read in pieces rather than trusting the size the file system reports.
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    size_t got = static_cast<size_t>(in.gcount());
    if (out.size() + got > maxBytes) {
      out.clear();
      return false;
    }
    out.append(buf, got);
  }
  if (in.bad()) {
    out.clear();
    return false;
  }
  return true;
}

bool ReadTextLines(std::string_view path, std::vector<std::string>& lines, size_t maxBytes) {
  std::string bytes;
  bool ok = ReadFileBytes(path, bytes, maxBytes);
  lines = SplitLines(bytes);
  return ok;
}

SafeSaveCalls& SaveCalls() {
  static SafeSaveCalls calls{::write, ::fsync, ::rename};
  return calls;
}

bool WriteFileAtomic(std::string_view path, std::string_view bytes) {
  namespace fs = std::filesystem;
  // Write over the file that the game would read (names ignore case).
  fs::path target(ResolveFile(path));
  if (target.filename().empty()) return false;
  std::error_code ec;
  if (!fs::exists(target, ec) && target.has_parent_path())
    target = fs::path(ResolveFile(target.parent_path().string())) / target.filename();
  // A name of this process and this save only, so two saves never share a
  // temporary file; one left by an earlier run is never written into.
  static std::atomic<unsigned> serial{0};
  fs::path temp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp = target;
    temp += ".tmp" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  const SafeSaveCalls& calls = SaveCalls();
  bool ok = true;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (ok && left > 0) {
    ssize_t n = calls.Write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (ok && calls.Sync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && calls.Rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}
}  // namespace platform
