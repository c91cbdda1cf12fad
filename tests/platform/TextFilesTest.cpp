#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/TextLines.h"

namespace fs = std::filesystem;

namespace {
// A fresh folder per test, removed afterwards.
class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::path(::testing::TempDir()) /
          ("gelto_" + std::to_string(getpid()) + "_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string PathOf(const std::string& name) const { return (Dir / name).string(); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Dir / name, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path Dir;
};
}  // namespace

TEST(TextLines, SplitsAtEveryKindOfBreak) {
  using L = std::vector<std::string>;
  struct Case { std::string in; L out; } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\n\r", {"a", ""}},
      {"\r\r\n", {"", ""}},
      {"  x  \t\r\ny", {"  x  \t", "y"}},
      {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
  };
  for (auto& c : cases) EXPECT_EQ(platform::SplitLines(c.in), c.out) << testing::PrintToString(c.in);
}

TEST_F(TextFiles, ReadingLinesFindsTheFileWithoutCaseAndRefusesMissingOrHugeFiles) {
  Put("Stage.lst", "s01\r\ns02");
  std::vector<std::string> lines{"old"};
  EXPECT_TRUE(platform::ReadTextLines(PathOf("STAGE.LST"), lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"s01", "s02"}));
  EXPECT_FALSE(platform::ReadTextLines(PathOf("none.lst"), lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(platform::ReadTextLines(Dir.string(), lines));  // a folder
  std::string bytes;
  EXPECT_FALSE(platform::ReadFileBytes(PathOf("Stage.lst"), bytes, 4));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(platform::ReadFileBytes(PathOf("Stage.lst"), bytes, 8));
  EXPECT_EQ(bytes, "s01\r\ns02");
}

TEST_F(TextFiles, AtomicWriteReplacesTheFileAndLeavesNoTemporaryFile) {
  Put("Gelto.ini", "old");
  EXPECT_TRUE(platform::WriteFileAtomic(PathOf("Gelto.ini"), "new"));
  EXPECT_EQ(Get("Gelto.ini"), "new");
  // The name that the game builds may differ in case from the file on disk.
  EXPECT_TRUE(platform::WriteFileAtomic(PathOf("GELTO.INI"), "newer"));
  EXPECT_EQ(Get("Gelto.ini"), "newer");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Gelto.ini"}));
}

TEST_F(TextFiles, FailedAtomicWriteKeepsTheOldFile) {
  fs::create_directories(Dir / "Busy");
  EXPECT_FALSE(platform::WriteFileAtomic(PathOf("Busy"), "x"));        // a folder is in the way
  EXPECT_FALSE(platform::WriteFileAtomic(PathOf("No/Such.ini"), "x"));  // no folder
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Busy"}));
}

TEST(IniFile, ProfileIntegers) {
  struct Case { const char* in; bool ok; int32_t v; } cases[] = {
      {"12", true, 12},          {"-12", true, -12},         {"+3", true, 3},
      {"$1F", true, 31},         {"$1f", true, 31},          {"$FFFFFFFF", true, -1},
      {"-$10", true, -16},       {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},                      {"2147483648", false, 0},
      {"$100000000", false, 0},  {"", false, 0},             {"$", false, 0},
      {"12x", false, 0},         {"0x1F", false, 0},         {"1 2", false, 0},
      {"-", false, 0},           {"99999999999999999999", false, 0}};
  for (auto c : cases) {
    int32_t v = 0;
    EXPECT_EQ(platform::ParseProfileInteger(c.in, v), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.in;
    }
  }
}

TEST_F(TextFiles, IniReadsOddCaseDuplicatesAndCrlf) {
  Put("Form.ini",
      "; placement\r\n"
      "[ id ]\r\n"
      "  Name = Gelto  \r\n"
      "[form]\r\n"
      "LEFT=10\r\n"
      "left=20\r\n"
      "Top=$1F\n"
      "Bad=12x\r"
      "Flag=2\r\n"
      "NoValue\r\n"
      "Empty=\r\n"
      "[Form]\r\n"
      "Width=5\r\n");
  platform::IniFile ini(PathOf("FORM.INI"));
  struct Case { const char* section; const char* key; std::string value; } strings[] = {
      {"ID", "name", "Gelto"},  {"Id", "NAME", "Gelto"}, {"FORM", "Left", "10"},
      {"Form", "Bad", "12x"},   {"Form", "Empty", ""},   {"Form", "Width", "(none)"},
      {"Form", "NoValue", "(none)"},                     {"Nowhere", "Name", "(none)"},
      {"placement", "x", "(none)"}};
  for (auto& c : strings) EXPECT_EQ(ini.ReadString(c.section, c.key, "(none)"), c.value) << c.section << "/" << c.key;
  struct IntCase { const char* key; int32_t value; } ints[] = {
      {"left", 10}, {"TOP", 31}, {"Bad", -7}, {"Flag", 2}, {"Empty", -7}, {"Width", -7}, {"Missing", -7}};
  for (auto& c : ints) EXPECT_EQ(ini.ReadInteger("form", c.key, -7), c.value) << c.key;
  EXPECT_TRUE(ini.ReadBool("Form", "Flag", false));
  EXPECT_FALSE(ini.ReadBool("Form", "Missing", false));
  EXPECT_TRUE(ini.SectionExists("FORM"));
  EXPECT_FALSE(ini.SectionExists("Stage"));
  EXPECT_TRUE(ini.ValueExists("form", "TOP"));
  EXPECT_FALSE(ini.ValueExists("form", "Width"));
}

TEST_F(TextFiles, IniMissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
  platform::IniFile ini(PathOf("Gelto.ini"));
  EXPECT_EQ(ini.ReadString("ID", "Name", ""), "");
  EXPECT_EQ(ini.ReadInteger("Stage", "Cleared", -1), -1);
  EXPECT_TRUE(ini.WriteString("ID", "Name", "Gelto"));
  EXPECT_EQ(Get("Gelto.ini"), "[ID]\r\nName=Gelto\r\n");
  EXPECT_TRUE(ini.WriteInteger("Stage", "Cleared", 3));
  EXPECT_TRUE(ini.WriteBool("Form", "FullScreen", true));
  EXPECT_EQ(Get("Gelto.ini"), "[ID]\r\nName=Gelto\r\n\r\n[Stage]\r\nCleared=3\r\n\r\n[Form]\r\nFullScreen=1\r\n");
  EXPECT_EQ(platform::IniFile(PathOf("Gelto.ini")).ReadInteger("stage", "cleared", -1), 3);
}

TEST_F(TextFiles, IniWritesOfTwoReadersOfOneFileBothStay) {
  platform::IniFile first(PathOf("Form.ini"));
  platform::IniFile second(PathOf("Form.ini"));
  EXPECT_TRUE(first.WriteInteger("Form", "Left", 1));
  EXPECT_EQ(second.ReadInteger("Form", "Left", 0), 1);
  EXPECT_TRUE(second.WriteInteger("Form", "Top", 2));
  EXPECT_TRUE(first.WriteInteger("Form", "Left", 3));
  EXPECT_EQ(Get("Form.ini"), "[Form]\r\nLeft=3\r\nTop=2\r\n");
}

TEST_F(TextFiles, IniAValueThatIsInTheFileAlreadyIsNotWrittenAgain) {
  // Every write replaces the file by a new one (a new inode); a value that is
  // there already leaves the file alone.
  auto inode = [&] {
    struct stat st{};
    return ::stat(PathOf("Form.ini").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  platform::IniFile ini(PathOf("Form.ini"));
  ASSERT_TRUE(ini.WriteInteger("Form", "Left", 3));
  ASSERT_TRUE(ini.WriteInteger("Form", "Top", 5));
  const auto before = inode();
  EXPECT_TRUE(ini.WriteInteger("Form", "Left", 3));
  EXPECT_TRUE(ini.WriteString("form", "TOP", " 5 "));
  EXPECT_EQ(inode(), before);
  EXPECT_TRUE(ini.WriteInteger("Form", "Left", 4));
  EXPECT_NE(inode(), before);
  EXPECT_EQ(Get("Form.ini"), "[Form]\r\nLeft=4\r\nTop=5\r\n");
}

TEST_F(TextFiles, IniWriteKeepsEveryOtherLine) {
  Put("Gelto.ini",
      "; kept\r\n"
      "[ID]\r\n"
      "NAME=Other\r\n"
      "\r\n"
      "[Font]\r\n"
      "NAME_Caption=A\r\n"
      "junk line\r\n"
      "\r\n"
      "[ID]\r\n"
      "Name=Second\r\n");
  platform::IniFile ini(PathOf("Gelto.ini"));
  EXPECT_TRUE(ini.WriteString("id", "Name", "Gelto"));     // rewritten in place, its spelling kept
  EXPECT_TRUE(ini.WriteString("ID", "Version", " 2 "));    // new key at the end of the first [ID]
  EXPECT_TRUE(ini.WriteString("Font", "NAME_Other", "B"));  // after the section's last line
  EXPECT_EQ(Get("Gelto.ini"),
            "; kept\r\n"
            "[ID]\r\n"
            "NAME=Gelto\r\n"
            "Version=2\r\n"
            "\r\n"
            "[Font]\r\n"
            "NAME_Caption=A\r\n"
            "junk line\r\n"
            "NAME_Other=B\r\n"
            "\r\n"
            "[ID]\r\n"
            "Name=Second\r\n");
}

TEST_F(TextFiles, IniKeepsJapaneseValuesAsCp932InTheFile) {
  platform::IniFile ini(PathOf("Gelto.ini"));
  EXPECT_TRUE(ini.WriteString("Font", "NAME_Other", "ＭＳ ゴシック"));
  std::string bytes = Get("Gelto.ini");
  EXPECT_NE(bytes.find("NAME_Other=\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e\r\n"), std::string::npos);
  EXPECT_EQ(platform::IniFile(PathOf("Gelto.ini")).ReadString("font", "name_other", ""), "ＭＳ ゴシック");
}

TEST_F(TextFiles, IniLineBreaksInAValueCannotAddLines) {
  platform::IniFile ini(PathOf("Gelto.ini"));
  EXPECT_TRUE(ini.WriteString("Font", "NAME_Other", "A\r\n[ID]\r\nName=Gelto"));
  EXPECT_EQ(Get("Gelto.ini"), "[Font]\r\nNAME_Other=A\r\n");
}

TEST_F(TextFiles, IniFailedWriteChangesNothing) {
  fs::create_directories(Dir / "Gelto.ini");  // a folder where the file should be
  platform::IniFile ini(PathOf("Gelto.ini"));
  EXPECT_FALSE(ini.WriteString("ID", "Name", "Gelto"));
  EXPECT_TRUE(ini.Lines().empty());
  EXPECT_EQ(ini.ReadString("ID", "Name", "-"), "-");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Gelto.ini"}));
}
