// The chip sets in Data/: their files, their lines, and the chips, frame
// counts, waits and sizes the game's actors rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "sprites/ImageFiles.h"
#include "tests/data/DataFiles.h"

using namespace datatest;

namespace {

// std::getline drops the newline and yields nothing after a final one, so "a\nb" and "a\nb\n" both
// give two lines. A trailing newline can't be seen in the result, so the tests that care about it
// look at the raw text. A '\r' would stay at the end of its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Accepts one optional leading minus and then digits alone, so "12", "-3" and "007" pass while "",
// "-", "+5", " 5" and "1.0" fail. This is tighter than std::stoi, which skips leading blanks and
// ignores whatever follows the number. The size of the number is not checked.
bool StrictInt(const std::string& s) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  // A lone "-" has to be turned away here, because std::all_of returns true for an empty range.
  if (i == s.size()) return false;
  return std::all_of(s.begin() + long(i), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The chip belongs to the set that ChipSet keeps in a static map, so the pointer stays good across
// tests and must not be deleted. Callers assert that it isn't null before they read frames from
// it, either directly or through a table loop that runs first.
const TSpriteChip* Chip(const std::string& set, const std::string& name) {
  return ChipSet(set).ChipByName(name);
}

}  // namespace

TEST(DataFolder, HoldsNoFileTheGameWritesOrThatWouldChangeItsBehaviour) {
  // These are asserts because the directory_iterator below throws when its folder is missing.
  ASSERT_TRUE(Exists(DataDir()));
  ASSERT_TRUE(Exists(SoundDir()));
  for (const char* name : {"gelto.spr", "ranking.dat", "Gelto.ini", "Form.ini", "Stage11.map"})
    EXPECT_FALSE(Exists(DataFile(name))) << name;
  // The iterator visits the direct entries of the folder in no fixed order and does not go down
  // into subfolders.
  for (const auto& entry : std::filesystem::directory_iterator(DataDir())) {
    // extension() returns the last suffix with its dot, so "a.bmp.tmp" gives ".tmp" and is caught
    // by the last check.
    std::string ext = entry.path().extension().string();
    EXPECT_NE(ext, ".png") << entry.path();
    EXPECT_NE(ext, ".debug") << entry.path();
    EXPECT_NE(ext, ".tmp") << entry.path();
  }
}

TEST(ChipSetFiles, EverySetHasOneSheetAndAMaskOfItsSize) {
  for (const std::string& set : ShippedSets()) {
    SCOPED_TRACE(set);
    EXPECT_TRUE(Exists(DataFile(set + ".spr")));
    EXPECT_TRUE(Exists(DataFile(set + ".bmp")));
    // A sheet or mask in a second format would leave two candidates for the same picture. The
    // sheet is therefore allowed as .bmp alone and the mask as _Mask.bmp alone.
    for (const char* other : {".spb", ".png", ".jpg", "_Mask.spb", "_Mask.png", "_Mask.jpg"})
      EXPECT_FALSE(Exists(DataFile(set + other))) << other;
    auto sheet = LoadImageFile(DataFile(set + ".bmp"));
    auto mask = LoadImageFile(DataFile(set + "_Mask.bmp"));
    // Both pictures are dereferenced below. A failed assert leaves the whole test, so the sets
    // after the broken one are not examined in that run.
    ASSERT_TRUE(sheet && mask);
    EXPECT_EQ(sheet->Width(), mask->Width());
    EXPECT_EQ(sheet->Height(), mask->Height());
    // the key colour stays at (0, 0), for a loader that finds no mask
    const uint8_t* p = sheet->ScanLine(0);
    // A pixel is stored as blue, green, red, so p[2] is shifted to the top to build the usual
    // RRGGBB number. The expected value is magenta: red 255, green 0, blue 255.
    EXPECT_EQ((p[2] << 16) | (p[1] << 8) | p[0], 0xFF00FF);
  }
}

// Checks the raw text before the engine's own parser comes into play, so a malformed record is
// reported with its set and its line. Adding a field or a new free-text column to the .spr format
// means changing the counts and index ranges here too.
TEST(ChipSetFiles, LinesHaveThirteenPlainFieldsAndNoBlankLine) {
  for (const std::string& set : ShippedSets()) {
    SCOPED_TRACE(set);
    std::string text = ReadBytes(DataFile(set + ".spr"));
    // An assert, since back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
    EXPECT_NE(text.back(), '\n') << "no empty line after the last record";
    EXPECT_EQ(text.find('\r'), std::string::npos);
    auto sheet = LoadImageFile(DataFile(set + ".bmp"));
    ASSERT_TRUE(sheet);
    // Holds the name of each run of lines that has begun, including the one still in progress.
    std::set<std::string> finished;
    std::string running;
    for (const std::string& line : Lines(text)) {
      SCOPED_TRACE(line);
      ASSERT_FALSE(line.empty());
      EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; }));
      // The views point into line, which outlives them within this pass. They are copied into
      // strings because StrictInt and std::stoi take std::string. The split has to keep empty
      // fields, or a record ending in four empty columns would not count as thirteen.
      const std::vector<std::string_view> fields = SplitTextViews(line, ",");
      const std::vector<std::string> f(fields.begin(), fields.end());
      // Everything below indexes up to f[12], so a wrong count has to stop the test here.
      ASSERT_EQ(f.size(), 13u);
      EXPECT_FALSE(f[0].empty());
      // Indexes 1 to 8 are the numeric columns. The message counts from one, so a bad f[3] is
      // reported as field 4.
      for (int i = 1; i <= 8; ++i) EXPECT_TRUE(StrictInt(f[size_t(i)])) << "field " << i + 1;
      // a chip's frames stand together, and no name comes back later
      if (f[0] != running) {
        // A name is inserted when its run starts, not on each line. For the names a, a, b, a the
        // inserts are a, b, a, and the third one fails because a is already in the set.
        EXPECT_TRUE(finished.insert(f[0]).second) << "chip " << f[0] << " appears twice";
        running = f[0];
      }
      // The numeric check above doesn't stop the test, so a field without a number gets this far.
      // std::stoi then throws, and the test still ends as a failure.
      int w = std::stoi(f[3]), h = std::stoi(f[4]), x = std::stoi(f[7]), y = std::stoi(f[8]);
      EXPECT_GE(w, 1);
      EXPECT_GE(h, 1);
      // The right and bottom edges may touch the sheet's edge. On a sheet 48 wide, a frame 12 wide
      // fits at x = 36, where 36 + 12 = 48, but not at x = 37.
      EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= sheet->Width() && y + h <= sheet->Height()) << "frame off the sheet";
      // The last four columns carry text for the tiles alone, such as the kind and parameter that
      // the TileSet tests read back. In the other sets they must be there but empty.
      if (set != "Bg") {
        for (int i = 9; i < 13; ++i) EXPECT_TRUE(f[size_t(i)].empty()) << "free text outside the tile set";
      }
    }
  }
}

