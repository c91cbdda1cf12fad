// The data builders are deterministic: building every source again into a
// fresh folder gives the very bytes the game's folders hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/data/DataFiles.h"
#include "tests/game/TempFolder.h"

using namespace datatest;
namespace fs = std::filesystem;

namespace {

// The tools folder is the neighbour of GELTO_BIN_DIR: with /b/bin the chipset tool is
// /b/tools/chipset. The path must not end in a slash, since parent_path() would then drop just the
// slash and the result would lie inside the bin folder.
std::string Tool(const std::string& name) { return fs::path(GELTO_BIN_DIR).parent_path().string() + "/tools/" + name; }
std::string Source(const std::string& rel) { return std::string(GELTO_SOURCE_DIR) + "/data/" + rel; }

// Gives the raw status of std::system, which is 0 when the tool ends with 0. Callers compare it
// with zero and nothing else, as an exit code of 1 does not come back as 1 here. What the tool
// prints is dropped.
int RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A folder is listed in no set order, so the sort makes the tools run in the same order each time.
// rfind(prefix, 0) == 0 means "starts with", and the empty prefix accepts any name.
std::vector<fs::path> Sources(const std::string& folder, const std::string& prefix = "") {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(Source(folder)))
    if (e.path().extension() == ".txt" && e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
  std::sort(found.begin(), found.end());
  return found;
}

// Every file of the fresh folder equals the file of the same name in the game's folder.
void ExpectSameFiles(const TempFolder& fresh, const std::string& shipped) {
  // Without this count an empty fresh folder would pass, as the loop would have nothing to
  // compare.
  int compared = 0;
  // The loop goes over the fresh folder, so the game's folder may hold further files that these
  // tools did not build.
  for (const auto& e : fs::directory_iterator(fresh.Path)) {
    ++compared;
    std::string name = e.path().filename().string();
    EXPECT_EQ(ReadBytes(e.path().string()), ReadBytes(shipped + "/" + name)) << name << " differs";
  }
  EXPECT_GT(compared, 0);
}

}  // namespace

TEST(Rebuild, ChipSetsStagesAndStripComeOutTheSame) {
  TempFolder fresh("data_rebuild");
  // The chip sets come first: the stage tool below is handed the Bg.spr of the fresh folder, not
  // the game's own.
  for (const fs::path& src : Sources("chips"))
    ASSERT_EQ(RunTool(Tool("chipset") + " '" + src.string() + "' '" + fresh.Str() + "'"), 0) << src;
  // The prefix keeps legend.txt out: it lies in the same folder but is an input to each stage, not
  // a stage.
  for (const fs::path& src : Sources("stages", "Stage"))
    ASSERT_EQ(RunTool(Tool("stagemap") + " '" + Source("stages/legend.txt") + "' '" + fresh.File("Bg.spr") + "' '" +
                  src.string() + "' '" + fresh.Str() + "'"),
              0)
        << src;
  ASSERT_EQ(RunTool(Tool("strip") + " '" + Source("gra.txt") + "' '" + fresh.Str() + "'"), 0);
  ExpectSameFiles(fresh, DataDir());
}

TEST(Rebuild, EffectsAndMusicComeOutTheSame) {
  TempFolder fresh("sound_rebuild");
  ASSERT_EQ(RunTool(Tool("effects") + " '" + Source("sounds/effects.txt") + "' '" + fresh.Str() + "'"), 0);
  for (const fs::path& src : Sources("music"))
    ASSERT_EQ(RunTool(Tool("tune") + " '" + src.string() + "' '" + fresh.Str() + "'"), 0) << src;
  ExpectSameFiles(fresh, SoundDir());
}

