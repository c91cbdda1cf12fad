#pragma once
// Text files as lists of lines, and safe saving.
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

// Replaces the file with bytes: writes a temporary file in the same folder,
// flushes it and renames it over the target, so an interruption leaves either
// the old file or the new one. False when any step fails (the old file stays).
bool WriteFileAtomic(std::string_view path, std::string_view bytes);
}  // namespace platform