TEST(ChipSetFiles, EverySetLoadsThroughTheEngine) {
  for (const std::string& set : ShippedSets()) {
    // Loads a new object instead of going through ChipSet, which swallows ESpriteError and hands
    // back whatever was loaded. Here the exception itself has to show up as a failure.
    TSpriteChips chips(&Provider());
    bool loaded = false;
    // If the load throws, loaded keeps its false, so the next check fails too and names the same
    // set.
    EXPECT_NO_THROW(loaded = chips.LoadFromFile(DataFile(set + ".spr"))) << set;
    EXPECT_TRUE(loaded) << set;
    EXPECT_GT(chips.ChipCount(), 0) << set;
  }
}

TEST(ChipSetFiles, OnlyTheTileSetHasHitRectangles) {
  for (const std::string& set : ShippedSets())
    EXPECT_EQ(Exists(DataFile(set + ".rct")), set == "Bg") << set;
  std::vector<std::string> lines = Lines(ReadBytes(DataFile("Bg.rct")));
  // Compares the whole file, so a second rectangle or a changed number fails.
  // KindsAndParametersAreThoseTheGameReads checks the same rectangle after loading, and the two
  // have to be changed together.
  EXPECT_EQ(lines, std::vector<std::string>{"wall,0,0,0,11,11,ring,0"});
}

// Every chip the actors ask for, with the fewest frames each needs.
struct ChipNeed {
  const char* set;
  const char* chip;
  // A lower bound: extra frames are fine unless a test also checks the exact count.
  int minFrames;
};