TEST(Rebuild, ABrokenSourceStopsTheBuildWithItsPlace) {
  TempFolder folder("data_broken");
  // Each text is small and wrong in a way the tool must refuse: chip x defined twice, say, or one
  // track of 4 beside another of 3.
  struct Case {
    const char* tool;
    const char* file;
    const char* text;
  } cases[] = {
      {"chipset", "a.txt", "set a\ncolour K 000000\nchip x\n  frame 1 nothing\nend\n"},
      {"chipset", "a.txt", "set a\npic p 2 2\nKK\nK\nchip x\n  frame 1 p\nend\n"},
      {"chipset", "a.txt", "set a\ncolour K 000000\npic p 1 1\nK\nchip x\n  frame 1 p\nend\nchip x\n  frame 1 p\nend\n"},
      {"effects", "a.txt", "sound a\n  tone hum 100 100 0 1 1\nend\n"},
      {"effects", "a.txt", "sound a\n  seq square 0 0.1 1 : C5 H9\nend\n"},
      {"tune", "a.txt", "tune a\ntrack m square 0.2\n  C5:4\nend\ntrack b square 0.2\n  C3:3\nend\n"},
      {"tune", "a.txt", "tune a\npeak 0\ntrack m square 0.2\n  C5:4\nend\n"},
      {"tune", "a.txt", "tune a\npeak 1.5\ntrack m square 0.2\n  C5:4\nend\n"},
  };
  for (const Case& c : cases) {
    folder.Write(c.file, c.text);
    EXPECT_NE(RunTool(Tool(c.tool) + " '" + folder.File(c.file) + "' '" + folder.File("out") + "'"), 0) << c.text;
  }
}

// The build's stage check: over the built stages it prints nothing and keeps
// the table in its file; a changed stage stops it with the layer that differs
// on the error output, and the file holds the new values.
TEST(Rebuild, StageCheckIsQuietOverTheGamesTableAndStopsAtAChangedStage) {
  TempFolder folder("map_check");
  const std::string data = folder.File("Data");
  fs::create_directories(data);
  // The check runs over copies, so that one can be changed further down without touching the
  // game's folder. The extension test is a prefix too, which takes in .map2, .map3 and .map4.
  for (const auto& e : fs::directory_iterator(DataDir()))
    if (e.path().filename().string().rfind("Stage", 0) == 0 && e.path().extension().string().rfind(".map", 0) == 0)
      fs::copy_file(e.path(), fs::path(data) / e.path().filename());
  const std::string copy = folder.File("map_check.txt");
  const std::string printed = folder.File("printed.txt");
  const std::string told = folder.File("told.txt");
  // Runs the tool with its two output streams kept apart in files, which RunTool would throw away.
  // Each call writes over the files of the call before.
  auto check = [&](int status) {
    EXPECT_EQ(std::system((Tool("stagecheck") + " '" + data + "' '" + copy + "' >'" + printed + "' 2>'" + told + "'")
                              .c_str()),
              status);
    EXPECT_EQ(ReadBytes(printed), "");
  };

  check(0);
  EXPECT_EQ(ReadBytes(told), "");
  // Read now, because the second check replaces this file.
  const std::string table = ReadBytes(copy);
  // The row lists the layers in order, so its second value, 54328593, belongs to Stage1.map2, the
  // file changed below.
  EXPECT_NE(table.find("{54787261u, 54328593u, 54918635u, 58523047u},  // 0: Stage1\n"), std::string::npos) << table;
  EXPECT_NE(table.find("// 9: Stage10\n"), std::string::npos) << table;

  // One cell of the first stage's ground changes.
  const std::string ground = data + "/Stage1.map2";
  std::string text = ReadBytes(ground);
  size_t cell = text.find("<DATA>\n");
  ASSERT_NE(cell, std::string::npos);
  // Steps over the 7 characters of "<DATA>\n" to the first character of the first data line.
  cell += 7;
  // Swapping one digit for another leaves the file's length and layout as they were, so the value
  // of the cell is all that changes.
  text[cell] = text[cell] == '0' ? '1' : '0';
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // tool reads the file.
  std::ofstream(ground, std::ios::binary) << text;
  // std::system gives a wait status with the exit code in its second byte: exit code 1 reads as 1
  // * 256 = 256.
  check(256);
  const std::string why = ReadBytes(told);
  EXPECT_NE(why.find("game/StageTables.cpp"), std::string::npos) << why;
  EXPECT_NE(why.find("  Stage1.map2: built "), std::string::npos) << why;
  EXPECT_NE(why.find("u, the table holds 54328593u\n"), std::string::npos) << why;
  // The colon matters: "Stage1.map" alone would also be found in "Stage1.map2: built".
  EXPECT_EQ(why.find("Stage1.map:"), std::string::npos) << "only the layer that differs: " << why;
  EXPECT_NE(why.find("The built values, for the table, are in " + copy + "\n"), std::string::npos) << why;
  const std::string changed = ReadBytes(copy);
  EXPECT_NE(changed, table);
  EXPECT_EQ(changed.find("54328593u"), std::string::npos) << changed;
}
