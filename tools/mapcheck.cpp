// mapcheck: prints the integrity value of a ".map" tile map, the number the
// game's map-check table holds for each stage layer.
//
//   mapcheck FILE.map
//
// Prints the value in decimal. A file the game would not load prints the
// reason on the error output and exits with 1.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/TextLines.h"
#include "sprites/BgMapFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mapcheck FILE.map\n");
    return 2;
  }
  std::vector<std::string> lines;
  if (!platform::ReadTextLines(argv[1], lines)) {
    std::fprintf(stderr, "%s: cannot read the file\n", argv[1]);
    return 1;
  }
  std::string error;
  std::optional<BgMapText> map = ParseBgMapText(lines, &error);
  if (!map) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>(map->IntegrityValue));
  return 0;
}
