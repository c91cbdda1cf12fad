#pragma once
// The built data folders beside the program, and small readers the data
// tests share.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sprites/BgMap.h"
#include "sprites/SpriteChips.h"

namespace datatest {

inline std::string DataDir() { return std::string(GELTO_BIN_DIR) + "/Data"; }
inline std::string SoundDir() { return std::string(GELTO_BIN_DIR) + "/Sound"; }
inline std::string DataFile(const std::string& name) { return DataDir() + "/" + name; }
inline std::string SoundFile(const std::string& name) { return SoundDir() + "/" + name; }
inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The provider every data test loads with (the blend tables are built once).
inline const TSpriteProvider& Provider() {
  static TSpriteProvider provider(GELTO_BIN_DIR);
  return provider;
}

// A chip set of Data/ loaded once through the engine; an empty set when the
// load failed (the failure is reported by the test that loads every set).
inline const TSpriteChips& ChipSet(const std::string& base) {
  static std::map<std::string, std::unique_ptr<TSpriteChips>> sets;
  auto& slot = sets[base];
  if (!slot) {
    slot = std::make_unique<TSpriteChips>(&Provider());
    try {
      slot->LoadFromFile(DataFile(base + ".spr"));
    } catch (const ESpriteError&) {
    }
  }
  return *slot;
}

// The chip sets the game reads in this edition and those kept for later stages.
inline const std::vector<std::string>& ShippedSets() {
  static const std::vector<std::string> sets = {
      "Bg",     "gelto_rt", "gelto_lb", "gelto_back", "geltodama", "hamon",     "hamon2",   "score",
      "fairly", "shadows",  "enemy",    "enemy2",     "water_mon", "karasu",    "inkaotuno", "enemy3",
      "kame",   "boss1",    "breakmap", "ending"};
  return sets;
}

}  // namespace datatest
