// Builds the colour strip "gra.bmp": 252 colours in its top row that the
// balls cycle through, blended smoothly between the key colours of the source.
//
// Usage: strip <strip.txt> <output folder>
//   width N            pixels (at least 252)
//   height N
//   colour RRGGBB      key colours, spread evenly round the loop; the last
//                      blends back into the first
#include <cmath>

#include "tools/ToolCommon.h"

using namespace tools;

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: strip <strip.txt> <output folder>");
  int width = 252, height = 1;
  std::vector<uint32_t> keys;
  for (const SourceLine& at : ReadSource(argv[1])) {
    std::vector<std::string> w = Words(at.text);
    if (w.empty()) continue;
    if (w.size() != 2) Fail(at, "a line is width N, height N or colour RRGGBB");
    if (w[0] == "width") width = ToInt(at, w[1]);
    else if (w[0] == "height") height = ToInt(at, w[1]);
    else if (w[0] == "colour") {
      if (w[1].size() != 6 || w[1].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        Fail(at, "a colour is six hexadecimal digits");
      keys.push_back(uint32_t(std::stoul(w[1], nullptr, 16)));
    } else Fail(at, "unknown line " + w[0]);
  }
  if (width < 252 || width > 4096 || height < 1 || height > 64) Fail("the strip is 252 to 4096 wide, 1 to 64 high");
  if (keys.size() < 2) Fail("the strip needs at least two colours");
  Picture pic(width, height, 0);
  for (int x = 0; x < width; ++x) {
    // The loop runs over the first 252 pixels; any further ones repeat it.
    double pos = double(x % 252) / 252.0 * double(keys.size());
    size_t a = size_t(pos) % keys.size(), b = (a + 1) % keys.size();
    double t = pos - std::floor(pos);
    t = t * t * (3 - 2 * t);
    uint32_t c = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      double ca = (keys[a] >> shift) & 0xFF, cb = (keys[b] >> shift) & 0xFF;
      c |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    for (int y = 0; y < height; ++y) pic.At(x, y) = c;
  }
  WriteFile(JoinPath(argv[2], "gra.bmp"), EncodeBmp24(pic));
  return 0;
}
