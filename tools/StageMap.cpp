// Builds the four layer files of one stage from its text source: the water
// layer "<stem>.map", the ground "<stem>.map2", the objects "<stem>.map3" and
// the ball markers "<stem>.map4", each 30 x 30 cells of 12 x 12 pixels drawn
// with "Bg.spr".
//
// Usage: stagemap <legend.txt> <Bg.spr> <stage.txt> <output folder>
//
// The legend gives every letter a chip of "Bg.spr" and the fixed code that
// chip has in every stage file ("LETTER CHIP CODE" a line; "." is an empty
// cell). A stage source is "stage STEM" followed by four blocks
// "layer water|ground|objects|markers", each up to 30 rows of up to 30
// letters; missing cells are empty. Lines starting with "//" are comments.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/ToolCommon.h"

using namespace tools;

namespace {
constexpr int kSize = 30;
const char* const kLayers[4] = {"water", "ground", "objects", "markers"};
const char* const kExtensions[4] = {".map", ".map2", ".map3", ".map4"};

struct Entry {
  std::string chip;
  int code;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) Fail("usage: stagemap <legend.txt> <Bg.spr> <stage.txt> <output folder>");

  // The chips that the tile set really has.
  std::set<std::string> chipNames;
  {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) Fail(std::string(argv[2]) + ": cannot be read");
    std::string line;
    while (std::getline(in, line)) chipNames.insert(line.substr(0, line.find(',')));
  }

  std::map<char, Entry> legend;
  std::set<int> codes;
  for (const SourceLine& at : ReadSource(argv[1])) {
    // Legend letters include "#", so lines are split plainly; "//" starts a comment line.
    std::vector<std::string> w;
    {
      std::istringstream words(at.text);
      std::string word;
      while (words >> word) w.push_back(word);
    }
    if (w.empty() || w[0].rfind("//", 0) == 0) continue;
    if (w.size() != 3 || w[0].size() != 1) Fail(at, "a legend line is LETTER CHIP CODE");
    char c = w[0][0];
    int code = ToInt(at, w[2]);
    if (c == '.') Fail(at, "'.' is the empty cell");
    if (legend.count(c)) Fail(at, std::string("letter ") + c + " is given twice");
    if (code < 0 || code > 65534) Fail(at, "a code lies in 0 to 65534");
    if (!codes.insert(code).second) Fail(at, "code " + w[2] + " is given twice");
    if (!chipNames.count(w[1])) Fail(at, "Bg.spr has no chip " + w[1]);
    legend[c] = {w[1], code};
  }

  std::vector<SourceLine> lines = ReadSource(argv[3]);
  std::string stem;
  int layer = -1;
  std::vector<std::string> grids[4];
  bool seen[4] = {false, false, false, false};
  for (const SourceLine& at : lines) {
    if (at.text.rfind("//", 0) == 0) continue;
    std::vector<std::string> w = Words(at.text);
    if (!w.empty() && w[0] == "stage") {
      if (w.size() != 2) Fail(at, "stage takes the stem");
      stem = w[1];
      continue;
    }
    if (!w.empty() && w[0] == "layer") {
      if (w.size() != 2) Fail(at, "layer takes water, ground, objects or markers");
      layer = -1;
      for (int i = 0; i < 4; ++i)
        if (w[1] == kLayers[i]) layer = i;
      if (layer < 0) Fail(at, "unknown layer " + w[1]);
      if (seen[layer]) Fail(at, "layer " + w[1] + " is given twice");
      seen[layer] = true;
      continue;
    }
    if (layer < 0) {
      if (!w.empty()) Fail(at, "a grid row comes only after a layer line");
      continue;
    }
    if (at.text.empty()) continue;
    if (int(at.text.size()) > kSize) Fail(at, "a row holds at most 30 cells");
    for (char c : at.text)
      if (c != '.' && !legend.count(c)) Fail(at, std::string("letter '") + c + "' is not in the legend");
    grids[layer].push_back(at.text);
    if (int(grids[layer].size()) > kSize) Fail(at, "a layer holds at most 30 rows");
  }
  if (stem.empty()) Fail(std::string(argv[3]) + ": no stage line");
  for (int i = 0; i < 4; ++i)
    if (!seen[i]) Fail(std::string(argv[3]) + ": layer " + kLayers[i] + " is missing");

  for (int i = 0; i < 4; ++i) {
    std::map<int, std::string> used;  // code -> chip, in code order
    for (const std::string& row : grids[i])
      for (char c : row)
        if (c != '.') used[legend[c].code] = legend[c].chip;
    std::ostringstream out;
    out << "<BGMAP>\n12,12\n" << kSize << ',' << kSize << "\n<PALETTE>\n";
    for (const auto& [code, chip] : used) out << chip << ',' << code << "\n";
    out << "</PALETTE>\n<DATA>\n";
    for (int r = 0; r < kSize; ++r) {
      for (int c = 0; c < kSize; ++c) {
        char ch = r < int(grids[i].size()) && c < int(grids[i][r].size()) ? grids[i][r][c] : '.';
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", ch == '.' ? 0xFFFF : legend[ch].code);
        out << hex;
      }
      out << "\n";
    }
    out << "</DATA>\n";
    WriteFile(JoinPath(argv[4], stem + kExtensions[i]), out.str());
  }
  return 0;
}
