// Checks the integrity value of every stage's four layer files, as the tile
// map computes it at each load (the number of palette pairs plus the sum of
// all cell codes, an empty cell counting 65535, unsigned 32-bit), against the
// game's map-check table, which the game compares at every stage start.
//
// Usage: stagecheck <data folder> <table file>
//
// The built values go into the table file, ready to be copied into the game's
// table. When they match it the check prints nothing; when one differs it
// names each layer that differs and the table file on the error output and
// exits with 1, so the build stops there until the two agree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "game/StageTables.h"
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
  if (argc != 3) Fail("usage: stagecheck <data folder> <table file>");
  const TMapCheckTable& shipped = ShippedMapChecks();
  const char* const ext[4] = {".map", ".map2", ".map3", ".map4"};
  std::ostringstream text, differs;
  text << "// The map-check values of the built stages (stage index: water, ground, objects,\n"
          "// markers), ready for the game's table (kShippedMapChecks, game/StageTables.cpp).\n"
          "// Stage9 and Stage10 are copies of Stage8 that no play enters.\n";
  for (int s = 0; s < static_cast<int>(shipped.size()); ++s) {
    text << "    {";
    for (int l = 0; l < 4; ++l) {
      const std::string file = "Stage" + std::to_string(s + 1) + ext[l];
      bool found = false;
      const uint32_t v = Integrity(JoinPath(argv[1], file), found);
      if (!found) Fail(file + " is missing");
      const uint32_t expected = ExpectedLayerCheckIn(shipped, s, l);
      if (v != expected)
        differs << "  " << file << ": built " << v << "u, the table holds " << expected << "u\n";
      text << v << "u" << (l < 3 ? ", " : "");
    }
    text << "},  // " << s << ": Stage" << s + 1 << "\n";
  }
  WriteFile(argv[2], text.str());
  if (!differs.str().empty()) {
    std::cerr << "stagecheck: the game's map-check table (kShippedMapChecks, game/StageTables.cpp) does not hold "
                 "the values of the built stages, and the game would refuse them:\n"
              << differs.str() << "The built values, for the table, are in " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
