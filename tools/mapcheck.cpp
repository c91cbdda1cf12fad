// mapcheck: prints the integrity value of a ".map" tile map, the number the
// game's map-check table holds for each stage layer.
//
//   mapcheck FILE.map [CHIPS.spr]
//
// Prints the value in decimal. Without a chip set the map's text alone is
// read: every cell code must have a palette pair. With the chip set (the
// stages use "Bg.spr") the map is loaded exactly as the game loads it, so a
// palette name that the set lacks is found too. A map the game would not load
// prints the reason on the error output and exits with 1.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/TextLines.h"
#include "sprites/BgMap.h"
#include "sprites/BgMapFile.h"
#include "sprites/SpriteChips.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: mapcheck FILE.map [CHIPS.spr]\n");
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
  if (argc == 3) {
    TSpriteProvider provider(".");
    TBgMap loaded(&provider, 12, 12, 30, 30);
    if (!loaded.LoadFromFile(argv[1], argv[2])) {
      std::fprintf(stderr, "%s: does not load with the chip set %s: %s\n", argv[1], argv[2], loaded.LoadError.c_str());
      return 1;
    }
    if (loaded.IntegrityValue != map->IntegrityValue) {
      std::fprintf(stderr, "%s: the load and the text disagree (%u, %u)\n", argv[1],
                   static_cast<unsigned>(loaded.IntegrityValue), static_cast<unsigned>(map->IntegrityValue));
      return 1;
    }
  }
  std::printf("%u\n", static_cast<unsigned>(map->IntegrityValue));
  return 0;
}