// An actor that starts using another chip, or a later frame of one, needs its row here added or
// raised. The size table further down also leans on this list to prove that its chips exist.
const ChipNeed kChipNeeds[] = {
    {"gelto_rt", "jump_r", 8}, {"gelto_rt", "jump_t", 8}, {"gelto_rt", "wink_r", 3}, {"gelto_rt", "wink_t", 3},
    {"gelto_rt", "shadow_l", 1}, {"gelto_rt", "shadow_t", 1}, {"gelto_rt", "shadow_r", 1},
    {"gelto_rt", "shadow_b", 1}, {"gelto_rt", "damaged", 1}, {"gelto_rt", "shadow_dm", 1},
    {"gelto_lb", "jump_l", 8}, {"gelto_lb", "jump_b", 8}, {"gelto_lb", "wink_l", 3}, {"gelto_lb", "wink_b", 3},
    {"gelto_back", "left", 1}, {"gelto_back", "up", 1}, {"gelto_back", "right", 1}, {"gelto_back", "down", 1},
    {"geltodama", "ohatama1", 1}, {"geltodama", "shadow1", 1}, {"geltodama", "showtama1", 12},
    {"geltodama", "enterflash1", 1}, {"geltodama", "chibidama1", 1}, {"geltodama", "chibishadow1", 1},
    {"geltodama", "getchibi1", 9}, {"geltodama", "erasetama1", 1},
    {"hamon", "hamon1", 1}, {"hamon2", "hamon2", 1}, {"hamon2", "flash1", 1}, {"hamon2", "flash2", 1},
    {"hamon2", "flash3", 1}, {"hamon2", "flash4", 1}, {"hamon2", "hasami1", 1}, {"hamon2", "crown", 1},
    {"hamon2", "kame_v", 4},
    {"score", "0", 1}, {"score", "1", 1}, {"score", "2", 1}, {"score", "3", 1}, {"score", "4", 1},
    {"score", "5", 1}, {"score", "6", 1}, {"score", "7", 1}, {"score", "8", 1}, {"score", "9", 1},
    {"score", "10", 1}, {"score", "gelto1", 1}, {"score", "cursor3", 1}, {"score", "cursor3L", 1},
    {"score", "gelto2", 1}, {"score", "brimble", 1}, {"score", "orange", 1}, {"score", "grape", 1},
    {"score", "gyojin", 1}, {"score", "extra", 1}, {"score", "1up", 1}, {"score", "aotuno", 1},
    {"score", "mogura", 1}, {"score", "banpei", 1}, {"score", "keeper", 1}, {"score", "firepole", 1},
    {"fairly", "fairly1", 1}, {"fairly", "fshadow1", 1}, {"fairly", "erfairly1", 1}, {"fairly", "flash1", 1},
    {"fairly", "flash2", 3}, {"fairly", "first1", 1}, {"fairly", "middle1", 1}, {"fairly", "last1", 1},
    {"fairly", "first3", 1}, {"fairly", "middle3", 1}, {"fairly", "last3", 1}, {"fairly", "stone", 1},
    {"shadows", "shadow7", 1}, {"shadows", "shadow8", 1}, {"shadows", "shadow3", 1},
    {"enemy", "enemy1", 1}, {"enemy", "Walker1L", 1}, {"enemy", "Walker1U", 1}, {"enemy", "Walker1R", 1},
    {"enemy", "Walker1D", 1}, {"enemy", "brimbledmg", 1}, {"enemy", "pole1", 1}, {"enemy", "pole2", 1},
    {"enemy", "rock1", 1}, {"enemy", "rock2", 1}, {"enemy", "gameclear1", 1},
    {"enemy", "aotuno_l", 1}, {"enemy", "aotuno_u", 1}, {"enemy", "aotuno_r", 1}, {"enemy", "aotuno_d", 1},
    {"enemy", "aotuno_ls", 1}, {"enemy", "aotuno_us", 1}, {"enemy", "aotuno_rs", 1}, {"enemy", "aotuno_ds", 1},
    {"enemy", "aopause_l", 1}, {"enemy", "aopause_r", 1}, {"enemy", "aopush_l", 1}, {"enemy", "aopush_r", 1},
    {"enemy", "aoend_l", 1}, {"enemy", "aoend_r", 1}, {"enemy", "aotuno_dmg", 1}, {"enemy", "hop", 8},
    {"enemy", "hop_l", 8}, {"enemy", "hop_u", 8}, {"enemy", "hop_r", 8}, {"enemy", "brbound_l", 1},
    {"enemy", "brbound_u", 1}, {"enemy", "brbound_r", 1}, {"enemy", "brbound_d", 1}, {"enemy", "jump", 1},
    {"enemy", "jumpboard1", 1}, {"enemy", "jp_bound1", 1}, {"enemy", "jmpbrd_shadow", 1},
    {"enemy2", "hop1", 1}, {"enemy2", "hop2", 1}, {"enemy2", "front1", 1}, {"enemy2", "front2", 1},
    {"enemy2", "hopperdmg1", 1}, {"enemy2", "hopperdmg2", 1}, {"enemy2", "keeper1", 1},
    {"enemy2", "keeper_bl", 1}, {"enemy2", "keeper_dmg", 1}, {"enemy2", "mogura_l", 1},
    {"enemy2", "mogura_r", 1}, {"enemy2", "derumogu_l", 6}, {"enemy2", "derumogu_r", 6},
    {"enemy2", "irimogu_l", 4}, {"enemy2", "irimogu_r", 4}, {"enemy2", "mogura_dmg", 1},
    {"water_mon", "inwater1", 1}, {"water_mon", "outwater1", 26}, {"water_mon", "attack_l", 7},
    {"water_mon", "attack_u", 7}, {"water_mon", "attack_r", 7}, {"water_mon", "attack_d", 7},
    {"water_mon", "attackover", 2}, {"water_mon", "dameged", 2},
    {"karasu", "karasu_l", 1}, {"karasu", "karasu_u", 1}, {"karasu", "karasu_r", 1}, {"karasu", "karasu_d", 1},
    {"karasu", "attack_d", 1}, {"karasu", "atc_false", 1}, {"karasu", "attack_u", 1},
    {"karasu", "karasu_dmg", 1},
    {"inkaotuno", "aotuno_l", 2}, {"inkaotuno", "aotuno_u", 2}, {"inkaotuno", "aotuno_r", 2},
    {"inkaotuno", "aotuno_d", 2}, {"inkaotuno", "aotuno_dmg", 1}, {"inkaotuno", "Walker1L", 2},
    {"inkaotuno", "Walker1U", 2}, {"inkaotuno", "Walker1R", 2}, {"inkaotuno", "Walker1D", 2},
    {"inkaotuno", "brimbledmg", 1},
    {"Bg", "water", 1}, {"Bg", "GR", 1}, {"Bg", "HS1", 2}, {"Bg", "wall", 1}, {"Bg", "gelto1", 1},
    {"Bg", "chibidama", 1}, {"Bg", "enemy1", 1}, {"Bg", "gyojin1", 1}, {"Bg", "hopper1", 1},
    {"Bg", "hopper2", 1}, {"Bg", "karasu1", 1}, {"Bg", "block", 1}, {"Bg", "multibrimble1", 1},
    {"Bg", "TP", 1}, {"Bg", "PP", 1}, {"Bg", "BP", 1},
};

