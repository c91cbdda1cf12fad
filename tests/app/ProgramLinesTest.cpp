// Runs the real program over files and fonts a player's system may hold
// against it: each is named in one line of its own on standard error, and
// the game either ends at once through its fatal exit or plays on.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/TextLines.h"
#include "support/NoFonts.h"
#include "support/ProgramRun.h"
#include "support/Xvfb.h"

namespace {
namespace fs = std::filesystem;
using namespace xvfb;
using namespace program;

// The Latin font the set-up command installs (fonts-dejavu-core).
const fs::path kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

TEST(ProgramLines, AHostileFileOrFontIsNamedInOneLineAndTheGameEndsOrPlaysOn) {
  if (!fs::exists(kLatinFont)) GTEST_SKIP() << kLatinFont << " is not installed (fonts-dejavu-core)";
  RunFolder run;
  struct Case {
    const char* name;
    // Damages the copy of the program's folder (or its environment) and gives
    // the one line the program writes on standard error.
    std::function<std::string(const fs::path& game, std::map<std::string, std::string>& env)> damage;
    bool ends;  // through the fatal exit at the start, else it plays on
  } cases[] = {
      {"stage_list_of_too_many_lines",
       [](const fs::path& game, auto&) {
         std::ofstream(game / "Data" / "gelto.spr", std::ios::binary)
             << "Stage1\n" << std::string(platform::kMaxTextLines, '\n');
         return "Fatal error: the stage list gelto.spr cannot be read: it has more than 1048576 lines";
       },
       true},
      {"stage_list_too_large",
       [](const fs::path& game, auto&) {
         std::ofstream(game / "Data" / "GELTO.SPR", std::ios::binary)
             << "Stage1\r\n" << std::string(platform::kMaxTextFileBytes, 'x');
         return "Fatal error: the stage list GELTO.SPR cannot be read: it is larger than 16777216 bytes";
       },
       true},
      {"ranking_cut_short",
       [](const fs::path& game, auto&) {
         // A table of twelve records of 43 bytes, cut inside the second one's Order.
         const fs::path ranking = game / "Data" / "ranking.dat";
         std::string table;
         for (int i = 0; i < 12; ++i) {
           const std::string fields = std::string("\xE8\xFD\0\0", 4) + std::string("\x04\0\0\0NAME", 8) +
                                      std::string(16, '\0') + std::string("\x02\0\0\0AB", 6) +
                                      std::string("\x05\0\0\0[1-1]", 9);
           table += fields;
         }
         std::ofstream(ranking, std::ios::binary) << std::string("\x0C\0\0\0", 4) + table.substr(0, 43 + 14);
         return fs::canonical(ranking).string() +
                " is damaged (it ends inside record 2 of 12): the high scores start blank.";
       },
       false},
      {"ranking_of_too_many_records",
       [](const fs::path& game, auto&) {
         const fs::path ranking = game / "Data" / "ranking.dat";
         std::ofstream(ranking, std::ios::binary) << std::string("\x0D\0\0\0", 4);
         return fs::canonical(ranking).string() +
                " is damaged (the record count is 13, outside 0 to 12): the high scores start blank.";
       },
       false},
      {"latin_font_only",
       [&run](const fs::path& game, auto& env) {
         const fs::path fonts = run.Path / "latin_fonts";
         fs::create_directories(fonts);
         fs::copy_file(kLatinFont, fonts / kLatinFont.filename(), fs::copy_options::overwrite_existing);
         env["FONTCONFIG_FILE"] = nofonts::WriteFontConfig(run.Path, fonts).string();
         // Two role fonts named: the line still comes once.
         std::ofstream(game / "Data" / "Gelto.ini")
             << "[ID]\r\nName=Gelto\r\n[Font]\r\nNAME_Caption=IPAGothic\r\nNAME_Other=Tahoma\r\n";
         return std::string("The font \"DejaVu Sans\" found for \"IPAGothic\" has no Japanese characters: the "
                            "game's texts show as boxes.");
       },
       false},
      {"kana_font_only",
       [&run](const fs::path&, auto& env) {
         // Kana and no kanji: the title's and the menus' kanji show as boxes.
         const fs::path fonts = run.Path / "kana_fonts";
         fs::create_directories(fonts);
         std::ofstream(fonts / "kana.bdf", std::ios::binary)
             << nofonts::BitmapFont("Gelto Kana Only", {{0x20, 0x7E}, {0x3000, 0x30FF}});
         env["FONTCONFIG_FILE"] = nofonts::WriteFontConfig(run.Path, fonts).string();
         return std::string("The font \"Gelto Kana Only\" found for \"sans-serif\" lacks characters of the game's "
                            "texts (月, 番, 外, 編, 来, 襲, 選, 択, 終, 了, ！): they show as boxes.");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path game = run.Path / c.name;
    std::error_code ec = CopyProgram(game);
    ASSERT_FALSE(ec) << "the program folder could not be copied: " << ec.message();
    auto env = ProgramEnv(run.Path);
    env["SDL_VIDEODRIVER"] = "dummy";
    const std::string line = c.damage(game, env);
    const std::string ranking = Contents(game / "Data" / "ranking.dat");
    const fs::path log = run.Path / (std::string(c.name) + ".log");
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = Spawn({(game / "Gelto").string()}, env, log.string());
    if (c.ends) {
      const int rc = WaitExit(pid, 20);
      if (rc == -1) Stop(pid);
      EXPECT_EQ(rc, 1) << "the fatal status";
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "at the start";
    } else {
      // The title's texts are drawn and measured in several fonts meanwhile.
      std::this_thread::sleep_for(std::chrono::seconds(3));
      EXPECT_EQ(WaitExit(pid, 0), -1) << "the game plays on";
      const int rc = Terminate(pid);
      EXPECT_EQ(rc, 0) << "the program ends by itself when asked to close";
      if (!ranking.empty()) {
        EXPECT_EQ(Contents(game / "Data" / "ranking.dat"), ranking) << "the high scores are saved only at a game over";
      }
    }
    if (c.ends) {
      // Without a window the message box is told on standard error too: the
      // fatal line is the one that says why.
      std::istringstream lines(Contents(log));
      std::string fatal;
      for (std::string l; std::getline(lines, l);)
        if (l.rfind("Fatal error: ", 0) == 0) fatal += l + "\n";
      EXPECT_EQ(fatal, line + "\n") << "one line, once";
    } else {
      EXPECT_EQ(Contents(log), line + "\n") << "one line, once";
    }
  }
}
