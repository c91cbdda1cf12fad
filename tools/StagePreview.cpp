// Draws a stage as the game first shows it, for the people who design the
// stages: the water and ground layers with the hero, the balls and the
// enemies standing on their start cells, in the 156 x 120 play picture.
//
// Usage: stagepreview <data folder> <stem> <out.bmp>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/ToolCommon.h"

using namespace tools;

namespace {

// Draw puts the frame's point (hx, hy) on the position it is given; sx and sy are the frame's top
// left corner, the same in sheet and mask.
struct Frame {
  int w, h, hx, hy, sx, sy;
  std::string kind, paramA;
};

struct Set {
  Picture sheet, mask;
  std::map<std::string, Frame> first;  // chip name -> its first frame
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path + ": cannot be read");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads n bytes, lowest first: 34 12 gives 0x1234. Callers make sure that at + n lies within b and
// that n is at most 4.
uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// The 24-bit bitmaps the chip builder writes (bottom-up, rows padded to 4 bytes).
Picture ReadBmp(const std::string& path) {
  std::string b = Slurp(path);
  // The length test comes first, since the header fields read here and below all lie within the
  // first 54 bytes.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le(b, 28, 2) != 24) Fail(path + ": not a 24-bit bitmap");
  int w = int(Le(b, 18, 4)), h = int(Le(b, 22, 4));
  size_t offset = Le(b, 10, 4), stride = (size_t(w) * 3 + 3) & ~size_t(3);
  // A negative height, which marks a top-down bitmap, is refused too. The size test keeps every
  // read in the loop inside b.
  if (w <= 0 || h <= 0 || offset + stride * size_t(h) > b.size()) Fail(path + ": damaged");
  Picture p(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row 0 of the picture is the last one stored. The bytes lie blue, green, red, so Le returns
      // them as 0xRRGGBB.
      size_t at = offset + size_t(h - 1 - y) * stride + size_t(x) * 3;
      p.At(x, y) = Le(b, at, 3);
    }
  return p;
}

Set ReadSet(const std::string& folder, const std::string& base) {
  Set s;
  s.sheet = ReadBmp(JoinPath(folder, base + ".bmp"));
  s.mask = ReadBmp(JoinPath(folder, base + "_Mask.bmp"));
  std::istringstream lines(Slurp(JoinPath(folder, base + ".spr")));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::string piece;
    // Short lines are padded below so that f[10] and f[11] can be read; the numbers f[3] to f[8]
    // have to be there, as std::stoi throws on an empty string.
    std::istringstream fields(line);
    while (std::getline(fields, piece, ',')) f.push_back(piece);
    while (f.size() < 13) f.push_back("");
    if (s.first.count(f[0])) continue;
    s.first[f[0]] = {std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]),
                     std::stoi(f[7]), std::stoi(f[8]), f[10], f[11]};
  }
  return s;
}

void Draw(Picture& out, const Set& set, const std::string& chip, int x, int y) {
  auto it = set.first.find(chip);
  if (it == set.first.end()) return;
  const Frame& f = it->second;
  for (int py = 0; py < f.h; ++py)
    for (int px = 0; px < f.w; ++px) {
      int dx = x - f.hx + px, dy = y - f.hy + py;
      // Cells beyond the picture are drawn as well, so this cut is what keeps out.At inside the
      // pixels.
      if (dx < 0 || dy < 0 || dx >= out.width || dy >= out.height) continue;
      // A mask pixel whose low byte is not 0 is see-through; 0 lets the sheet cover what was drawn
      // before.
      if (set.mask.At(f.sx + px, f.sy + py) & 0xFF) continue;
      out.At(dx, dy) = set.sheet.At(f.sx + px, f.sy + py);
    }
}

