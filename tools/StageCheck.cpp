// Prints the integrity value of every stage's four layer files, as the tile
// map computes it at each load: the number of palette pairs plus the sum of
// all cell codes (an empty cell counts 65535), unsigned 32-bit. The game
// keeps these values in its map-check table.
//
// Usage: stagecheck <data folder> <stage count> [copy file]
//
// With a copy file the table is printed only when it differs from the copy
// already there, so a build shows it only when a value changed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ToolCommon.h"

using namespace tools;

namespace {

// The integrity value of one layer file; 0 when the file is missing.
uint32_t Integrity(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = bool(in);
  if (!in) return 0;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  auto section = [&](const std::string& open, const std::string& close) {
    std::vector<std::string> body;
    size_t start = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == open) {
        start = i;
        break;
      }
    if (start == lines.size()) Fail(path + ": no " + open + " line");
    size_t end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == close) {
        end = i;
        break;
      }
    for (size_t i = start + 1; i < end; ++i) body.push_back(lines[i]);
    return body;
  };
  uint32_t value = 0;
  for (const std::string& l : section("<PALETTE>", "</PALETTE>")) {
    size_t fields = l.empty() ? 0 : size_t(std::count(l.begin(), l.end(), ',')) + 1;
    if (fields % 2 != 0) Fail(path + ": a palette line with an odd number of fields");
    value += uint32_t(fields / 2);
  }
  for (const std::string& l : section("<DATA>", "</DATA>"))
    for (size_t p = 0; p + 1 < l.size(); p += 4) {
      std::string group = l.substr(p, 4);
      uint32_t v = 0;
      bool ok = !group.empty();
      for (char c : group) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (d < 0) ok = false;
        v = v * 16 + uint32_t(d < 0 ? 0 : d);
      }
      value += ok ? v : 0;
    }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) Fail("usage: stagecheck <data folder> <stage count> [copy file]");
  const int count = std::stoi(argv[2]);
  const char* const ext[4] = {".map", ".map2", ".map3", ".map4"};
  std::ostringstream text;
  text << "Map check values (stage index: water, ground, objects, markers):\n";
  for (int s = 0; s < count; ++s) {
    text << "  {";
    for (int l = 0; l < 4; ++l) {
      bool found = false;
      uint32_t v = Integrity(JoinPath(argv[1], "Stage" + std::to_string(s + 1) + ext[l]), found);
      if (!found) Fail("Stage" + std::to_string(s + 1) + ext[l] + " is missing");
      text << v << "u" << (l < 3 ? ", " : "");
    }
    text << "},  // " << s << " Stage" << s + 1 << "\n";
  }
  if (argc == 3) {
    std::cout << text.str();
    return 0;
  }
  std::ifstream old(argv[3], std::ios::binary);
  std::ostringstream before;
  if (old) before << old.rdbuf();
  if (!old || before.str() != text.str()) std::cout << text.str();
  old.close();
  // Written every time: the build's record of the step is the file's date.
  WriteFile(argv[3], text.str());
  return 0;
}