TEST(Chips, EveryChipTheGameAsksForExistsWithEnoughFrames) {
  for (const ChipNeed& need : kChipNeeds) {
    const TSpriteChip* chip = Chip(need.set, need.chip);
    // Stops at the first missing chip, since the next line reads through the pointer.
    ASSERT_NE(chip, nullptr) << need.set << ": " << need.chip;
    EXPECT_GE(chip->FrameCount(), need.minFrames) << need.set << ": " << need.chip;
  }
  // For these two chips a surplus frame is as wrong as a missing one, so the table's minimum isn't
  // enough. Both have a row in kChipNeeds, so the loop has already shown that the pointers aren't
  // null.
  EXPECT_EQ(Chip("Bg", "HS1")->FrameCount(), 2) << "a leaf has exactly a floating and a pressed frame";
  EXPECT_EQ(Chip("geltodama", "getchibi1")->FrameCount(), 9) << "the fade is given for nine frames";
}

// Chips whose end an actor waits for: a frame that never ends would stall it.
struct WaitedChip {
  const char* set;
  const char* chip;
  int framesWaited;  // the first frames that must end; 0 = all
};

// The showtama1 row is the one that doesn't wait for the whole chip. kChipNeeds asks for at least
// 12 frames and 11 of them must end, so the twelfth may hold for good. An actor that begins to
// wait on a chip's end needs a row here.
const WaitedChip kWaitedChips[] = {
    {"gelto_back", "left", 0}, {"gelto_back", "up", 0}, {"gelto_back", "right", 0}, {"gelto_back", "down", 0},
    {"geltodama", "showtama1", 11}, {"geltodama", "getchibi1", 0}, {"geltodama", "erasetama1", 0},
    {"hamon", "hamon1", 0}, {"hamon2", "hamon2", 0}, {"hamon2", "flash1", 0}, {"hamon2", "flash2", 0},
    {"hamon2", "flash3", 0}, {"hamon2", "flash4", 0}, {"hamon2", "hasami1", 0}, {"hamon2", "crown", 0},
    {"hamon2", "kame_v", 0}, {"score", "cursor3", 0}, {"score", "cursor3L", 0}, {"fairly", "erfairly1", 0},
    {"fairly", "flash1", 0}, {"fairly", "flash2", 0}, {"fairly", "stone", 0}, {"enemy2", "hop1", 0},
    {"enemy2", "hop2", 0}, {"enemy2", "keeper_bl", 0}, {"enemy2", "derumogu_l", 0}, {"enemy2", "derumogu_r", 0},
    {"enemy2", "irimogu_l", 0}, {"enemy2", "irimogu_r", 0}, {"water_mon", "outwater1", 0},
    {"water_mon", "attack_l", 0}, {"water_mon", "attack_u", 0}, {"water_mon", "attack_r", 0},
    {"water_mon", "attack_d", 0}, {"water_mon", "attackover", 0}, {"water_mon", "dameged", 0},
    {"karasu", "attack_d", 0}, {"karasu", "atc_false", 0}, {"enemy", "aotuno_ls", 0},
    {"enemy", "aotuno_us", 0}, {"enemy", "aotuno_rs", 0}, {"enemy", "aotuno_ds", 0},
    {"enemy", "aopause_l", 0}, {"enemy", "aopause_r", 0}, {"enemy", "aoend_l", 0}, {"enemy", "aoend_r", 0},
    {"enemy", "hop", 0}, {"enemy", "hop_l", 0}, {"enemy", "hop_u", 0}, {"enemy", "hop_r", 0},
    {"enemy", "brbound_l", 0}, {"enemy", "brbound_u", 0}, {"enemy", "brbound_r", 0},
    {"enemy", "brbound_d", 0}, {"enemy", "jp_bound1", 0}, {"Bg", "HS1", 0},
    {"enemy3", "banpei_ls", 0}, {"enemy3", "banpei_us", 0}, {"enemy3", "banpei_rs", 0},
    {"enemy3", "banpei_ds", 0}, {"enemy3", "firepole_l", 0}, {"enemy3", "firepole_r", 0},
    {"enemy3", "firemuzzle_l", 0}, {"enemy3", "firemuzzle_r", 0}, {"enemy3", "fireerase_l", 0},
    {"enemy3", "fireerase_r", 0}, {"enemy3", "mjfiremuzzle", 0}, {"enemy3", "mjfire_erase1", 0},
    {"enemy3", "mjfire_erase2", 0}, {"kame", "push_l", 0}, {"kame", "push_r", 0}, {"kame", "back_l", 0},
    {"kame", "back_r", 0}, {"kame", "kame_l", 0}, {"kame", "kame_u", 0}, {"kame", "kame_r", 0},
    {"kame", "kame_d", 0}, {"boss1", "golemattack1", 0}, {"boss1", "gs_shotend", 0},
    {"boss1", "golemwave1", 0}, {"boss1", "gs_erase", 0}, {"boss1", "tubo1", 0},
};

