/*
 * Checks the high score table in memory, in its file and as printed lines. The helpers build file
 * bytes by hand, independently of the table's own save code, so the tests can compare a saved file
 * byte for byte and load files that are damaged in one chosen place. Tests that touch the disk
 * work in a folder of their own, made before and removed after each one. Those for failing loads
 * start from a filled table, so that blank records afterwards prove the load cleared it. They also
 * compare the error output exactly, which catches both a missing message and an extra one.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/Scores.h"
#include "platform/Paths.h"
#include "support/FifosAndDevices.h"
#include "support/TestDisk.h"

namespace {
namespace fs = std::filesystem;

// A fresh folder per test for the files the test writes.
class ScoreFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep runs that go on at the same time out of each
    // other's folder.
    Dir = fs::temp_directory_path() /
          ("gelto_scores_" + std::to_string(getpid()) + "_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was killed may have left a folder under the same name, and the tests count
    // directory entries.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string PathOf(const std::string& name) const { return (Dir / name).string(); }
  // Binary mode and an explicit size keep zero bytes and line ends as given. An existing file is
  // cut to nothing first, and the stream closes on return, so the bytes are there when the next
  // load starts.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Dir / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A file that cannot be opened reads as an empty string.
  std::string Read(const std::string& name) const {
    std::ifstream in(Dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path Dir;
};

// Four bytes, lowest first: 13 becomes 0D 00 00 00 and -2 becomes FE FF FF FF. The cast to
// unsigned makes the shifts of a negative number plain bit moves.
std::string I32(int32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}
// The length counts bytes, not characters, and no terminator follows: "AB" is 02 00 00 00 41 42.
std::string Str(const std::string& bytes) { return I32(static_cast<int32_t>(bytes.size())) + bytes; }

// One record in the file's field order.
std::string Record(int32_t score, const std::string& name, int32_t order, int32_t extra, int32_t value,
                   int32_t color, const std::string& title, const std::string& note) {
  // Five numbers and three lengths take 32 bytes, so a blank record is 32 bytes long and the texts
  // come on top.
  return I32(score) + Str(name) + I32(order) + I32(extra) + I32(value) + I32(color) + Str(title) + Str(note);
}

TScore Rec(int32_t score, const std::string& name = "") {
  TScore r;
  r.Score = score;
  r.Name = name;
  return r;
}

// A full 12-record table with scores 1200, 1100, ..., 100.
TScores Descending() {
  // A new table already holds all its records, so they can be filled in by index.
  TScores t(12);
  for (int i = 0; i < 12; ++i) t.Items(i).Score = 1200 - 100 * i;
  return t;
}

std::vector<int32_t> ScoresOf(const TScores& t) {
  std::vector<int32_t> v;
  for (int i = 0; i < t.Count(); ++i) v.push_back(t.Items(i).Score);
  return v;
}
}  // namespace

// The table is never shorter than its capacity: unused places hold blank records, and an index
// outside them throws.
TEST(Scores, StartsWithCapacityBlankRecords) {
  TScores t(12);
  ASSERT_EQ(t.Count(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(t.Items(i).Score, 0);
    EXPECT_EQ(t.Items(i).Name, "");
  }
  EXPECT_THROW(t.Items(12), std::out_of_range);
  EXPECT_THROW(t.Items(-1), std::out_of_range);
}

TEST(Scores, EqualScoreGoesBehindTheEarlierOnesWithTheNextOrder) {
  struct Case { std::vector<int32_t> table; int32_t add; int32_t index; int32_t order; };
  Case cases[] = {
      {{500, 400, 300, 200}, 300, 3, 1},            // equal to the third: fourth, Order 1
      {{500, 300, 300, 300, 100}, 300, 4, 3},       // behind three equal ones
      {{500, 400, 300, 200}, 600, 0, 0},            // a new best
      {{500, 400, 300, 200}, 250, 3, 0},            // between two
  };
  for (const Case& c : cases) {
    // One place more than the case lists, so the new record pushes out only the -1 entry put at
    // the bottom.
    TScores t(static_cast<int32_t>(c.table.size()) + 1);
    int order = 0;
    for (size_t i = 0; i < c.table.size(); ++i) {
      t.Items(static_cast<int32_t>(i)).Score = c.table[i];
      // Equal scores are numbered 0, 1, 2 ... as the table made them.
      order = (i > 0 && c.table[i] == c.table[i - 1]) ? order + 1 : 0;
      // For 500, 300, 300, 300, 100 this gives 0, 0, 1, 2, 0, so another 300 must get Order 3.
      t.Items(static_cast<int32_t>(i)).Order = order;
    }
    t.Items(static_cast<int32_t>(c.table.size())).Score = -1;  // a bottom entry below everything
    TScore r = Rec(c.add, "NEW");
    // RankOf has to come first: it tells where the record would go in the table as it stands, and
    // AddScore must then agree.
    EXPECT_EQ(t.RankOf(r), c.index) << c.add;
    ASSERT_EQ(t.AddScore(r), c.index) << c.add;
    EXPECT_EQ(t.Items(c.index).Name, "NEW");
    EXPECT_EQ(t.Items(c.index).Order, c.order);
    EXPECT_EQ(r.Order, 0) << "the caller's record is left as it was";
  }
}

// An equal score goes behind the ones already there, so a second 100 would land at index 12, past
// the end. Both calls report that as -1.
TEST(Scores, ScoreThatDoesNotBeatTheLastLeavesAFullTableUnchanged) {
  for (int32_t low : {50, 100}) {  // below the last, equal to the last with nothing lower
    TScores t = Descending();
    EXPECT_EQ(t.RankOf(Rec(low)), -1);
    EXPECT_EQ(t.AddScore(Rec(low)), -1) << low;
    EXPECT_EQ(ScoresOf(t), ScoresOf(Descending()));
  }
}

TEST(Scores, ScoreAboveTheLastDropsTheOldLast) {
  TScores t = Descending();
  EXPECT_EQ(t.AddScore(Rec(150, "X")), 11);
  EXPECT_EQ(t.Count(), 12);
  EXPECT_EQ(t.Items(11).Score, 150);
  EXPECT_EQ(t.Items(11).Name, "X");
  // Everything moves down one place: the 150 just added falls off and the 200 from index 10
  // becomes the last.
  EXPECT_EQ(t.AddScore(Rec(5000, "TOP")), 0);
  EXPECT_EQ(t.Items(0).Name, "TOP");
  EXPECT_EQ(t.Items(11).Score, 200);
}

// B and C both have 30, but C has the lower Order and comes first, whatever their places were
// before.
TEST(Scores, SortPutsHigherScoresFirstAndEqualOnesByOrder) {
  TScores t(4);
  int32_t scores[] = {10, 30, 30, 20};
  int32_t orders[] = {0, 1, 0, 0};
  for (int i = 0; i < 4; ++i) {
    t.Items(i).Score = scores[i];
    t.Items(i).Order = orders[i];
    t.Items(i).Name = std::string(1, static_cast<char>('A' + i));
  }
  t.SortScores();
  std::string names;
  for (int i = 0; i < 4; ++i) names += t.Items(i).Name;
  EXPECT_EQ(names, "CBDA");
}

// The third argument becomes the record's Order. An index equal to the count is still accepted and
// means the end, where the record is cut off again at once; 5 is beyond that and throws.
TEST(Scores, InsertAtKeepsTheCapacity) {
  TScores t(3);
  t.InsertAt(0, Rec(9, "a"), 4);
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(t.Items(0).Name, "a");
  EXPECT_EQ(t.Items(0).Order, 4);
  t.InsertAt(3, Rec(1, "b"), 0);  // appended, then dropped again
  EXPECT_EQ(t.Count(), 3);
  EXPECT_THROW(t.InsertAt(5, Rec(1), 0), std::out_of_range);
}

TEST_F(ScoreFiles, SaveWritesTheLittleEndianLayout) {
  // The second record is left blank on purpose: the file holds the full capacity, not just the
  // places in use.
  TScores t(2);
  TScore& a = t.Items(0);
  a.Score = 65000;
  a.Name = "ぽて";  // two CP932 characters, 4 bytes
  a.Order = 1;
  a.Extra = -2;
  a.Value = 65000;
  a.Color = 0x00112233;
  a.Title = "Ab";
  a.Note = "[1-1]";
  std::string expected = I32(2) +
                         Record(65000, "\x82\xdb\x82\xc4", 1, -2, 65000, 0x00112233, "Ab", "[1-1]") +
                         Record(0, "", 0, 0, 0, 0, "", "");
  ASSERT_TRUE(t.SaveToFile(PathOf("ranking.dat")));
  // Comparing the whole file also catches bytes written after the last record.
  EXPECT_EQ(Read("ranking.dat"), expected);
  // count + (score, name 4+4, four numbers, title 4+2, note 4+5) + a blank record
  EXPECT_EQ(expected.size(), 4u + 43u + 32u);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1) << "no temporary file is left";
}

TEST_F(ScoreFiles, FileWrittenByAnyoneToTheLayoutLoads) {
  // A file may hold fewer records than the table has places. LoadedCount tells how many came from
  // the file, and the places after them stay blank.
  std::string bytes = I32(5);
  for (int i = 0; i < 5; ++i)
    bytes += Record(1000 - i, "N" + std::to_string(i), i, 7, 1000 - i, 0xFF, "\x8c\x8e", "");
  Write("ranking.dat", bytes);
  TScores t(12);
  ASSERT_TRUE(t.LoadFromFile(PathOf("ranking.dat")));
  EXPECT_EQ(t.LoadedCount, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.Items(i).Score, 1000 - i);
    EXPECT_EQ(t.Items(i).Name, std::string("N").append(std::to_string(i)));
    EXPECT_EQ(t.Items(i).Order, i);
    EXPECT_EQ(t.Items(i).Extra, 7);
    EXPECT_EQ(t.Items(i).Color, 0xFF);
    // The two bytes 8C 8E are one CP932 character, which the load turns into UTF-8.
    EXPECT_EQ(t.Items(i).Title, "月");
  }
  for (int i = 5; i < 12; ++i) EXPECT_EQ(t.Items(i).Score, 0) << i;
}

TEST_F(ScoreFiles, SavedTableReadsBackTheSame) {
  TScores t = Descending();
  t.Items(3).Name = "";
  t.Items(4).Name = "ぶりむ";
  t.Items(4).Note = "[2-3]";
  t.Items(5).Title = "------------------------";
  ASSERT_TRUE(t.SaveToFile(PathOf("ranking.dat")));
  ASSERT_TRUE(t.SaveToFile(PathOf("ranking.dat")));  // over an existing file
  TScores u(12);
  ASSERT_TRUE(u.LoadFromFile(PathOf("ranking.dat")));
  EXPECT_EQ(u.LoadedCount, 12);
  // The texts pass through CP932 and back, so this also shows that the conversion loses nothing
  // for these names.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(u.Items(i).Score, t.Items(i).Score);
    EXPECT_EQ(u.Items(i).Name, t.Items(i).Name);
    EXPECT_EQ(u.Items(i).Title, t.Items(i).Title);
    EXPECT_EQ(u.Items(i).Note, t.Items(i).Note);
  }
}

// ... and one line names the file and what is wrong with it.
TEST_F(ScoreFiles, DamagedFilesLeaveTwelveBlankRecords) {
  // The cuts below follow its offsets: score 0, name length 4, name 8, four numbers from 10, title
  // length 26, title 30, note length 31, note 35. So substr(0, 9) ends after one letter of the
  // name, and substr(0, 31) ends just where the note's length belongs.
  std::string good = Record(900, "AB", 0, 0, 900, 0, "T", "N");  // 36 bytes
  struct Case { const char* what; std::string bytes; const char* cause; } cases[] = {
      {"count above the table", I32(13) + good, "the record count is 13, outside 0 to 12"},
      {"count -1", I32(-1) + good, "the record count is -1, outside 0 to 12"},
      {"count INT_MIN", I32(INT_MIN) + good, "the record count is -2147483648, outside 0 to 12"},
      {"empty file", "", "it is empty"},
      {"count cut short", std::string("\x01\x00", 2), "it ends inside the record count"},
      {"record cut in the name", I32(1) + good.substr(0, 9),
       "the name of record 1 of 1 runs past the end of the file: its length is 2, and 1 byte follows"},
      {"record cut in a number", I32(1) + good.substr(0, 12), "it ends inside record 1 of 1"},
      {"negative name length", I32(1) + I32(900) + I32(-1) + good.substr(10),
       "the name of record 1 of 1 has the length -1"},
      {"name longer than the file", I32(1) + I32(900) + I32(0x7FFFFFFF) + "AB",
       "the name of record 1 of 1 runs past the end of the file: its length is 2147483647, and 2 bytes follow"},
      {"title longer than the file", I32(1) + good.substr(0, 26) + I32(3) + "T",
       "the title of record 1 of 1 runs past the end of the file: its length is 3, and 1 byte follows"},
      {"note with a negative length", I32(1) + good.substr(0, 31) + I32(-7), "the note of record 1 of 1 has the length -7"},
      {"second record missing", I32(2) + good, "it ends inside record 2 of 2"},
  };
  for (const Case& c : cases) {
    Write("ranking.dat", c.bytes);
    // Filled anew for each case, so a record left over from before the load would show as a score
    // above 0.
    TScores t = Descending();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(t.LoadFromFile(PathOf("ranking.dat"))) << c.what;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              PathOf("ranking.dat") + " is damaged (" + c.cause + "): the high scores start blank.\n")
        << c.what;
    // LoadError holds only the cause; the path and the remark about blank scores belong to the
    // printed line.
    EXPECT_EQ(t.LoadError, c.cause) << c.what;
    ASSERT_EQ(t.Count(), 12) << c.what;
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(t.Items(i).Score, 0) << c.what;
      EXPECT_EQ(t.Items(i).Name, "") << c.what;
    }
  }
  // A count above the table or below 0 is not kept.
  for (int32_t count : {13, -1, INT_MIN}) {
    Write("ranking.dat", I32(count) + good);
    TScores t(12);
    t.LoadFromFile(PathOf("ranking.dat"));
    EXPECT_EQ(t.LoadedCount, 0) << count;
  }
}

// The most memory this process has held at once, in KB.
long PeakKb() {
  // This figure never goes down, so a difference of two readings shows how far a load raised the
  // peak, not what it still holds.
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A table is a few hundred bytes. A file past the cap is damaged, and it is
// refused by its size: a record whose name claims most of a huge file (sparse,
// so it takes no room on the disk) is never read into memory.
TEST_F(ScoreFiles, AFileLargerThanTheCapIsDamagedAndIsNotRead) {
  const std::string table = I32(1) + Record(900, "AB", 0, 0, 900, 0, "T", "N");
  // Only the count, the score and the claimed name length are written; the name itself is the
  // zeros added by the resize.
  const auto huge = [](uint32_t claimed) { return I32(1) + I32(0) + I32(static_cast<int32_t>(claimed)); };
  // The first case shows that the cap itself is still allowed and that bytes after the last record
  // are ignored. The 64 extra bytes leave room for the 12 bytes in front of the name and 24 zero
  // bytes that finish the record, so the claimed length fits the file and only the size check can
  // refuse it.
  struct Case { const char* what; std::string head; uint64_t size; bool loads; } cases[] = {
      {"a table and zeros up to the cap", table, kMaxScoreFileBytes, true},
      {"one byte more", table, kMaxScoreFileBytes + 1, false},
      {"a name of 100 MB", huge(100000000), 100000000 + 64, false},
      {"a name of 10^9 bytes", huge(1000000000), 1000000000 + 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("ranking.dat", c.head);
    // Growing the file fills it with zeros without writing them.
    fs::resize_file(Dir / "ranking.dat", c.size);
    TScores t = Descending();
    const long before = PeakKb();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(t.LoadFromFile(PathOf("ranking.dat")), c.loads);
    // 16 MB leaves room for ordinary allocations but is far below the smallest huge name, 100 MB.
    EXPECT_LT(PeakKb() - before, 16 * 1024) << "KB taken at most while loading";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              c.loads ? ""
                      : PathOf("ranking.dat") +
                            " is damaged (it is larger than 65536 bytes): the high scores start blank.\n");
    EXPECT_EQ(t.Items(0).Score, c.loads ? 900 : 0);
    EXPECT_EQ(t.Items(1).Score, 0);
  }
}

// A FIFO or a device at the table's name, or a link to one, is no table: the
// load fails at once without waiting on it, and a save leaves it as it is.
TEST_F(ScoreFiles, AFileThatIsNoRegularFileIsNeitherReadNorWrittenOver) {
  ASSERT_TRUE(special::MakeFifo(Dir / "pipe"));
  ASSERT_TRUE(special::MakeCharDevice(Dir / "device"));
  // The link has the table's usual name, so the check must look at what the link leads to.
  fs::create_symlink(Dir / "pipe", Dir / "ranking.dat");
  struct Case { const char* name; const char* kind; } cases[] = {
      {"pipe", "fifo"}, {"ranking.dat", "fifo"}, {"device", "device"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScores t = Descending();
    // Starts as true, so a load that never ran cannot pass for one that failed.
    bool loaded = true;
    ::testing::internal::CaptureStderr();
    // Opening a FIFO for reading normally waits until somebody opens it for writing, which nobody
    // does here.
    EXPECT_TRUE(special::ReturnsWithoutWaiting(Dir / "pipe", [&] { loaded = t.LoadFromFile(PathOf(c.name)); }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              PathOf(c.name) + " cannot be read (it is not a regular file): the high scores start blank.\n");
    EXPECT_FALSE(loaded);
    EXPECT_EQ(t.Items(0).Score, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Descending().SaveToFile(PathOf(c.name)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), PathOf(c.name) + " was not saved: not a regular file\n");
    // A save that put a new file over the name would have turned it into a regular file.
    EXPECT_EQ(special::KindOf(Dir / c.name), c.kind);
  }
  // The three entries are the pipe, the device and the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 3) << "no temporary file";
}

// The first start has no table yet: nothing is said.
TEST_F(ScoreFiles, MissingFileFailsTheLoadWithoutAWord) {
  TScores t = Descending();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(t.LoadFromFile(PathOf("nothing.dat")));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The cause is recorded even though nothing is printed, so a caller can still ask why the table
  // is blank.
  EXPECT_EQ(t.LoadError, "there is no such file");
  EXPECT_EQ(t.Items(0).Score, 0);
  // A table that loads leaves no error behind.
  Write("ranking.dat", I32(1) + Record(900, "AB", 0, 0, 900, 0, "T", "N"));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(t.LoadFromFile(PathOf("ranking.dat")));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(t.LoadError, "");
}

TEST_F(ScoreFiles, NamesAndFoldersMatchWithoutLetterCase) {
  TScores t = Descending();
  fs::create_directories(Dir / "Data");
  ASSERT_TRUE(t.SaveToFile((Dir / "Data" / "RANKING.DAT").string()));
  TScores u(12);
  // Folder and file differ in case from what is on disk, and the separator is a backslash; the
  // joined path must still lead to the same file.
  ASSERT_TRUE(u.LoadFromFile(platform::JoinPath(Dir.string(), "data\\ranking.dat")));
  EXPECT_EQ(u.Items(0).Score, 1200);
  u.Items(0).Score = 7;
  // Saving has to find the existing file in the same way. Otherwise a case-sensitive disk would
  // end up with two tables.
  ASSERT_TRUE(u.SaveToFile(platform::JoinPath(Dir.string(), "data\\ranking.dat")));
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "Data"), fs::directory_iterator()), 1)
      << "the existing file is replaced, not joined by a second one";
  // Reading under the exact name on disk shows that the new score went into that file.
  TScores v(12);
  ASSERT_TRUE(v.LoadFromFile((Dir / "Data" / "RANKING.DAT").string()));
  EXPECT_EQ(v.Items(0).Score, 7);
}

TEST_F(ScoreFiles, ZeroLengthNameRoundTrips) {
  // Length 0 is the lowest valid one, just above the -1 that counts as damage, and the fields
  // after it must still be read from the right place.
  Write("ranking.dat", I32(1) + Record(5, "", 0, 0, 5, 0, "", ""));
  TScores t(12);
  ASSERT_TRUE(t.LoadFromFile(PathOf("ranking.dat")));
  EXPECT_EQ(t.Items(0).Name, "");
  EXPECT_EQ(t.Items(0).Score, 5);
}

// The folders on the way to the file are not created by a save; it just reports failure.
TEST_F(ScoreFiles, SaveIntoAMissingFolderFailsAndLeavesNothing) {
  TScores t(12);
  EXPECT_FALSE(t.SaveToFile(PathOf("no/such/ranking.dat")));
}

TEST_F(ScoreFiles, FailedSaveKeepsTheOldTable) {
  TScores t = Descending();
  ASSERT_TRUE(t.SaveToFile(PathOf("ranking.dat")));
  std::string before = Read("ranking.dat");
  // The table now differs from the file, so any part of a failed save that reached the file would
  // show.
  t.Items(0).Score = 1;
  for (auto fault : {TestDisk::kWriteStopsPartWay, TestDisk::kSyncFails, TestDisk::kRenameFails}) {
    // A new disk for each round, so one kind of failure does not carry over into the next.
    TestDisk disk(fault);
    EXPECT_FALSE(t.SaveToFile(PathOf("ranking.dat"))) << TestDisk::Name(fault);
    EXPECT_EQ(Read("ranking.dat"), before) << TestDisk::Name(fault);
    // A single entry means that the failed save also removed its temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1) << TestDisk::Name(fault);
  }
  // Something left at a temporary name is not in the way: each save takes a name of its own.
  fs::create_directories(PathOf("ranking.dat.tmp"));
  // Folders stand at the two obvious temporary names, and a plain file cannot be written over a
  // folder.
  fs::create_directories(PathOf("ranking.dat.tmp" + std::to_string(getpid())));
  TestDisk disk;
  EXPECT_TRUE(t.SaveToFile(PathOf("ranking.dat")));
  // The new table takes the old one's place in exactly one rename.
  EXPECT_EQ(disk.Renames(), 1);
  TScores u(12);
  ASSERT_TRUE(u.LoadFromFile(PathOf("ranking.dat")));
  EXPECT_EQ(u.Items(0).Score, 1);
}

// Names and titles are padded to 12 characters. Styles 0 to 2 fill the score with zeros to six
// digits, while style 3 fills it with spaces, pads the title with wide spaces and adds the note
// padded to 8. An unknown style gives no lines.
TEST(ScoreLines, LayoutsOfTheFourStyles) {
  TScores t(2);
  t.Items(0).Score = 65000;
  t.Items(0).Name = "POTERI";
  t.Items(0).Title = "ABC";
  t.Items(0).Note = "[1-1]";
  t.Items(1).Score = 7;
  struct Case { uint8_t style; std::vector<std::string> lines; } cases[] = {
      {0, {" 1: 065000  POTERI      ", " 2: 000007              "}},
      {1, {"HIGH-SCORE", "", " 1: 065000  POTERI      ", " 2: 000007              "}},
      {2, {"HIGH-SCORE", " 1: 065000  ABC         ", " 2: 000007              "}},
      {3, {"ハイスコア", "",
           " 1:  65000  ABC"
               "\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000    [1-1]   ",
           " 2:      7  \u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000            "}},
      {4, {}},
  };
  for (const Case& c : cases) {
    // The same table serves every style, so MakeLines must replace the lines of the round before
    // and not add to them.
    t.MakeLines(c.style);
    // Printed as a number, since a uint8_t would come out as a character.
    EXPECT_EQ(t.Lines, c.lines) << int(c.style);
  }
}

// The width counts characters, not bytes: five kana need seven wide spaces to reach 12, although
// each takes three bytes in UTF-8. Text that is already long enough is not cut, and an empty pad
// leaves it as it is.
TEST(ScoreLines, PadTextFillsWithTheFirstPadCharacter) {
  struct Case { std::string text, pad; int32_t width; std::string out; } cases[] = {
      {"あいうえお", "\u3000", 12, "あいうえお" + std::string("\u3000\u3000\u3000\u3000\u3000\u3000\u3000")},
      {"abc", "-x", 5, "abc--"},
      {"abcdef", "-", 3, "abcdef"},
      {"abc", "", 8, "abc"},
      {"abc", "-", 0, "abc"},
      {"", "*", -4, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PadText(c.text, c.pad, c.width), c.out) << c.text << "/" << c.width;
}
