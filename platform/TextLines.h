#pragma once
// Text files as lists of lines, and safe saving.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
// Larger files are refused by default: no game file comes near this.
constexpr size_t kMaxTextFileBytes = 16u << 20;

// Lines as the game's string lists split them: a line ends at CR LF, LF or a
// lone CR; a last line without a break is a line; a break at the very end adds
// no empty line; nothing is trimmed. The bytes stay as they are (CP932).
std::vector<std::string> SplitLines(std::string_view text);

// The whole file; false (and out empty) when it is missing, unreadable or
// larger than maxBytes. The path is found as ResolveFile finds it.
bool ReadFileBytes(std::string_view path, std::string& out, size_t maxBytes = kMaxTextFileBytes);
// ReadFileBytes, then SplitLines.
bool ReadTextLines(std::string_view path, std::vector<std::string>& lines, size_t maxBytes = kMaxTextFileBytes);

// Replaces the file with bytes: writes a temporary file of a name no other
// save uses in the same folder, flushes it to the disk and renames it over the
// target, so an interruption leaves either the old file or the new one. False
// when any step fails (the old file stays, the temporary file is removed).
bool WriteFileAtomic(std::string_view path, std::string_view bytes);

// The system calls WriteFileAtomic makes. Tests replace them to make the disk
// fail part-way or to count the renames; the game leaves them as they are.
struct SafeSaveCalls {
  ssize_t (*Write)(int fd, const void* data, size_t size);
  int (*Sync)(int fd);
  int (*Rename)(const char* from, const char* to);
};
SafeSaveCalls& SaveCalls();
}  // namespace platform