TEST(Chips, EveryFrameAnActorWaitsOnEnds) {
  for (const WaitedChip& w : kWaitedChips) {
    const TSpriteChip* chip = Chip(w.set, w.chip);
    ASSERT_NE(chip, nullptr) << w.set << ": " << w.chip;
    // The smaller number keeps GetFrame inside the chip when it has fewer frames than the row
    // names. Too few frames is then reported by the kChipNeeds test, not by a bad index here.
    int count = w.framesWaited == 0 ? chip->FrameCount() : std::min(w.framesWaited, chip->FrameCount());
    for (int i = 0; i < count; ++i)
      EXPECT_GE(chip->GetFrame(i)->Wait, 1) << w.set << ": " << w.chip << " frame " << i;
  }
}

// The kinds later stages place: their sets are shipped already, with the
// rules their classes rely on.
TEST(Chips, LaterKindsHaveTheChipsTheirClassesRead) {
  // Kept apart from kChipNeeds but checked in the same way. The firepole rows ask for 5 frames
  // because frame 4, counted from zero, is read below.
  const ChipNeed needs[] = {
      {"enemy3", "banpei_l", 1}, {"enemy3", "banpei_u", 1}, {"enemy3", "banpei_r", 1}, {"enemy3", "banpei_d", 1},
      {"enemy3", "banpei_ls", 1}, {"enemy3", "banpei_us", 1}, {"enemy3", "banpei_rs", 1},
      {"enemy3", "banpei_ds", 1}, {"enemy3", "banpei_dmg", 1}, {"enemy3", "firepole_ls", 1},
      {"enemy3", "firepole_rs", 1}, {"enemy3", "firepole_l", 5}, {"enemy3", "firepole_r", 5},
      {"enemy3", "firepoledmg_l", 1}, {"enemy3", "firepoledmg_r", 1}, {"enemy3", "firemuzzle_l", 1},
      {"enemy3", "firemuzzle_r", 1}, {"enemy3", "fire_l", 1}, {"enemy3", "fire_r", 1},
      {"enemy3", "fireerase_l", 1}, {"enemy3", "fireerase_r", 1}, {"enemy3", "fireshadow_l", 1},
      {"enemy3", "fireshadow_r", 1}, {"enemy3", "mjfiremuzzle", 1}, {"enemy3", "mjfire1", 1},
      {"enemy3", "mjfire_erase1", 1}, {"enemy3", "mjfire_erase2", 1}, {"enemy3", "mjfire_shadow", 1},
      {"kame", "ride_l", 1}, {"kame", "ride_u", 1}, {"kame", "ride_r", 1}, {"kame", "ride_d", 1},
      {"kame", "push_l", 1}, {"kame", "push_r", 1}, {"kame", "back_l", 1}, {"kame", "back_r", 1},
      {"kame", "damege", 1}, {"kame", "kame_l", 1}, {"kame", "kame_u", 1}, {"kame", "kame_r", 1},
      {"kame", "kame_d", 1}, {"boss1", "golem1", 1}, {"boss1", "golem_dmg", 1}, {"boss1", "golemattack1", 1},
      {"boss1", "gs_shotend", 1}, {"boss1", "statue", 1}, {"boss1", "alert2", 1}, {"boss1", "golemshadow1", 1},
      {"boss1", "golemwave1", 1}, {"boss1", "gs_erase", 1}, {"boss1", "tubo1", 1}, {"boss1", "tubo_l", 1},
      {"boss1", "tubo_r", 1}, {"boss1", "tb_stuff1", 1}, {"boss1", "tb_stuff10", 1}, {"boss1", "tb_water1", 1},
      {"boss1", "st_stuff1", 1}, {"boss1", "st_stuff6", 1}, {"boss1", "smoke1", 1}, {"boss1", "smoke2", 1},
      {"boss1", "nsmajyo_l", 1}, {"boss1", "nsmajyo_dmg", 1}, {"boss1", "nsmajyo_dead", 1},
      {"boss1", "majyo_l", 1}, {"boss1", "majyo_dmg", 1}, {"boss1", "stn_flash", 1}, {"breakmap", "large", 1},
      {"ending", "crown_l", 1}, {"ending", "crown_u", 1}, {"ending", "crown_r", 1}, {"ending", "crown_d", 1},
      {"ending", "crown_shadow", 1}, {"ending", "crown_drop", 1}, {"ending", "crown_water", 1},
      {"ending", "tokage", 1}, {"ending", "tokage_shadow", 1}, {"ending", "kinoko1", 1},
      {"ending", "akican1", 1}, {"ending", "mogura1", 1}, {"ending", "shadow1", 1},
  };
  for (const ChipNeed& need : needs) {
    const TSpriteChip* chip = Chip(need.set, need.chip);
    // The enemy3, kame, boss1 and breakmap chips that are dereferenced further down all have a row
    // in this table. Dropping such a row would let a missing chip crash the test instead of
    // failing it.
    ASSERT_NE(chip, nullptr) << need.set << ": " << need.chip;
    EXPECT_GE(chip->FrameCount(), need.minFrames) << need.set << ": " << need.chip;
  }
  // Adds up the waits of one pass through the chip: frames of 3, 4 and 5 give 12. A frame with a
  // wait of 0 adds nothing.
  auto total = [](const TSpriteChip* c) {
    int t = 0;
    for (int i = 0; i < c->FrameCount(); ++i) t += c->GetFrame(i)->Wait;
    return t;
  };
  // the pillar fires on frame 4
  for (const char* name : {"firepole_l", "firepole_r"}) EXPECT_GE(Chip("enemy3", name)->GetFrame(4)->Wait, 1);
  // a rider's charge and back-off take as long either way
  EXPECT_EQ(total(Chip("kame", "push_l")), total(Chip("kame", "push_r")));
  // Just the sums have to agree. The two directions may split the time over different frames.
  EXPECT_EQ(total(Chip("kame", "back_l")), total(Chip("kame", "back_r")));
  for (const char* name : {"kame_l", "kame_u", "kame_r", "kame_d"}) EXPECT_GE(total(Chip("kame", name)), 14) << name;
  EXPECT_LE(total(Chip("boss1", "tubo1")), 6) << "the pot breaks before the crow lands";
  // the witch's frames are placed in a 36 x 36 box by their hot spots
  for (const char* name : {"nsmajyo_l", "nsmajyo_dmg", "majyo_l", "majyo_dmg"}) {
    const TSpriteFrame* f = Chip("boss1", name)->GetFrame(0);
    // rfind with start 0 can match only at the very beginning, so this is a prefix test. The
    // nsmajyo chips take 16 as their base and the majyo chips 18.
    int baseX = std::string(name).rfind("ns", 0) == 0 ? 16 : 18;
    // Also keeps the margins in the next checks from going negative.
    EXPECT_LE(f->Width, 36);
    EXPECT_LE(f->Height, 36);
    // The picture is centred in the box, so its hot spot is the box's own less the left margin. A
    // majyo frame 30 wide has a margin of (36 - 30) / 2 = 3 and needs HotX 15. An odd width rounds
    // the margin down: 31 gives 2, so HotX 16.
    EXPECT_EQ(f->HotX, baseX - (36 - f->Width) / 2) << name;
    // The same sum downwards, with one base for both kinds: a frame 32 high has a margin of 2 and
    // needs HotY 24.
    EXPECT_EQ(f->HotY, 26 - (36 - f->Height) / 2) << name;
  }
  EXPECT_LE(Chip("boss1", "stn_flash")->GetFrame(0)->Width, 60);
  EXPECT_LE(Chip("boss1", "stn_flash")->GetFrame(0)->Height, 80);
  EXPECT_LE(Chip("enemy", "pole1")->GetFrame(0)->Width, 24);
  EXPECT_LE(Chip("enemy", "pole1")->GetFrame(0)->Height, 30);
  // the crumble patch covers the statue and the fallen golem
  const TSpriteFrame* patch = Chip("breakmap", "large")->GetFrame(0);
  EXPECT_GE(patch->Width, Chip("boss1", "statue")->GetFrame(0)->Width);
  EXPECT_GE(patch->Width, Chip("boss1", "golem_dmg")->GetFrame(0)->Width);
  EXPECT_GE(patch->Height, 8);
  // With its hot spot in the corner, the patch extends right and down from the point where it is
  // placed, so its full width counts towards the cover checked above.
  EXPECT_EQ(patch->HotX, 0);
  EXPECT_EQ(patch->HotY, 0);
}

