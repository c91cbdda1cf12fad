#pragma once
// Shared helpers of the data builders: reading the text sources, reporting
// errors with their place, and writing the files the game reads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One line of a source file with its place, for error messages.
struct SourceLine {
  std::string file;
  int number = 0;
  std::string text;
};

// Reads a text file into lines (without line ends); fails the build when it is missing.
std::vector<SourceLine> ReadSource(const std::string& path);
// The line split at blanks; a word starting with "#" begins a comment that
// runs to the line's end.
std::vector<std::string> Words(std::string_view text);
// Ends the program with "file:line: message".
[[noreturn]] void Fail(const SourceLine& at, const std::string& message);
[[noreturn]] void Fail(const std::string& message);

// Strict numbers; Fail on anything else.
int ToInt(const SourceLine& at, const std::string& word);
double ToReal(const SourceLine& at, const std::string& word);

// Writes bytes to a file, creating the folder; the content decides alone (no dates).
void WriteFile(const std::string& path, const std::string& bytes);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string JoinPath(const std::string& folder, const std::string& name);
std::string FolderOf(const std::string& path);

// A 24-bit picture, rows top to bottom, pixels as 0xRRGGBB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  Picture() = default;
  Picture(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint32_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// An uncompressed 24-bit Windows bitmap (bottom-up rows padded to 4 bytes).
std::vector<uint8_t> EncodeBmp24(const Picture& picture);

// Little-endian appenders.
void Put16(std::vector<uint8_t>& out, uint32_t v);
void Put32(std::vector<uint8_t>& out, uint32_t v);

}  // namespace tools
