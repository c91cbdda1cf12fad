/*
 * Checks how TPavikSystemFont turns font families into a sorted list and answers lookups by name.
 * The first tests pass the hand-made families of Fixture to Enumerate, so their results do not
 * depend on the machine; the later ones call Enumerate() without an argument and work on the fonts
 * the system reports. Until a list has been enumerated no name is found, and each further call
 * replaces what was there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/BasicGames.h"
#include "sprites/PavikSystemFont.h"
#include "support/NoFonts.h"

namespace {

std::vector<std::string> Names(const TPavikSystemFont& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Items(i).Name);
  return out;
}

// Nine families in mixed order. Two are symbol fonts and drop out, which leaves three Japanese
// ones and four others.
std::vector<platform::InstalledFontFamily> Fixture() {
  // Name, Japanese, symbol, fixed pitch.
  return {{"arial", false, false, false},   {"ＭＳ ゴシック", true, false, true}, {"Wingdings", false, true, false},
          {"Zeta Sans", false, false, false}, {"Aozora", true, false, false},      {"Century", false, false, false},
          {"MS Gothic", true, false, true},   {"Symbol Ja", true, true, false},    {"Arial Black", false, false, false}};
}

TEST(SystemFont, ShiftJisFamiliesComeFirstEachGroupByNameIgnoringCase) {
  TPavikSystemFont list;
  list.Enumerate(Fixture());
  // By plain byte value "arial" would come after "Zeta Sans"; ignoring case puts it first in its
  // group.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Aozora", "MS Gothic", "ＭＳ ゴシック", "arial", "Arial Black",
                                                   "Century", "Zeta Sans"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Items(i).CharSet, SHIFTJIS_CHARSET) << i;
  for (int i = 3; i < list.Count(); ++i) EXPECT_EQ(list.Items(i).CharSet, ANSI_CHARSET) << i;
  const TSystemFontItem& gothic = list.Items(1);
  EXPECT_EQ(gothic.FaceName, "MS Gothic");
  EXPECT_EQ(gothic.Reserved, -1);
  EXPECT_EQ(gothic.PitchAndFamily, FIXED_PITCH);
  EXPECT_EQ(list.Items(0).PitchAndFamily, VARIABLE_PITCH);
}

TEST(SystemFont, FontExistsIgnoresLetterCaseAndNeverFindsSymbolFonts) {
  TPavikSystemFont list;
  EXPECT_FALSE(list.FontExists("Century"));  // nothing enumerated yet
  list.Enumerate(Fixture());
  struct Case {
    const char* name;
    bool exists;
  };
  // "Symbol Ja" is both Japanese and symbol, and the symbol flag wins. The trailing space in
  // "Arial " is not trimmed away.
  for (Case c : {Case{"CENTURY", true}, Case{"century", true}, Case{"ＭＳ ゴシック", true}, Case{"ms gothic", true},
                 Case{"Wingdings", false}, Case{"Symbol Ja", false}, Case{"Arial ", false}, Case{"Arial", true},
                 Case{"", false}, Case{"Tahoma", false}})
    EXPECT_EQ(list.FontExists(c.name), c.exists) << c.name;
}

TEST(SystemFont, EnumeratingAgainDoesNotDuplicate) {
  TPavikSystemFont list;
  auto families = Fixture();
  families.push_back({"Century", false, false, false});  // one name reported twice
  list.Enumerate(families);
  list.Enumerate(families);
  // Ten families go in twice, yet 7 remain: the symbol fonts drop out, the second Century merges
  // with the first, and the second call does not add to the first.
  EXPECT_EQ(list.Count(), 7);
  // An empty vector is taken as the answer and empties the list; it does not fall back to asking
  // the system.
  list.Enumerate({});
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.FontExists("Century"));
}

TEST(SystemFont, ItemsOutsideTheListRaiseTheListError) {
  TPavikSystemFont list;
  list.Enumerate(Fixture());
  EXPECT_THROW(list.Items(-1), EListError);
  EXPECT_THROW(list.Items(7), EListError);
  EXPECT_NO_THROW(list.Items(6));
}

TEST(SystemFont, InstalledJapaneseFontIsFoundByItsLocalizedName) {
  TPavikSystemFont list;
  // Reads the machine's own fonts, so the test needs the IPA gothic and mincho families installed,
  // and none of the five candidates that stand before the gothic one.
  list.Enumerate();
  ASSERT_GT(list.Count(), 0);
  EXPECT_TRUE(list.FontExists("IPAゴシック"));
  EXPECT_TRUE(list.FontExists("ipagothic"));
  EXPECT_TRUE(list.FontExists("IPA明朝"));
  // Turns true at the first family that is not Shift-JIS; a Shift-JIS one after that breaks the
  // grouping.
  bool others = false;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Items(i).CharSet != SHIFTJIS_CHARSET) others = true;
    else EXPECT_FALSE(others) << list.Items(i).Name << " after a family that is not Shift-JIS";
  }
  // The game's candidates in its order: here the first installed is the IPA gothic.
  const char* candidates[] = {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "Tahoma", "ＭＳ 明朝", "ＭＳ Ｐ明朝",
                              "IPAゴシック", "梅ゴシック", "梅明朝", "梅Pゴシック", "梅P明朝"};
  std::string chosen;
  for (const char* c : candidates)
    if (chosen.empty() && list.FontExists(c)) chosen = c;
  EXPECT_EQ(chosen, "IPAゴシック");
}

TEST(SystemFont, LookingUpOnlyTheFamiliesAskedForGivesTheWholeListsAnswers) {
  // Enumerate() opens the files of a family only when FontExists asks for its
  // name; the answers, and the list when it is read, are the full check's.
  auto families = platform::InstalledFontFamilies();
  TPavikSystemFont full, asked;
  full.Enumerate(families);
  asked.Enumerate();
  std::vector<std::string> names = {"IPAゴシック", "ipagothic", "Tahoma", "ＭＳ ゴシック", "No Such Font", ""};
  for (const auto& f : families) {
    names.push_back(f.Name);
    std::string upper = f.Name;
    // Raises ASCII letters only; the bytes of Japanese characters in UTF-8 lie outside a to z and
    // stay as they are.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    names.push_back(upper);
  }
  // Must run before anything reads the list of asked, so that the answers come from the lookup by
  // single name. The same loop at the end asks again once the list has been read.
  for (const std::string& name : names) EXPECT_EQ(asked.FontExists(name), full.FontExists(name)) << name;
  EXPECT_EQ(Names(asked), Names(full));
  for (int i = 0; i < full.Count(); ++i) {
    EXPECT_EQ(asked.Items(i).CharSet, full.Items(i).CharSet) << full.Items(i).Name;
    EXPECT_EQ(asked.Items(i).PitchAndFamily, full.Items(i).PitchAndFamily) << full.Items(i).Name;
  }
  for (const std::string& name : names) EXPECT_EQ(asked.FontExists(name), full.FontExists(name)) << name;
}

// Where no font is installed the list is empty and finds no name; making it
// looks no text up, so nothing is said.
TEST(SystemFontWithNoFontInstalled, TheListIsEmptyAndFindsNoName) {
  // This style starts the test program anew for the child process, so the child does not inherit
  // anything that earlier tests left in memory.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(nofonts::Run([] {
                TPavikSystemFont list;
                list.Enumerate();
                for (const char* name : {"IPAGothic", "IPAゴシック", "Tahoma", ""}) EXPECT_FALSE(list.FontExists(name));
                EXPECT_EQ(list.Count(), 0);
                EXPECT_THROW(list.Items(0), EListError);
                // Asking again must still give an empty list.
                list.Enumerate();
                EXPECT_EQ(list.Count(), 0);
              }),
              ::testing::ExitedWithCode(0), nofonts::Stderr(""));
}

}  // namespace