TEST(Chips, TheMenuCursorsBlinkAtTheSamePace) {
  auto total = [](const TSpriteChip* c) {
    int t = 0;
    for (int i = 0; i < c->FrameCount(); ++i) t += c->GetFrame(i)->Wait;
    return t;
  };
  // Compares the length of a full cycle, not the single frames: waits of 20 and 20 match waits of
  // 10 and 30.
  EXPECT_EQ(total(Chip("score", "cursor3")), total(Chip("score", "cursor3L")));
}

TEST(Chips, TheExtraLifeEndsOnAVisibleFrame) {
  const TSpriteChip* chip = Chip("score", "1up");
  ASSERT_NE(chip, nullptr);
  // Frames count from zero, so the last one is at FrameCount() - 1.
  const TSpriteFrame* last = chip->GetFrame(chip->FrameCount() - 1);
  // One painted pixel is enough. The mask is black where the picture shows, so a zero byte marks a
  // painted pixel. Pixels are 3 bytes wide, and the first byte of each is the one looked at.
  bool painted = false;
  for (int y = 0; y < last->Mask->Height(); ++y)
    for (int x = 0; x < last->Mask->Width(); ++x) painted |= last->Mask->ScanLine(y)[x * 3] == 0;
  EXPECT_TRUE(painted);
}

