/*
 * Exercises platform's text, INI and whole-file code against real files, links, pipes and devices,
 * so it depends on POSIX calls and on /proc and /dev. Tests that touch the disk use a fixture that
 * gives each one an empty folder: they lay out bytes with Put, call platform through paths from
 * PathOf, then compare raw bytes with Get and the folder's contents with Entries. Failures of the
 * disk come from TestDisk objects, or from replacing an entry in platform::SaveCalls(), which is
 * shared state and has to be put back afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"
#include "support/FifosAndDevices.h"
#include "support/TestDisk.h"

namespace fs = std::filesystem;

namespace {
// A fresh folder per test, removed afterwards.
class TextFiles : public ::testing::Test {
 protected:
  // The process id and the test name together keep test processes running side by side out of each
  // other's folder. The folder is removed before it is made, because a run that was killed never
  // reached TearDown and its process id can come round again.
  void SetUp() override {
    Dir = fs::path(::testing::TempDir()) /
          ("gelto_" + std::to_string(getpid()) + "_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string PathOf(const std::string& name) const { return (Dir / name).string(); }
  // Binary mode keeps \r\n exactly as given. The stream is a temporary, so it is flushed and
  // closed before Put returns and the code under test sees the whole file. An existing file is
  // truncated, and a folder in the name must exist already.
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Dir / name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file, so tests that
  // care about the difference also look at Entries or fs::exists.
  std::string Get(const std::string& name) const {
    std::ifstream in(Dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Directory order is unspecified, so the names are sorted before a test compares them with a
  // list. Folders and links are listed too, but nothing inside a subfolder, which is enough to
  // show a stray temporary file beside a saved one.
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
  // A break ends a line instead of separating two, so "a\nb\n" has two lines and "" has none. \r\n
  // is one break, but \n\r is two: "a\n\r" gives "a" and then an empty line. In "\r\r\n" the first
  // \r stands alone and the rest is one break, hence two empty lines. Blanks and zero bytes are
  // ordinary text; the explicit length 5 is needed because a plain literal would stop at the zero
  // byte.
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
  // Starting with an old entry shows that a read replaces the list instead of adding to it, and
  // further down that a refused read empties it.
  std::vector<std::string> lines{"old"};
  EXPECT_TRUE(platform::ReadTextLines(PathOf("STAGE.LST"), lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"s01", "s02"}));
  EXPECT_FALSE(platform::ReadTextLines(PathOf("none.lst"), lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(platform::ReadTextLines(Dir.string(), lines));  // a folder
  std::string bytes;
  // The file has 3 + 2 + 3 = 8 bytes, so a cap of 4 refuses it and a cap of 8 is just enough. A
  // refusal leaves no partial text behind.
  EXPECT_FALSE(platform::ReadFileBytes(PathOf("Stage.lst"), bytes, 4));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(platform::ReadFileBytes(PathOf("Stage.lst"), bytes, 8));
  EXPECT_EQ(bytes, "s01\r\ns02");
}

// Opening a pipe for reading normally blocks until somebody opens it for writing, and /dev/zero
// has no end, so a reader that simply opens and reads would hang here. Links count as what they
// lead to: Stage.lst looks like a normal file name but ends at the pipe.
TEST_F(TextFiles, TheWholeFileReadersRefuseWhatIsNoRegularFileWithoutWaitingOnIt) {
  ASSERT_TRUE(special::MakeFifo(Dir / "pipe"));
  ASSERT_TRUE(special::MakeCharDevice(Dir / "device"));
  fs::create_directories(Dir / "folder");
  fs::create_symlink(Dir / "pipe", Dir / "Stage.lst");
  fs::create_symlink("/dev/zero", Dir / "endless");
  const char* names[] = {"pipe", "PIPE", "Stage.lst", "device", "endless", "folder"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The outputs start with the opposite of what is expected (old bytes, true, Read), so a reader
    // that returns without setting them fails the test.
    std::string bytes = "old";
    bool read = true;
    EXPECT_TRUE(special::ReturnsWithoutWaiting(Dir / "pipe", [&] { read = platform::ReadFileBytes(PathOf(name), bytes); }));
    EXPECT_FALSE(read);
    EXPECT_TRUE(bytes.empty());
    std::vector<uint8_t> image{1};
    auto result = platform::WholeFileRead::Read;
    EXPECT_TRUE(special::ReturnsWithoutWaiting(
        Dir / "pipe", [&] { result = platform::ReadWholeFile(PathOf(name), image, 1u << 20); }));
    // Missing also covers something that exists but is no regular file; callers of ReadWholeFile
    // get no separate result for a pipe, a device or a folder.
    EXPECT_EQ(result, platform::WholeFileRead::Missing);
    EXPECT_TRUE(image.empty());
  }
  EXPECT_EQ(special::KindOf(Dir / "pipe"), "fifo");
}

TEST_F(TextFiles, TheWholeFileReadersTakeUpToTheCapAndNeverReadMoreThanOneBytePastIt) {
  // The cap is inclusive: 4 bytes with cap 4 are read, 5 bytes are refused. The same edge is
  // checked at 200000, and an empty file is a successful read of nothing, not a missing file.
  struct Case { size_t size, cap; bool read; } cases[] = {
      {0, 4, true}, {3, 4, true}, {4, 4, true}, {5, 4, false}, {200000, 200000, true}, {200001, 200000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, cap " + std::to_string(c.cap));
    Put("file", std::string(c.size, 'x'));
    std::string bytes;
    // The file on disk is called "file", so this call also has to find it without regard to case.
    EXPECT_EQ(platform::ReadFileBytes(PathOf("FILE"), bytes, c.cap), c.read);
    EXPECT_EQ(bytes.size(), c.read ? c.size : 0);
    std::vector<uint8_t> image;
    EXPECT_EQ(platform::ReadWholeFile(PathOf("file"), image, c.cap),
              c.read ? platform::WholeFileRead::Read : platform::WholeFileRead::TooLarge);
    EXPECT_EQ(image.size(), c.read ? c.size : 0);
  }
  // A gigabyte (sparse, so it takes no room on the disk) is refused by its size.
  { std::ofstream(Dir / "huge"); }
  // ReadFileBytes gets no cap in the next call, so its default cap has to lie below 1 << 30 bytes
  // for the refusal to hold.
  fs::resize_file(Dir / "huge", 1u << 30);
  std::string bytes;
  EXPECT_FALSE(platform::ReadFileBytes(PathOf("huge"), bytes));
  std::vector<uint8_t> image;
  EXPECT_EQ(platform::ReadWholeFile(PathOf("huge"), image, 64u << 20), platform::WholeFileRead::TooLarge);
  // A file may hold more than its size says: one that grew after it was
  // looked at, or the system's own files, whose size is 0. It is read to
  // its end, and up to one byte past the cap only.
  const std::string status = "/proc/self/status";
  EXPECT_EQ(platform::ReadWholeFile(status, image, 1u << 20), platform::WholeFileRead::Read);
  EXPECT_EQ(std::string(image.begin(), image.end()).substr(0, 5), "Name:");
  EXPECT_TRUE(platform::ReadFileBytes(status, bytes));
  EXPECT_EQ(bytes.substr(0, 5), "Name:");
  // The size reported for this file is 0, which is under the cap of 16, so a check of the size
  // alone would let it through. The refusal can only come from counting the bytes actually read.
  EXPECT_EQ(platform::ReadWholeFile(status, image, 16), platform::WholeFileRead::TooLarge);
  EXPECT_TRUE(image.empty());
  EXPECT_FALSE(platform::ReadFileBytes(status, bytes, 16));
  EXPECT_TRUE(bytes.empty());
}

// On a file system that tells case apart, writing to GELTO.INI as given would create a second file
// beside Gelto.ini. The single name in Entries shows that the existing file was found and
// replaced, and that its spelling on disk was kept.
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
  // Both failures come from the real file system. In the first the folder Busy has to survive as
  // it is; in the second the missing folder No must not be created just to make the save work.
  fs::create_directories(Dir / "Busy");
  EXPECT_FALSE(platform::WriteFileAtomic(PathOf("Busy"), "x"));        // a folder is in the way
  EXPECT_FALSE(platform::WriteFileAtomic(PathOf("No/Such.ini"), "x"));  // no folder
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Busy"}));
}

TEST_F(TextFiles, AFailingDiskLeavesTheOldFileWholeAndNoTemporaryFile) {
  const std::string old = "[ID]\r\nName=Gelto\r\n\r\n[Form]\r\nLeft=1\r\nTop=2\r\n";
  for (auto fault : {TestDisk::kWriteStopsPartWay, TestDisk::kSyncFails, TestDisk::kRenameFails}) {
    SCOPED_TRACE(TestDisk::Name(fault));
    Put("Form.ini", old);
    // Made after Put and inside the loop body, so each pass has a disk with its own fault and that
    // disk is gone before the next one is made.
    TestDisk disk(fault);
    EXPECT_FALSE(platform::WriteFileAtomic(PathOf("Form.ini"), std::string(1000, 'x')));
    EXPECT_EQ(Get("Form.ini"), old);
    platform::IniFile ini(PathOf("Form.ini"));
    // The new values differ from the stored Left=1 and Top=2 on purpose. A value that is already
    // in the file needs no write, so asking for it again would succeed even on a failing disk and
    // prove nothing.
    EXPECT_FALSE(ini.WriteValues({{"Form", "Left", "300"}, {"Form", "Top", "400"}, {"Form", "ClientWidth", "624"}}));
    EXPECT_EQ(Get("Form.ini"), old);
    EXPECT_FALSE(ini.WriteInteger("Form", "Left", 5));
    EXPECT_EQ(Get("Form.ini"), old);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Form.ini"}));
    // Nor is a file that did not exist left behind half-written.
    fs::remove(Dir / "Form.ini");
    // With Form.ini removed, the same object has to create the file, and the fault stops that as
    // well. Success here would mean that a save left a new file in place without finishing it.
    EXPECT_FALSE(ini.WriteInteger("Form", "Left", 5));
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(TextFiles, ASaveStartedInTheMiddleOfAnotherHasATemporaryFileOfItsOwn) {
  // The first write of the outer save starts a second save of the same file
  // before it goes on; each must write and rename only its own temporary file.
  static std::string inner;
  // The replacement Write has no capture list, so these two variables are static to be within its
  // reach. They are set again below because statics keep their values when the test is repeated in
  // one process.
  static bool innerSaved;
  inner = PathOf("ranking.dat");
  innerSaved = false;
  platform::SafeSaveCalls saved = platform::SaveCalls();
  platform::SaveCalls().Write = [](int fd, const void* data, size_t size) -> ssize_t {
    // The path is copied and inner emptied before the nested save starts. That save comes through
    // this same function, finds inner empty and goes straight to ::write; without the clearing it
    // would start another save each time and never end.
    if (!inner.empty()) {
      std::string path = inner;
      inner.clear();
      innerSaved = platform::WriteFileAtomic(path, "inner");
    }
    // Handing over at most 3 bytes forces the save to go on after a short write: "outer table" is
    // 11 bytes and takes four calls (3, 3, 3, 2), "inner" takes two.
    return ::write(fd, data, size > 3 ? 3 : size);
  };
  bool outerSaved = platform::WriteFileAtomic(PathOf("ranking.dat"), "outer table");
  // The real calls go back before anything is checked, since the table is shared by the whole
  // process and later saves would otherwise still pass through this function.
  platform::SaveCalls() = saved;
  EXPECT_TRUE(innerSaved);
  EXPECT_TRUE(outerSaved);
  // The nested save finishes and renames first, then the outer one renames over it, so the outer
  // text is what stays. A shared temporary file would have mixed the two texts or made one rename
  // fail.
  EXPECT_EQ(Get("ranking.dat"), "outer table");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"ranking.dat"}));
}

// WriteValues is held to WriteString as its model: for the same starting bytes and values, one
// batch must give exactly the file that separate writes give, but with a single rename.
TEST_F(TextFiles, IniValuesAreOneSaveWithTheBytesOfOneWriteEach) {
  using V = std::vector<platform::IniFile::Value>;
  const V form = {{"ID", "Name", "Gelto"}, {"Form", "Left", "-20"}, {"Form", "Top", "35"},
                  {"Form", "ClientWidth", "936"}, {"Form", "FullScreen", "1"}};
  // Each row is a way in which a batch could drift from single writes. With one key twice, the
  // second write replaces the first, so the batch must end with B as well. With a section twice,
  // the first [Form] is the one that takes new keys, so Top is added there although the second
  // section already has a Top.
  struct Case { const char* what; std::string before; V values; } cases[] = {
      {"an empty file", "", form},
      {"keys of other spelling and other lines", "; mine\n[form]\nTOP=1\nExtra=x\n\n[Id]\nname=Old\n", form},
      {"a section twice", "[Form]\r\nLeft=1\r\n[Form]\r\nTop=2\r\n", form},
      {"one key twice", "", {{"Font", "NAME_Other", "A"}, {"Font", "NAME_Other", "B"}}},
      {"a line break in a value", "", {{"Font", "NAME_Other", "A\r\n[ID]"}, {"ID", "Name", "Gelto"}}},
      {"a file too large to read", std::string(2u << 20, 'x'), form},
      {"Japanese and a character CP932 lacks", "[Font]\r\nNAME_Other=\x82\x6c\x82\x72\r\n",
       {{"Font", "NAME_Caption", "ＭＳ ゴシック😀"}, {"Font", "NAME_Other", "梅明朝"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("one.ini", c.before);
    // A new IniFile for each value makes every write start from what the one before it left on
    // disk.
    for (const auto& v : c.values) {
      EXPECT_TRUE(platform::IniFile(PathOf("one.ini")).WriteString(v.Section, v.Key, v.Text));
    }
    Put("all.ini", c.before);
    // Made only after the separate writes to one.ini, so the one rename expected below belongs to
    // WriteValues.
    TestDisk disk;
    EXPECT_TRUE(platform::IniFile(PathOf("all.ini")).WriteValues(c.values));
    EXPECT_EQ(disk.Renames(), 1);
    EXPECT_EQ(Get("all.ini"), Get("one.ini"));
  }
}

TEST(IniFile, ProfileIntegers) {
  // Decimal text must fit a signed 32-bit number, so 2147483648 is refused. Hex after $ may fill
  // all 32 bits and is then taken as signed, so $FFFFFFFF is -1, while $100000000 needs a 33rd bit
  // and is refused. The sign comes before the $: -$10 is -16. The whole text has to be a number,
  // so "12x" and "1 2" fail instead of giving 12 or 1.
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
  // The line ends are mixed deliberately: Top ends with \n and Bad with a lone \r, and both must
  // still be lines of their own. LEFT and left are the same key to the reader, as are [form] and
  // [Form], so the later ones are the duplicates.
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
  // The first match wins: Left is 10, not 20, and Width is not found because it stands only in the
  // second [Form]. An empty value is a value, so Empty gives "" and not the default, while a line
  // without = is no key at all. The comment line does not make "placement" a section.
  struct Case { const char* section; const char* key; std::string value; } strings[] = {
      {"ID", "name", "Gelto"},  {"Id", "NAME", "Gelto"}, {"FORM", "Left", "10"},
      {"Form", "Bad", "12x"},   {"Form", "Empty", ""},   {"Form", "Width", "(none)"},
      {"Form", "NoValue", "(none)"},                     {"Nowhere", "Name", "(none)"},
      {"placement", "x", "(none)"}};
  for (auto& c : strings) EXPECT_EQ(ini.ReadString(c.section, c.key, "(none)"), c.value) << c.section << "/" << c.key;
  // -7 stands nowhere in the file, so seeing it means the default was used. An integer read falls
  // back to it for text that does not parse (Bad, Empty) just as for a key that is not there.
  struct IntCase { const char* key; int32_t value; } ints[] = {
      {"left", 10}, {"TOP", 31}, {"Bad", -7}, {"Flag", 2}, {"Empty", -7}, {"Width", -7}, {"Missing", -7}};
  for (auto& c : ints) EXPECT_EQ(ini.ReadInteger("form", c.key, -7), c.value) << c.key;
  // Flag is 2, so any number other than 0 has to count as true, not just the 1 that WriteBool
  // stores.
  EXPECT_TRUE(ini.ReadBool("Form", "Flag", false));
  EXPECT_FALSE(ini.ReadBool("Form", "Missing", false));
  EXPECT_TRUE(ini.SectionExists("FORM"));
  EXPECT_FALSE(ini.SectionExists("Stage"));
  EXPECT_TRUE(ini.ValueExists("form", "TOP"));
  EXPECT_FALSE(ini.ValueExists("form", "Width"));
}

TEST_F(TextFiles, IniMissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
  // Creating the object for a file that is not there is no error, and the reads below must not
  // create it either; the first write does.
  platform::IniFile ini(PathOf("Gelto.ini"));
  EXPECT_EQ(ini.ReadString("ID", "Name", ""), "");
  EXPECT_EQ(ini.ReadInteger("Stage", "Cleared", -1), -1);
  EXPECT_TRUE(ini.WriteString("ID", "Name", "Gelto"));
  EXPECT_EQ(Get("Gelto.ini"), "[ID]\r\nName=Gelto\r\n");
  EXPECT_TRUE(ini.WriteInteger("Stage", "Cleared", 3));
  EXPECT_TRUE(ini.WriteBool("Form", "FullScreen", true));
  // A new section goes at the end with one blank line before it, and the first section of a new
  // file has none. A bool is stored as 1.
  EXPECT_EQ(Get("Gelto.ini"), "[ID]\r\nName=Gelto\r\n\r\n[Stage]\r\nCleared=3\r\n\r\n[Form]\r\nFullScreen=1\r\n");
  EXPECT_EQ(platform::IniFile(PathOf("Gelto.ini")).ReadInteger("stage", "cleared", -1), 3);
}

// Both objects are made before the file exists, yet second sees the write of first, and first then
// writes without losing Top. An object that worked from the contents it once read would fail one
// or the other.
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
    // Inode numbers can tell the two files apart because the temporary file exists beside the old
    // one until the rename, so they cannot share a number. A file that is not there gives 0.
    return ::stat(PathOf("Form.ini").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  platform::IniFile ini(PathOf("Form.ini"));
  ASSERT_TRUE(ini.WriteInteger("Form", "Left", 3));
  ASSERT_TRUE(ini.WriteInteger("Form", "Top", 5));
  const auto before = inode();
  EXPECT_TRUE(ini.WriteInteger("Form", "Left", 3));
  // Blanks around a value are trimmed and names are compared without case, so this is the Top=5
  // already stored and needs no write.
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
  // Both new keys go above the blank line that closes their section, so the spacing between
  // sections stays. "junk line" is no key but still counts as the last line of [Font], so
  // NAME_Other follows it. The second [ID] is left alone even though it has a Name of its own.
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

// Callers pass and receive UTF-8, and only the file holds CP932, in which each full-width
// character here takes two bytes instead of three. The bytes are checked directly because a round
// trip alone would also pass if UTF-8 had been written.
TEST_F(TextFiles, IniKeepsJapaneseValuesAsCp932InTheFile) {
  platform::IniFile ini(PathOf("Gelto.ini"));
  EXPECT_TRUE(ini.WriteString("Font", "NAME_Other", "ＭＳ ゴシック"));
  std::string bytes = Get("Gelto.ini");
  EXPECT_NE(bytes.find("NAME_Other=\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e\r\n"), std::string::npos);
  EXPECT_EQ(platform::IniFile(PathOf("Gelto.ini")).ReadString("font", "name_other", ""), "ＭＳ ゴシック");
}

TEST_F(TextFiles, IniLineBreaksInAValueCannotAddLines) {
  platform::IniFile ini(PathOf("Gelto.ini"));
  // Only the text before the first break is kept. Written as it is, this value would start a real
  // [ID] section that later reads would believe.
  EXPECT_TRUE(ini.WriteString("Font", "NAME_Other", "A\r\n[ID]\r\nName=Gelto"));
  EXPECT_EQ(Get("Gelto.ini"), "[Font]\r\nNAME_Other=A\r\n");
}

TEST_F(TextFiles, IniFailedWriteChangesNothing) {
  fs::create_directories(Dir / "Gelto.ini");  // a folder where the file should be
  platform::IniFile ini(PathOf("Gelto.ini"));
  EXPECT_FALSE(ini.WriteString("ID", "Name", "Gelto"));
  // After the failure the object must not hold the value it could not store: it has no lines and
  // reads still give the default.
  EXPECT_TRUE(ini.Lines().empty());
  EXPECT_EQ(ini.ReadString("ID", "Name", "-"), "-");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Gelto.ini"}));
}

TEST_F(TextFiles, AFailedSaveSaysSoInOneLineNamingTheFileAndTheReason) {
  struct Case {
    const char* what;
    TestDisk::Fault fault;
    std::string file;
    const char* reason;
  } cases[] = {
      {"a full disk", TestDisk::kWriteStopsPartWay, "Form.ini", "No space left on device"},
      {"a failed flush", TestDisk::kSyncFails, "Gelto.ini", "Input/output error"},
      {"a failed rename", TestDisk::kRenameFails, "ranking.dat", "Input/output error"},
      {"no such folder", TestDisk::kNone, "No/ranking.dat", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDisk disk(c.fault);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::WriteFileAtomic(PathOf(c.file), "bytes"));
    // The whole of stderr is compared, so a second message or a missing line end would fail as
    // well as a wrong reason.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), PathOf(c.file) + " was not saved: " + c.reason + "\n");
  }
  // A save that works says nothing.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(platform::WriteFileAtomic(PathOf("Form.ini"), "bytes"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A rename onto the link's own name would replace the link by a plain file and leave the real file
// with its old text. So the save has to follow the links first, put its temporary file beside the
// real file and rename it there, and give the new file the old one's mode, which a rename does not
// carry over.
TEST_F(TextFiles, ASaveWritesThroughALinkAndKeepsTheFilesPermissions) {
  fs::create_directories(Dir / "real");
  fs::create_directories(Dir / "Data");
  const fs::path real = Dir / "real" / "settings.ini";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link in Data/, what it names
    // When false, the link leads to a name that does not exist yet, and the save has to create the
    // file there instead of failing.
    bool fileBefore;
    mode_t mode;      // of the file before
    mode_t modeAfter;
  } cases[] = {
      {"a link to a file elsewhere", {{"Form.ini", real.string()}}, true, 0600, 0600},
      {"a relative link", {{"Form.ini", "../real/settings.ini"}}, true, 0640, 0640},
      {"a link to a link", {{"Form.ini", "Other.ini"}, {"Other.ini", real.string()}}, true, 0600, 0600},
      {"a link to no file yet", {{"Form.ini", real.string()}}, false, 0, 0644 & ~::umask(::umask(0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Dir / "Data");
    fs::create_directories(Dir / "Data");
    // Without this the file and its mode would carry over from the case before, and the case that
    // starts with no file would not be tested.
    fs::remove(real);
    for (const auto& [link, to] : c.links) fs::create_symlink(to, Dir / "Data" / link);
    if (c.fileBefore) {
      std::ofstream(real) << "old";
      fs::permissions(real, static_cast<fs::perms>(c.mode));
    }
    EXPECT_TRUE(platform::WriteFileAtomic(PathOf("Data/Form.ini"), "new"));
    EXPECT_TRUE(fs::is_symlink(Dir / "Data" / "Form.ini")) << "the link stays a link";
    EXPECT_EQ(Get("real/settings.ini"), "new") << "the file it leads to is written";
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type, which st_mode holds together with the permission bits.
    EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "real"), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";
    // Data may hold just the links of this case, so a link to a link expects two entries and the
    // others one.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "Data"), fs::directory_iterator()),
              static_cast<long>(c.links.size()));
  }
  // A plain file keeps its permissions too.
  std::ofstream(Dir / "Data" / "Gelto.ini") << "old";
  fs::permissions(Dir / "Data" / "Gelto.ini", static_cast<fs::perms>(0600));
  EXPECT_TRUE(platform::WriteFileAtomic(PathOf("Data/Gelto.ini"), "new"));
  struct stat st {};
  ASSERT_EQ(::stat((Dir / "Data" / "Gelto.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Get("Data/Gelto.ini"), "new");
}

// Run as root, a save through a link to /dev/null would otherwise make the
// system's /dev/null a file.
TEST_F(TextFiles, ASaveWritesOnlyWhereARegularFileOrNoneIsAndLeavesAnythingElseAsItIs) {
  fs::create_directories(Dir / "Data");
  fs::create_directories(Dir / "else" / "folder");
  ASSERT_TRUE(special::MakeFifo(Dir / "else" / "pipe"));
  ASSERT_TRUE(special::MakeCharDevice(Dir / "else" / "device"));
  ASSERT_TRUE(special::MakeFifo(Dir / "Data" / "pipe.ini"));
  fs::create_directories(Dir / "Data" / "folder.ini");
  // The links cover an absolute path, a relative one, a folder and, with twice.ini, a link to
  // another link that ends at the pipe.
  fs::create_symlink(Dir / "else" / "pipe", Dir / "Data" / "Form.ini");
  fs::create_symlink("../else/device", Dir / "Data" / "Gelto.ini");
  fs::create_symlink(Dir / "else" / "folder", Dir / "Data" / "ranking.dat");
  fs::create_symlink("Form.ini", Dir / "Data" / "twice.ini");
  struct Case { const char* name; const char* kind; bool link; } cases[] = {
      {"Form.ini", "fifo", true},      {"Gelto.ini", "device", true}, {"ranking.dat", "folder", true},
      {"twice.ini", "fifo", true},     {"pipe.ini", "fifo", false},   {"folder.ini", "folder", false},
      {"FORM.INI", "fifo", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf(std::string("Data/") + c.name);
    ::testing::internal::CaptureStderr();
    // A rename would happily put a regular file in place of a pipe or a device, so the kind has to
    // be checked before anything is written; the system would not refuse it.
    EXPECT_FALSE(platform::WriteFileAtomic(path, "new"));
    std::string said = ::testing::internal::GetCapturedStderr();
    // The message uses the name as the disk spells it, so FORM.INI is reported as Form.ini. For a
    // link it names the link, not what the link leads to.
    std::string named = platform::ResolveFile(path);
    EXPECT_EQ(said, named + " was not saved: not a regular file\n");
    EXPECT_EQ(special::KindOf(named), c.kind);
    EXPECT_EQ(fs::is_symlink(named), c.link);
  }
  std::vector<std::string> data, others;
  for (auto& e : fs::directory_iterator(Dir / "Data")) data.push_back(e.path().filename().string());
  for (auto& e : fs::directory_iterator(Dir / "else")) others.push_back(e.path().filename().string());
  std::sort(data.begin(), data.end());
  std::sort(others.begin(), others.end());
  EXPECT_EQ(data, (std::vector<std::string>{"Form.ini", "Gelto.ini", "folder.ini", "pipe.ini", "ranking.dat",
                                            "twice.ini"}))
      << "no temporary file is left";
  EXPECT_EQ(others, (std::vector<std::string>{"device", "folder", "pipe"}));
  // A temporary file put inside a folder, taken for the place to save in, would not show in the
  // two lists above.
  EXPECT_TRUE(fs::is_empty(Dir / "else" / "folder"));
  EXPECT_TRUE(fs::is_empty(Dir / "Data" / "folder.ini"));
}

TEST_F(TextFiles, LinksThatGoRoundAreAFailedSaveThatLeavesThemAsTheyAre) {
  // a.ini and b.ini lead to each other and self.ini to itself, so following them never reaches a
  // file. The save must give up with the system's own error instead of looping or replacing a
  // link.
  fs::create_symlink("b.ini", Dir / "a.ini");
  fs::create_symlink("a.ini", Dir / "b.ini");
  fs::create_symlink("self.ini", Dir / "self.ini");
  for (const char* name : {"a.ini", "self.ini"}) {
    SCOPED_TRACE(name);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::WriteFileAtomic(PathOf(name), "new"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              PathOf(name) + " was not saved: Too many levels of symbolic links\n");
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a.ini", "b.ini", "self.ini"}));
  EXPECT_TRUE(fs::is_symlink(Dir / "a.ini"));
  EXPECT_TRUE(fs::is_symlink(Dir / "self.ini"));
}

TEST_F(TextFiles, LeftoversOfCutShortSavesAreRemovedAndNothingElse) {
  struct Entry {
    const char* name;
    bool removed;
  } entries[] = {
      {"ranking.dat.tmp123_0", true},
      {"ranking.dat.tmp4194304_17", true},
      {"RANKING.DAT.tmp9_9", true},  // the saved file's name as the disk spells it
      {"ranking.dat", false},
      {"ranking.dat.tmp", false},
      {"ranking.dat.tmp12", false},
      {"ranking.dat.tmp12_", false},
      {"ranking.dat.tmp_3", false},
      {"ranking.dat.tmp1_2x", false},
      {"ranking.dat.tmpa_1", false},
      {"ranking.dat.tmp1_2.tmp3_4x", false},
      {"ranking.dat.TMP1_2", false},
      {"ranking.dat.bak", false},
      {"xranking.dat.tmp1_2", false},
      {"ranking.datx.tmp1_2", false},
      {"other.dat.tmp1_2", false},
  };
  for (const Entry& e : entries) Put(e.name, "x");
  fs::create_directories(Dir / "ranking.dat.tmp5_5");                  // a folder of that name
  fs::create_symlink(Dir / "ranking.dat", Dir / "ranking.dat.tmp6_6");  // and a link
  // Folders and links are kept even when their name fits the pattern. Checking ranking.dat
  // afterwards also shows that the link's target was not deleted through it.
  platform::RemoveSaveLeftovers(PathOf("Ranking.dat"));
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(Dir / e.name), !e.removed) << e.name;
  EXPECT_TRUE(fs::is_directory(Dir / "ranking.dat.tmp5_5"));
  EXPECT_TRUE(fs::is_symlink(Dir / "ranking.dat.tmp6_6"));
  EXPECT_EQ(Get("ranking.dat"), "x");
}

// A save through a link writes its temporary file beside the file the link
// leads to, so that is where a save cut short leaves it.
TEST_F(TextFiles, LeftoversOfSavesThroughALinkAreRemovedBesideTheFileItLeadsTo) {
  fs::create_directories(Dir / "Data");
  fs::create_directories(Dir / "real");
  fs::create_symlink("../real/settings.ini", Dir / "Data" / "Form.ini");
  fs::create_symlink("Other.ini", Dir / "Data" / "Gelto.ini");
  fs::create_symlink(Dir / "real" / "gelto.ini", Dir / "Data" / "Other.ini");
  fs::create_symlink(Dir / "real" / "table.dat", Dir / "Data" / "ranking.dat");  // no file yet
  Put("real/settings.ini", "kept");
  Put("real/gelto.ini", "kept");
  // Beside the real file a leftover carries the real file's name, and beside the link it carries
  // the link's name. The mixed forms, real/Form.ini.tmp1_1 and Data/settings.ini.tmp1_1, therefore
  // stay. So does Data/Other.ini.tmp1_1: Other.ini is only a step on the way from Gelto.ini and is
  // not itself passed to RemoveSaveLeftovers.
  struct Entry { const char* name; bool removed; } entries[] = {
      {"real/settings.ini.tmp12_3", true},
      {"real/SETTINGS.INI.tmp12_4", true},
      {"real/gelto.ini.tmp7_0", true},  // at the end of two links
      {"real/table.dat.tmp1_1", true},  // a save that was to create the file
      {"Data/Form.ini.tmp4_5", true},   // beside the link, where saves once wrote
      {"real/settings.ini.tmp", false},
      {"real/settings.ini.bak", false},
      {"real/Form.ini.tmp1_1", false},
      {"real/ranking.dat.tmp1_1", false},
      {"Data/Other.ini.tmp1_1", false},
      {"Data/settings.ini.tmp1_1", false},
  };
  for (const Entry& e : entries) Put(e.name, "x");
  for (const char* saved : {"Data/Form.ini", "Data/Gelto.ini", "Data/ranking.dat"})
    platform::RemoveSaveLeftovers(PathOf(saved));
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(Dir / e.name), !e.removed) << e.name;
  EXPECT_EQ(Get("real/settings.ini"), "kept");
  EXPECT_EQ(Get("real/gelto.ini"), "kept");
  // This link still leads to no file, and clearing up must neither remove it nor need its target
  // to exist.
  EXPECT_TRUE(fs::is_symlink(Dir / "Data" / "ranking.dat"));
}
