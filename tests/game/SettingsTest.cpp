/*
 * Pins how the game's settings pick fonts, encode progress and survive a trip through the ini
 * file. The font tests hand ChooseFontsWith a probe that says which fonts exist and how wide a
 * fixed sample runs, then check the chosen default and the wide flags. Those flags in turn decide
 * how far caption text is lifted. The progress tests turn stage indexes into codes and back, and
 * the file tests reuse those codes when they compare saved bytes or load hand-written text. Every
 * file test works in its own TempFolder, so the ini files of different tests stay apart.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/BasicGameFormUnit.h"
#include "framework/TextFormat.h"
#include "game/GeltoOsara.h"
#include "game/Settings.h"
#include "platform/Font.h"
#include "platform/Cp932.h"
#include "support/NoFonts.h"
#include "support/TestDisk.h"
#include "tests/game/TempFolder.h"

namespace {

// A machine with the given fonts; each font measures the sample at its width.
class FakeFonts : public TFontProbe {
 public:
  // When false, Enumerate reports that no font list can be had, whatever widths holds.
  bool listable = true;
  std::map<std::string, int> widths;  // installed fonts and their sample widths
  std::string canvas = "ScreenFont";
  // The canvas font at each TextWidth call, in order, so a test can tell which fonts were measured
  // and that one was left out.
  std::vector<std::string> measured;

  bool Enumerate() override { return listable; }
  bool FontExists(const std::string& name) override {
    // The names are compared without regard to ASCII case, so a map holding "tahoma" answers for
    // "Tahoma". TextWidth looks the canvas name up exactly, so that same font measures the
    // fallback 120 there.
    for (const auto& [font, width] : widths)
      if (SameTextAscii(font, name)) return true;
    return false;
  }
  std::string CanvasFontName() override { return canvas; }
  void SetCanvasFont(const std::string& name, int) override { canvas = name; }
  int TextWidth(const std::string& text) override {
    EXPECT_EQ(text, TGeltoSettings::kWidthSample);
    measured.push_back(canvas);
    auto it = widths.find(canvas);
    // A font outside the map still gets a width, as text set in a missing font is drawn in some
    // other one. The value 120 lies below the wide limit, so a missing font counts as narrow.
    return it == widths.end() ? 120 : it->second;
  }
};

// Where no font is installed the default is the playfield's own font name and
// no role runs wide: each named role font is measured 0 wide.
void ChooseFontsWithoutAFace() {
  // The body runs as a plain function because nofonts::Run calls it inside the death test's child
  // process. Caption and other fonts are named on purpose, which shows that a zero width and not
  // an empty name keeps their flags false.
  TSystemFontProbe probe("ScreenFont");
  TGeltoSettings s;
  s.CaptionFontName = "IPAゴシック";
  s.OtherFontName = "Tahoma";
  s.ChooseFontsWith(probe);
  EXPECT_EQ(s.DefaultFontName, "ScreenFont");
  EXPECT_FALSE(s.DefaultWide);
  EXPECT_FALSE(s.CaptionWide);
  EXPECT_FALSE(s.OtherWide);
  EXPECT_FALSE(s.ClearLogoWide);
  EXPECT_EQ(TGeltoSettings::FontWidthTest(probe, "IPAゴシック"), 0);
  EXPECT_EQ(s.FontYOffset(frCaption, 10), 10);
}

}  // namespace

// The first font measured, the default, is the one the line names.
TEST(ChooseFontsWithNoFontInstalled, TheDefaultIsTheScreensFontAndNoRoleRunsWide) {
  // The threadsafe style runs the test binary again for the child instead of only forking, so the
  // child does not start as a copy of a process that already has threads or font state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(nofonts::Run(ChooseFontsWithoutAFace), ::testing::ExitedWithCode(0),
              nofonts::Stderr("No font found for \"ScreenFont\" (the system lists no fonts): the game runs "
                              "without its texts.\n"));
}

// Codes exist for indexes 0 to 29 only; the neighbours -1 and 30 give an empty string, which is
// also what "no progress" looks like in the file.
TEST(ProgressCodes, ThirtyDistinctCodesOfEightLettersAndDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 30; ++i) {
    std::string code = TGeltoSettings::ClearedCodeOf(i);
    ASSERT_EQ(code.size(), 8u) << i;
    // The cast matters because isalnum is undefined for negative values, which a plain char may
    // hold.
    for (char ch : code) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << code;
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), 30u);
  EXPECT_EQ(TGeltoSettings::ClearedCodeOf(-1), "");
  EXPECT_EQ(TGeltoSettings::ClearedCodeOf(30), "");
  EXPECT_EQ(TGeltoSettings::ClearedCodeOf(-2), "");
}

// A code is matched exactly: a leading blank or lower-case letters make it unknown. Unknown text
// reads as index 0, while empty text reads as -1, so the two must not be confused. Valid codes
// above 7 come back as 7, as with the code of stage 12.
TEST(ProgressCodes, ReadBackCappedAtTheLastPlayedStage) {
  struct Case { std::string code; int index; } cases[] = {
      {TGeltoSettings::ClearedCodeOf(3), 3},  {TGeltoSettings::ClearedCodeOf(0), 0},
      {TGeltoSettings::ClearedCodeOf(7), 7},  {TGeltoSettings::ClearedCodeOf(12), 7},
      {TGeltoSettings::ClearedCodeOf(29), 7}, {"", -1},
      {"nonsense", 0},                         {" " + TGeltoSettings::ClearedCodeOf(3), 0},
      {LowerAscii(TGeltoSettings::ClearedCodeOf(3)), 0}};
  for (const auto& c : cases) EXPECT_EQ(TGeltoSettings::ClearedIndexOf(c.code), c.index) << c.code;
}

// Clearing a stage counts only when it opens a later group than the one already reached. From -1,
// stage 3 changes nothing but stage 4 is stored. From 4, stages 5 and 7 are in the same group and
// leave 4, while stage 10 moves on and is then capped to 7.
TEST(ProgressCodes, ProgressMovesOnOnlyIntoALaterWorld) {
  struct Case { int before, cleared, after; } cases[] = {
      {-1, 0, -1}, {-1, 3, -1}, {-1, 4, 4}, {4, 5, 4}, {4, 7, 4},
      {3, 4, 4},   {4, 10, 7},  {7, 29, 7}, {-1, 12, 7}};
  for (const auto& c : cases) {
    TGeltoSettings s;
    s.ClearedProgress = c.before;
    s.UpdateClearedProgress(c.cleared);
    EXPECT_EQ(s.ClearedProgress, c.after) << c.before << " then " << c.cleared;
  }
}

// OtherFontName stays empty here, so role 1 falls back to "Def". Roles 0, 3 and 4 share the
// caption font, and role numbers beyond the known ones, such as 200, take the default instead of
// failing.
TEST(FontRoles, RolesUseTheirFontOrTheDefault) {
  TGeltoSettings s;
  s.DefaultFontName = "Def";
  s.CaptionFontName = "Cap";
  s.ClearLogoFontName = "Logo";
  struct Case { uint8_t role; const char* font; } cases[] = {
      {0, "Cap"}, {1, "Def"}, {2, "Logo"}, {3, "Cap"}, {4, "Cap"}, {5, "Def"}, {200, "Def"}};
  for (const auto& c : cases) EXPECT_EQ(s.FontNameForRole(c.role), c.font) << int(c.role);
}

// With wide captions, roles 0 and 3 move up by one and role 4 by two, so a y of 10 becomes 9 or 8.
// The top bit of the role is ignored: 132 is 128 + 4 and also gives 8. OtherWide is set as well,
// to show that it moves nothing.
TEST(FontRoles, WideCaptionsDrawHigher) {
  TGeltoSettings s;
  s.CaptionWide = true;
  s.OtherWide = true;
  struct Case { uint8_t role; int y; } cases[] = {
      {0, 9}, {3, 9}, {4, 8}, {128, 9}, {131, 9}, {132, 8}, {1, 10}, {2, 10}, {5, 10}};
  for (const auto& c : cases) EXPECT_EQ(s.FontYOffset(c.role, 10), c.y) << int(c.role);
  s.CaptionWide = false;
  for (uint8_t role : {0, 3, 4, 128, 132}) EXPECT_EQ(s.FontYOffset(role, 10), 10);
  // Each role follows its own flag: role 1 still reads OtherWide, while role 4 went narrow
  // together with the captions.
  EXPECT_TRUE(s.IsWideFont(1));
  EXPECT_FALSE(s.IsWideFont(4));
}

// Tahoma wins up to a sample width of 164. At 165 it gives way to an installed MS Gothic face, but
// not to IPA, which ranks behind it: Tahoma at 200 beside IPA is still chosen. With no candidate
// installed, or no font list at all, the canvas's own font becomes the default.
TEST(ChooseFonts, DefaultFromTheCandidateList) {
  struct Case {
    const char* what;
    std::map<std::string, int> fonts;
    bool listable;
    const char* chosen;
  } cases[] = {
      {"a narrow Tahoma", {{"Tahoma", 150}, {"IPAゴシック", 130}}, true, "Tahoma"},
      {"Tahoma at the limit", {{"Tahoma", 164}, {"IPAゴシック", 130}}, true, "Tahoma"},
      {"Tahoma in other case", {{"tahoma", 150}}, true, "Tahoma"},
      {"a wide Tahoma after MS Gothic", {{"Tahoma", 165}, {"ＭＳ Ｐゴシック", 130}}, true,
       "ＭＳ Ｐゴシック"},
      {"a wide Tahoma before IPA", {{"Tahoma", 200}, {"IPAゴシック", 130}}, true, "Tahoma"},
      {"MS Gothic first", {{"ＭＳ 明朝", 1}, {"ＭＳ ゴシック", 1}}, true, "ＭＳ ゴシック"},
      {"Ume fonts on Linux", {{"梅明朝", 1}, {"梅P明朝", 1}}, true, "梅明朝"},
      {"IPA before Ume", {{"梅ゴシック", 1}, {"IPAゴシック", 1}}, true, "IPAゴシック"},
      {"none of the list", {{"DejaVu Sans", 1}}, true, "ScreenFont"},
      {"no font list", {{"Tahoma", 100}}, false, "ScreenFont"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFonts probe;
    probe.widths = c.fonts;
    probe.listable = c.listable;
    TGeltoSettings s;
    s.ChooseFontsWith(probe);
    EXPECT_EQ(s.DefaultFontName, c.chosen);
    EXPECT_EQ(probe.canvas.empty(), false);
  }
}

// The limit for a wide role font is 139: a width of 139 is narrow, 140 and 141 are wide. This is a
// different limit from the 164 that decides whether Tahoma may be the default.
TEST(ChooseFonts, WideFlagsMeasureEachRoleFont) {
  FakeFonts probe;
  probe.widths = {{"IPAゴシック", 140}, {"Narrow", 139}, {"Wide", 141}};
  TGeltoSettings s;
  s.CaptionFontName = "Narrow";
  s.OtherFontName = "Wide";
  s.ChooseFontsWith(probe);
  EXPECT_EQ(s.DefaultFontName, "IPAゴシック");
  EXPECT_TRUE(s.DefaultWide);
  EXPECT_FALSE(s.CaptionWide);
  EXPECT_TRUE(s.OtherWide);
  // An empty clear-logo font takes the default's result without measuring.
  EXPECT_TRUE(s.ClearLogoWide);
  // Comparing the whole vector also fixes the order, default before caption before other, and that
  // no font is measured twice.
  EXPECT_EQ(probe.measured, (std::vector<std::string>{"IPAゴシック", "Narrow", "Wide"}));
  EXPECT_EQ(probe.canvas, "Wide");  // the canvas keeps the last font set
}

TEST(ChooseFonts, AFontThatIsNotInstalledIsStillMeasuredAndUsed) {
  FakeFonts probe;
  probe.widths = {{"Tahoma", 100}};
  TGeltoSettings s;
  s.ClearLogoFontName = "Missing";
  s.ChooseFontsWith(probe);
  EXPECT_EQ(s.FontNameForRole(frClearLogo), "Missing");
  EXPECT_FALSE(s.ClearLogoWide);  // measured at the canvas's fallback width
  EXPECT_EQ(probe.measured.back(), "Missing");
}

// The 41 bytes are 15 full-width characters of two bytes and 11 half-width ones of one. An empty
// font name must give 0 without measuring, since the fake probe would have answered 120.
TEST(ChooseFonts, WidthSampleIsFortyOneBytesInCp932) {
  EXPECT_EQ(AnsiLength(TGeltoSettings::kWidthSample), 41u);
  EXPECT_EQ(TGeltoSettings::FontWidthTest(*std::make_unique<FakeFonts>(), ""), 0);
}

// Uses the fonts really installed, so it skips itself where IPA Gothic is missing, and it only
// bounds the width, because the exact figure depends on the font and its rendering.
TEST(ChooseFonts, OnThisMachineTheIpaGothicIsFoundAndMeasured) {
  TSystemFontProbe probe("ScreenFont");
  ASSERT_TRUE(probe.Enumerate());
  if (!probe.FontExists("IPAゴシック")) GTEST_SKIP() << "the IPA Gothic font is not installed";
  int width = TGeltoSettings::FontWidthTest(probe, "IPAゴシック");
  // FontWidthTest leaves the measured font and its size on the canvas; it does not restore what
  // was set before.
  EXPECT_EQ(probe.CanvasFontName(), "IPAゴシック");
  EXPECT_EQ(probe.CanvasCellHeight(), 8);
  // 15 full-width and 11 half-width characters at a cell height of 8.
  EXPECT_GT(width, 100);
  EXPECT_LT(width, 200);
  TGeltoSettings s;
  s.ChooseFontsWith(probe);
  // These names rank before IPA Gothic in the candidate list, so IPA can be expected as the
  // default only when none of them is installed.
  if (!probe.FontExists("Tahoma") && !probe.FontExists("ＭＳ ゴシック") &&
      !probe.FontExists("ＭＳ Ｐゴシック")) {
    EXPECT_EQ(s.DefaultFontName, "IPAゴシック");
  }
  EXPECT_EQ(s.DefaultWide, TGeltoSettings::FontWidthTest(probe, s.DefaultFontName) > 139);
}

// The game's scene chooses its fonts ahead, on a thread of its own while
// the window opens: its own choice after that is the one it makes alone.
TEST(ChooseFonts, TheGamesFontsChosenAheadOnAnotherThreadLeaveTheChoiceItMakesAlone) {
  const TGameSceneClass scene = GameSceneClassOf<TGeltoOsara>();
  ASSERT_TRUE(scene.Prepare) << "the game's scene gives no work to do ahead while its window opens";
  // Returns what the choice leaves visible, including the font left on the canvas, so the two runs
  // can be compared as one value.
  auto choose = [] {
    TSystemFontProbe probe{std::string()};
    TGeltoSettings s;
    s.ChooseFontsWith(probe);
    return std::vector<std::string>{s.DefaultFontName, s.DefaultWide ? "wide" : "narrow", probe.CanvasFontName()};
  };
  // The caches are dropped before each of the two runs. Without the second drop, Prepare would
  // find what the first choice had already cached, and the comparison would show little.
  platform::DropFontCaches();
  const std::vector<std::string> alone = choose();
  platform::DropFontCaches();
  // The join ends the preparation before the next choice starts, so the test checks its lasting
  // effect and not a race between the threads.
  std::thread(scene.Prepare).join();
  EXPECT_EQ(choose(), alone);
}

// Progress 4 lies below the cap of 7 and so comes back unchanged. The clear-logo font is never set
// and must return empty, not as the default font's name.
TEST(SettingsFile, RoundTripKeepsProgressAndRoleFonts) {
  TempFolder dir("gelto_ini");
  TGeltoSettings saved;
  saved.ClearedProgress = 4;
  saved.CaptionFontName = "IPAゴシック";
  saved.OtherFontName = "Other Font";
  ASSERT_TRUE(saved.SaveGameSettings(dir.File("Gelto.ini")));
  TGeltoSettings read;
  ASSERT_TRUE(read.LoadGameSettings(dir.File("Gelto.ini")));
  EXPECT_EQ(read.ClearedProgress, 4);
  EXPECT_EQ(read.CaptionFontName, "IPAゴシック");
  EXPECT_EQ(read.OtherFontName, "Other Font");
  EXPECT_EQ(read.ClearLogoFontName, "");
}

TEST(SettingsFile, WrittenInTheTablesOrderInCp932) {
  TempFolder dir("gelto_ini_order");
  TGeltoSettings s;
  s.ClearedProgress = -1;
  s.CaptionFontName = "梅ゴシック";
  ASSERT_TRUE(s.SaveGameSettings(dir.File("Gelto.ini")));
  std::ifstream in(dir.File("Gelto.ini"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> keys;
  for (const char* k : {"[ID]", "Name=Gelto", "[Stage]", "Cleared=", "[Font]", "NAME_Caption=",
                        "NAME_StageClearLogo=", "NAME_Other="})
    keys.push_back(k);
  // Each search starts behind the previous match, so a key that is present but out of order fails
  // as if it were missing.
  size_t at = 0;
  for (const auto& k : keys) {
    size_t found = bytes.find(k, at);
    ASSERT_NE(found, std::string::npos) << k;
    at = found + k.size();
  }
  EXPECT_NE(bytes.find(platform::Utf8ToCp932("梅ゴシック")), std::string::npos);
}

// Saving over an older file edits it in place. The key "name_other" keeps its spelling and
// position and gets the new value, the note line survives, missing font keys go in at the end of
// their section before its blank line, and the missing [Stage] section is added at the end.
TEST(SettingsFile, FileBytesFreshAndOverAnOlderFile) {
  TGeltoSettings s;
  s.ClearedProgress = 3;
  s.CaptionFontName = "梅ゴシック";
  s.OtherFontName = "Tahoma";
  const std::string code = TGeltoSettings::ClearedCodeOf(3);
  struct Case { const char* what; std::string before, after; } cases[] = {
      {"fresh", "",
       "[ID]\r\nName=Gelto\r\n\r\n[Stage]\r\nCleared=" + code +
           "\r\n\r\n[Font]\r\nNAME_Caption=\x94\x7e\x83\x53\x83\x56\x83\x62\x83\x4e\r\n"
           "NAME_StageClearLogo=\r\nNAME_Other=Tahoma\r\n"},
      {"older file", "[Font]\r\nname_other=Old\r\n; note\r\n\r\n[ID]\r\nName=Gelto\r\n",
       "[Font]\r\nname_other=Tahoma\r\n; note\r\nNAME_Caption=\x94\x7e\x83\x53\x83\x56\x83\x62\x83\x4e\r\n"
       "NAME_StageClearLogo=\r\n\r\n[ID]\r\nName=Gelto\r\n\r\n[Stage]\r\nCleared=" + code + "\r\n"},
  };
  for (const Case& c : cases) {
    TempFolder dir("gelto_ini_bytes");
    if (!c.before.empty()) dir.Write("Gelto.ini", c.before);
    ASSERT_TRUE(s.SaveGameSettings(dir.File("Gelto.ini"))) << c.what;
    std::ifstream in(dir.File("Gelto.ini"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.after) << c.what;
  }
}

TEST(SettingsFile, OneSaveIsOneRenameAndAFailedSaveLeavesTheOlderSettings) {
  TempFolder dir("gelto_ini_fail");
  const std::string path = dir.File("Gelto.ini");
  auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  TGeltoSettings older, newer;
  older.ClearedProgress = 2;
  older.CaptionFontName = "Tahoma";
  newer.ClearedProgress = 6;
  newer.OtherFontName = "梅明朝";
  ASSERT_TRUE(newer.SaveGameSettings(path));
  const std::string saved = read();
  // Saving the older settings over the newer ones gives the starting file for the fault runs; both
  // versions' bytes are kept to compare against.
  ASSERT_TRUE(older.SaveGameSettings(path));
  const std::string before = read();
  {
    TestDisk disk;
    ASSERT_TRUE(newer.SaveGameSettings(path));
    EXPECT_EQ(disk.Renames(), 1);
    EXPECT_EQ(read(), saved);
  }
  // The disk fails from the first, second ... save on: the file holds the
  // older settings or the new ones, never a mixture.
  for (auto fault : {TestDisk::kWriteStopsPartWay, TestDisk::kSyncFails, TestDisk::kRenameFails})
    for (int cleanSaves : {0, 1, 2, 4}) {
      SCOPED_TRACE(std::string(TestDisk::Name(fault)) + " after " + std::to_string(cleanSaves) + " saves");
      // The old file is put back before the faulty disk is set up, so the fault strikes the save
      // under test and not this write.
      dir.Write("Gelto.ini", before);
      TestDisk disk(fault, cleanSaves);
      bool ok = newer.SaveGameSettings(path);
      EXPECT_EQ(ok, cleanSaves > 0);
      EXPECT_EQ(read(), ok ? saved : before);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), std::filesystem::directory_iterator()), 1)
          << "no temporary file is left";
    }
}

// The [ID] name decides whether a file is read at all, and its value is case-sensitive: "gelto" is
// refused along with the rest of the file. Section and key names are matched in any case, and both
// LF and CRLF line ends are accepted. A refused file leaves progress at -1 and the font names
// empty.
TEST(SettingsFile, ReadingRules) {
  struct Case {
    const char* what;
    std::string text;  // UTF-8, stored as CP932; empty: no file
    bool read;
    int progress;
    const char* caption;
    const char* logo;
  } cases[] = {
      {"no file", "", false, -1, "", ""},
      {"foreign id", "[ID]\nName=Other\n[Stage]\nCleared=" + TGeltoSettings::ClearedCodeOf(3) +
                         "\n[Font]\nNAME_Caption=X\n", false, -1, "", ""},
      {"id in other case", "[ID]\nName=gelto\n[Font]\nNAME_Caption=X\n", false, -1, "", ""},
      {"stage 3", "[ID]\nName=Gelto\n[Stage]\nCleared=" + TGeltoSettings::ClearedCodeOf(3) + "\n",
       true, 3, "", ""},
      {"stage 12 capped", "[ID]\nName=Gelto\n[Stage]\nCleared=" + TGeltoSettings::ClearedCodeOf(12) +
                              "\n", true, 7, "", ""},
      {"empty progress", "[ID]\nName=Gelto\n[Stage]\nCleared=\n", true, -1, "", ""},
      {"unknown code", "[ID]\nName=Gelto\n[Stage]\nCleared=zzzzzzzz\n", true, 0, "", ""},
      {"blanks round Tahoma", "[id]\r\nname=Gelto\r\n[FONT]\r\nNAME_Caption=  Tahoma \t \r\n"
                              "name_stageclearlogo=梅明朝\r\n", true, -1, "Tahoma", "梅明朝"},
      {"damaged", std::string("\x00\xff\xfe[ID\nName\n=\n[[[\x81", 15), false, -1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir("gelto_ini_read");
    if (!c.text.empty()) dir.Write("Gelto.ini", platform::Utf8ToCp932(c.text));
    // The damaged bytes are not UTF-8, so they are written again without conversion, over the file
    // from the line before.
    if (std::string(c.what) == "damaged") dir.Write("Gelto.ini", c.text);
    TGeltoSettings s;
    EXPECT_EQ(s.LoadGameSettings(dir.File("Gelto.ini")), c.read);
    EXPECT_EQ(s.ClearedProgress, c.progress);
    EXPECT_EQ(s.CaptionFontName, c.caption);
    EXPECT_EQ(s.ClearLogoFontName, c.logo);
    EXPECT_EQ(s.OtherFontName, "");
  }
}

// Saving reports failure by its return value and does not create the folders leading to the file.
TEST(SettingsFile, SavingIntoAMissingFolderFails) {
  TempFolder dir("gelto_ini_nofolder");
  TGeltoSettings s;
  EXPECT_FALSE(s.SaveGameSettings(dir.File("no/such/folder/Gelto.ini")));
}