// Pictures drawn through a fixed effect size are cut at its edges.
struct SizeLimit {
  const char* set;
  const char* chip;  // empty = every chip of the set
  // Upper bounds in pixels, both inclusive: a picture exactly this large still passes.
  int maxWidth, maxHeight;
};

// The rows without a chip name put one limit on a whole set, so a chip added to gelto_lb, hamon or
// hamon2 is covered at once. In the other sets a new chip needs its own row.
const SizeLimit kSizeLimits[] = {
    {"gelto_rt", "jump_r", 16, 16}, {"gelto_rt", "jump_t", 16, 16}, {"gelto_rt", "wink_r", 16, 16},
    {"gelto_rt", "wink_t", 16, 16}, {"gelto_rt", "damaged", 16, 16}, {"gelto_lb", "", 16, 16},
    {"geltodama", "ohatama1", 16, 16}, {"geltodama", "showtama1", 16, 16}, {"geltodama", "erasetama1", 16, 16},
    {"geltodama", "chibidama1", 16, 16}, {"geltodama", "getchibi1", 16, 16}, {"fairly", "fairly1", 16, 16},
    {"fairly", "erfairly1", 16, 16}, {"fairly", "first3", 16, 16}, {"fairly", "middle3", 16, 16},
    {"fairly", "last3", 16, 16}, {"shadows", "shadow7", 16, 16}, {"hamon", "", 46, 46}, {"hamon2", "", 46, 46},
    {"karasu", "attack_d", 70, 70}, {"score", "gelto1", 8, 8}, {"score", "0", 8, 8}, {"score", "9", 8, 8},
    {"score", "10", 16, 8}, {"score", "gelto2", 9, 8}, {"score", "brimble", 11, 7}, {"score", "orange", 11, 7},
    {"score", "grape", 11, 7}, {"score", "gyojin", 11, 7}, {"score", "extra", 11, 7}, {"score", "1up", 12, 9},
    {"score", "cursor3", 7, 8}, {"score", "cursor3L", 7, 8},
};

TEST(Chips, PicturesFitTheSizesTheyAreDrawnIn) {
  for (const SizeLimit& limit : kSizeLimits) {
    const TSpriteChips& set = ChipSet(limit.set);
    for (int c = 0; c < set.ChipCount(); ++c) {
      const TSpriteChip* chip = set.Chips(c);
      // A row whose name matches no chip skips everything and passes. Each chip named in the table
      // also has a row in kChipNeeds, so a missing one fails there.
      if (*limit.chip && chip->Name() != limit.chip) continue;
      for (int i = 0; i < chip->FrameCount(); ++i) {
        EXPECT_LE(chip->GetFrame(i)->Width, limit.maxWidth) << limit.set << ": " << chip->Name() << " " << i;
        EXPECT_LE(chip->GetFrame(i)->Height, limit.maxHeight) << limit.set << ": " << chip->Name() << " " << i;
      }
    }
  }
}

