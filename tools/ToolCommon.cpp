/*
 * Gives the builders their way from a text source to a finished file. ReadSource keeps file and
 * number with each line, Words splits its text, and ToInt and ToReal hand that place to Fail,
 * which ends the program with code 1, so callers get no error result to test. On the way out
 * EncodeBmp24 builds its bytes with Put16 and Put32, and WriteFile stores them.
 */
#include "tools/ToolCommon.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace tools {

std::vector<SourceLine> ReadSource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path + ": cannot be read");
  std::vector<SourceLine> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    // Binary mode leaves the carriage return of a CRLF line end in place.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({path, number, text});
  }
  return lines;
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == '#' && word.empty()) break;  // a comment starts a word; F#5 is a note
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

void Fail(const SourceLine& at, const std::string& message) {
  std::cerr << at.file << ":" << at.number << ": " << message << "\n";
  std::exit(1);
}

void Fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

int ToInt(const SourceLine& at, const std::string& word) {
  // Without this an empty word would pass as 0, since strtol would stop at the terminator at once.
  if (word.empty()) Fail(at, "a number is missing");
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success.
  errno = 0;
  long v = std::strtol(word.c_str(), &end, 10);
  // "12x" stops at the x and fails; the range keeps the cast to int exact where long is wider.
  if (*end != '\0' || errno != 0 || v < -1000000000L || v > 1000000000L)
    Fail(at, "not a whole number: " + word);
  return static_cast<int>(v);
}

double ToReal(const SourceLine& at, const std::string& word) {
  if (word.empty()) Fail(at, "a number is missing");
  char* end = nullptr;
  double v = std::strtod(word.c_str(), &end);
  if (*end != '\0') Fail(at, "not a number: " + word);
  return v;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return (std::filesystem::path(folder) / name).string();
}

std::string FolderOf(const std::string& path) {
  // A bare file name gives an empty folder, which JoinPath accepts.
  return std::filesystem::path(path).parent_path().string();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  // The bytes go beside the target and are renamed at the end, so a write that fails here leaves
  // the old file as it was. The inner block closes the stream before the rename.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) Fail(path + ": cannot be written");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail(path + ": cannot be written");
  }
  std::filesystem::rename(tmp, path);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<uint8_t> EncodeBmp24(const Picture& picture) {
  // Rounds a row up to a multiple of 4: 5 pixels take 15 bytes, stored as 16.
  const uint32_t stride = (uint32_t(picture.width) * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * uint32_t(picture.height);
  std::vector<uint8_t> out;
  out.reserve(54 + imageSize);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + imageSize);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, uint32_t(picture.width));
  // A positive height means that the rows are stored bottom-up, as the loop below writes them.
  Put32(out, uint32_t(picture.height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // no compression
  Put32(out, imageSize);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    uint32_t written = 0;
    for (int x = 0; x < picture.width; ++x) {
      uint32_t c = picture.At(x, y);
      out.push_back(uint8_t(c));        // blue
      out.push_back(uint8_t(c >> 8));   // green
      out.push_back(uint8_t(c >> 16));  // red
      written += 3;
    }
    for (; written < stride; ++written) out.push_back(0);
  }
  return out;
}

}  // namespace tools