// The chip names of a layer's cells, row by row.
std::vector<std::string> ReadLayer(const std::string& path) {
  std::istringstream lines(Slurp(path));
  std::string line;
  std::map<int, std::string> palette;
  std::vector<std::string> cells;
  // 0 is outside both sections, 1 in the palette, 2 in the cells; the size lines at the top fall
  // under 0 and are passed over.
  int part = 0;
  while (std::getline(lines, line)) {
    if (line == "<PALETTE>") part = 1;
    else if (line == "</PALETTE>" || line == "</DATA>") part = 0;
    else if (line == "<DATA>") part = 2;
    else if (part == 1) {
      std::istringstream f(line);
      std::string name, code;
      while (std::getline(f, name, ',') && std::getline(f, code, ',')) palette[std::stoi(code)] = name;
    } else if (part == 2) {
      for (size_t i = 0; i + 4 <= line.size(); i += 4) {
        int code = std::stoi(line.substr(i, 4), nullptr, 16);
        // A code the palette lacks gets an empty name from operator[] and so counts as an empty
        // cell.
        cells.push_back(code == 0xFFFF ? "" : palette[code]);
      }
    }
  }
  // main indexes up to 29 * 30 + 29 = 899, so a short layer is filled up with empty cells.
  cells.resize(900);
  return cells;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Fail("usage: stagepreview <data folder> <stem> <out.bmp>");
  const std::string dir = argv[1], stem = argv[2];
  std::map<std::string, Set> sets;
  for (const char* base : {"Bg", "gelto_rt", "geltodama", "enemy", "enemy2", "water_mon", "karasu", "shadows",
                           "fairly"})
    sets[base] = ReadSet(dir, base);
  std::vector<std::string> layers[4];
  const char* ext[4] = {".map", ".map2", ".map3", ".map4"};
  for (int l = 0; l < 4; ++l) layers[l] = ReadLayer(JoinPath(dir, stem + ext[l]));
  Picture out(156, 120, 0);
  // The view starts two cells in: cell (2, 2) lands on pixel (0, 0), and the picture spans columns
  // 2 to 14 and rows 2 to 11.
  auto tl = [](int c, int r) { return std::make_pair(c * 12 - 24, r * 12 - 24); };
  for (int l = 0; l < 2; ++l)
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 30; ++c) {
        auto [x, y] = tl(c, r);
        if (!layers[l][size_t(r * 30 + c)].empty()) Draw(out, sets["Bg"], layers[l][size_t(r * 30 + c)], x, y);
      }
  // Figures come after both tile layers so that no tile covers them, and a lower row is drawn over
  // the one above it. Each shadow goes before its body; the offsets lead from the cell's corner to
  // the frame's (hx, hy) point.
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 30; ++c) {
      auto [x, y] = tl(c, r);
      const std::string& o = layers[2][size_t(r * 30 + c)];
      const std::string& m = layers[3][size_t(r * 30 + c)];
      if (o == "gelto1") {
        Draw(out, sets["gelto_rt"], "shadow_r", x + 6, y + 10);
        Draw(out, sets["gelto_rt"], "jump_r", x + 6, y + 10);
      } else if (o == "chibidama") {
        Draw(out, sets["geltodama"], "chibishadow1", x + 5, y + 6);
        Draw(out, sets["geltodama"], "chibidama1", x + 6, y + 3);
      } else if (o == "enemy1") {
        Draw(out, sets["shadows"], "shadow7", x + 6, y + 7);
        Draw(out, sets["enemy"], "Walker1D", x + 6, y + 7);
      } else if (o == "hopper1" || o == "hopper2") {
        Draw(out, sets["shadows"], "shadow8", x + 6, y + 7);
        Draw(out, sets["enemy2"], o == "hopper1" ? "hop1" : "hop2", x + 5, y + 10);
      } else if (o == "gyojin1") {
        Draw(out, sets["water_mon"], "inwater1", x + 6, y + 10);
      } else if (o == "karasu1" || o == "karasu1_onstage") {
        Draw(out, sets["shadows"], "shadow7", x + 5, y + 5);
        // Drawn 20 pixels above its shadow, so that it seems to hang in the air.
        Draw(out, sets["karasu"], "karasu_d", x + 5, y - 15);
      } else if (o == "block") {
        Draw(out, sets["enemy"], "pole1", x + 6, y + 8);
      } else if (o == "block_pole2") {
        Draw(out, sets["enemy"], "pole2", x + 6, y + 8);
      } else if (o == "block_rock1") {
        Draw(out, sets["enemy"], "rock1", x + 6, y + 10);
      } else if (o == "block_rock2") {
        Draw(out, sets["enemy"], "rock2", x + 6, y + 10);
      } else if (o == "multibrimble1") {
        Draw(out, sets["enemy"], "aotuno_d", x + 6, y + 7);
      }
      // Tested apart from the object, so one cell can show both.
      if (m == "TP") {
        Draw(out, sets["geltodama"], "shadow1", x + 6, y + 7);
        Draw(out, sets["geltodama"], "ohatama1", x + 7, y);
        Draw(out, sets["fairly"], "fairly1", x + 6, y - 9);
      }
    }
  WriteFile(argv[3], EncodeBmp24(out));
  return 0;
}