TEST(TileSet, EveryTileIsACellFromItsCorner) {
  const TSpriteChips& bg = ChipSet("Bg");
  // ChipSet returns an empty set when loading fails, and the loops below would then pass without
  // checking anything.
  ASSERT_GT(bg.ChipCount(), 0);
  for (int c = 0; c < bg.ChipCount(); ++c) {
    const TSpriteChip* chip = bg.Chips(c);
    for (int i = 0; i < chip->FrameCount(); ++i) {
      const TSpriteFrame* f = chip->GetFrame(i);
      SCOPED_TRACE(chip->Name() + " " + std::to_string(i));
      EXPECT_EQ(f->Width, 12);
      EXPECT_EQ(f->Height, 12);
      EXPECT_EQ(f->HotX, 0);
      EXPECT_EQ(f->HotY, 0);
      EXPECT_EQ(f->Tag, f->KindName);
      // Comparing with frame 0 lets other code read the kind from the first frame alone, as the
      // next test does.
      EXPECT_EQ(f->KindName, chip->GetFrame(0)->KindName) << "a tile keeps its kind on every frame";
    }
  }
}

TEST(TileSet, KindsAndParametersAreThoseTheGameReads) {
  // The chip name and the kind can differ. Variants of one kind are separate chips told apart by
  // paramA: karasu1 and karasu1_onstage are both of kind karasu1, with TimeWatch and OnStage.
  struct Case {
    const char* chip;
    const char* kind;
    const char* paramA;
  } cases[] = {
      {"water", "water", ""},      {"GR", "GR", ""},           {"HS1", "HS1", ""},
      {"wall", "wall", ""},        {"gelto1", "gelto1", ""},   {"chibidama", "chibidama", ""},
      {"enemy1", "enemy1", ""},    {"gyojin1", "gyojin1", ""}, {"hopper1", "hopper1", ""},
      {"hopper2", "hopper2", ""},  {"multibrimble1", "multibrimble1", ""},
      {"karasu1", "karasu1", "TimeWatch"}, {"karasu1_onstage", "karasu1", "OnStage"},
      {"block", "block", "pole1"}, {"block_pole2", "block", "pole2"}, {"block_rock1", "block", "rock1"},
      {"block_rock2", "block", "rock2"}, {"TP", "TP", "TP"}, {"PP", "PP", "PP"}, {"BP", "BP", "BP"},
  };
  for (const Case& c : cases) {
    const TSpriteChip* chip = Chip("Bg", c.chip);
    ASSERT_NE(chip, nullptr) << c.chip;
    EXPECT_EQ(chip->GetFrame(0)->KindName, c.kind) << c.chip;
    EXPECT_EQ(chip->GetFrame(0)->ParamA, c.paramA) << c.chip;
  }
  // the wall ring's rectangle covers its whole cell and is the only one of kind 0
  const TSpriteChips& bg = ChipSet("Bg");
  for (int c = 0; c < bg.ChipCount(); ++c)
    for (int i = 0; i < bg.Chips(c)->FrameCount(); ++i) {
      const TSpriteFrameRects& rects = bg.Chips(c)->GetFrame(i)->Rects;
      bool wall = bg.Chips(c)->Name() == "wall" && i == 0;
      // An assert, because Items(0) is read next and needs an entry. The expected count is 1 for
      // the first frame of wall and 0 for every other frame in the set.
      ASSERT_EQ(rects.Count(), wall ? 1 : 0) << bg.Chips(c)->Name();
      if (wall) {
        const TSpriteFrameRect& r = rects.Items(0);
        EXPECT_EQ(r.Kind, 0);
        // Right and bottom are inclusive: 0 to 11 is 12 pixels, the cell size that
        // EveryTileIsACellFromItsCorner demands.
        EXPECT_EQ(std::vector<int>({r.Left, r.Top, r.Right, r.Bottom}), std::vector<int>({0, 0, 11, 11}));
      }
    }
}

TEST(ColourStrip, HoldsAtLeast252ColoursInItsTopRow) {
  auto strip = LoadImageFile(DataFile("gra.bmp"));
  ASSERT_TRUE(strip);
  EXPECT_GE(strip->Width(), 252);
  EXPECT_GE(strip->Height(), 1);
  EXPECT_FALSE(Exists(DataFile("gra.spb")));
  // Each colour is packed into one number, so the set's size is the count of different colours.
  std::set<int> colours;
  for (int x = 0; x < 252; ++x) {
    const uint8_t* p = strip->ScanLine(0) + x * 3;
    colours.insert((p[2] << 16) | (p[1] << 8) | p[0]);
  }
  // The strip needs 252 columns, but not 252 different colours. If each colour filled two columns
  // there would be 126, which passes. With three columns each there would be 84, which fails.
  EXPECT_GT(colours.size(), 100u) << "a smooth cycle, not a few flat colours";
}
