#pragma once
// Text files as lists of lines, and safe saving.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
// Larger files are refused by default: no game file comes near this.
constexpr size_t kMaxTextFileBytes = 16u << 20;
// Nor this many lines (a chip set of 100,000 frames has a tenth of them). A
// line is a string of its own, so a text of more, however short its lines,
// is refused as too large: its lines take a few times the cap above at most.
constexpr size_t kMaxTextLines = size_t{1} << 20;

// Lines as the game's string lists split them: a line ends at CR LF, LF or a
// lone CR; a last line without a break is a line; a break at the very end adds
// no empty line; nothing is trimmed. The bytes stay as they are (CP932).
std::vector<std::string> SplitLines(std::string_view text);
// How many lines SplitLines makes of the text.
size_t CountLines(std::string_view text);

// The two readers of whole files below judge the file they opened, not the
// path: anything but a regular file (a FIFO, a device, a folder, also one put
// at the path a moment before) is refused at once without waiting on it, a
// file larger than maxBytes is refused by its size before anything is read,
// and no more than one byte past maxBytes is ever read, should the file grow.

// The whole file; false (and out empty) when it is missing, no regular file,
// unreadable or larger than maxBytes. The path is found as ResolveFile finds
// it.
bool ReadFileBytes(std::string_view path, std::string& out, size_t maxBytes = kMaxTextFileBytes);
// A whole binary file (a picture, a sound) of at most maxBytes: TooLarge for a
// larger one, Missing when Path is no regular file or cannot be read. The path
// is taken as it stands.
enum class WholeFileRead { Read, Missing, TooLarge };
WholeFileRead ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes);
// ReadFileBytes, then SplitLines; false (and no lines) for a text of more
// than kMaxTextLines lines too.
bool ReadTextLines(std::string_view path, std::vector<std::string>& lines, size_t maxBytes = kMaxTextFileBytes);

// Replaces the file with bytes: writes a temporary file of a name no other
// save uses (the target's name + ".tmp<process id>_<n>") in the target's
// folder, flushes it to the disk and renames it over the target, so an
// interruption leaves either the old file or the new one. A symbolic link is
// written through: the file it leads to is replaced and the link stays (a link
// to nothing creates the file it names). Only a regular file is replaced:
// anything else there (a FIFO, a device, a folder) stays as it is, nothing is
// written and the reason is "not a regular file". The new file keeps the old
// one's permissions. False when any step fails, a link cannot be read or the
// links go round: the old file stays, the temporary file is removed, and one
// line on stderr names the file and the reason.
bool WriteFileAtomic(std::string_view path, std::string_view bytes);
// Waits until no WriteFileAtomic is under way on any thread, then holds every
// later one at its start for good: for an end of the program that follows at
// once, on this thread, so that it cuts no save short.
void HoldSavesForTheEnd();

// Removes what saves of the file that were cut short (a kill, a power cut)
// left where they wrote: the regular files of its folder named as
// WriteFileAtomic names its temporary files, the file's name (without regard
// to case) + ".tmp<digits>_<digits>", and for a file saved through a link the
// same beside the file the link leads to, named after that file. Nothing else
// is touched. Only for a time when no save of the file may be under way (the
// program's start, its lock held).
void RemoveSaveLeftovers(std::string_view path);

// The system calls WriteFileAtomic makes. Tests replace them to make the disk
// fail part-way or to count the renames; the game leaves them as they are.
struct SafeSaveCalls {
  ssize_t (*Write)(int fd, const void* data, size_t size);
  int (*Sync)(int fd);
  int (*Rename)(const char* from, const char* to);
};
SafeSaveCalls& SaveCalls();
}  // namespace platform
