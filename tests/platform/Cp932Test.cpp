/*
 * Checks the converters between UTF-8 and code page 932, and the helpers that join, split, look up
 * and explain file paths. The converter tests work on strings in memory and compare exact bytes.
 * The path tests that need a disk each build a small tree under the test's temporary folder, put
 * the process id in its name, ask the platform functions about it and remove it at the end. They
 * rely on a file system that tells upper from lower case and takes a backslash as an ordinary
 * character of a name.
 */
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Cp932.h"
#include "platform/Paths.h"

TEST(Cp932, GameTextsRoundTrip) {
  for (const char* s : {"はじめから", "ステージ選択", "ハイスコアを見る", "終了", " クリア！", "ぽてり",
                        "エラーが発生しました\r\nアプリケーションを終了します", "ｶﾀｶﾅ", "①"}) {
    std::string cp = platform::Utf8ToCp932(s);
    EXPECT_FALSE(cp.empty());
    EXPECT_EQ(platform::Cp932ToUtf8(cp), s);
  }
  // Pins the real bytes, 8F 49 and 97 B9: a round trip alone would also pass if both directions
  // shared the same wrong table.
  EXPECT_EQ(platform::Utf8ToCp932("終了"), "\x8f\x49\x97\xb9");
}

TEST(Cp932, BothSpellingsOfTheWaveDashAndFriendsReachTheWindowsCodes) {
  // Not a round trip, hence the third column: U+301C and U+FF5E both become 81 60, and those bytes
  // come back as U+FF5E only. The last row holds backslash and tilde to their ASCII codes.
  struct Case { const char* utf8; const char* cp932; const char* back; } cases[] = {
      {"〜", "\x81\x60", "～"}, {"～", "\x81\x60", "～"}, {"−", "\x81\x7c", "－"},
      {"‖", "\x81\x61", "∥"}, {"—", "\x81\x5c", "―"}, {"\\~", "\\~", "\\~"}};
  for (auto c : cases) {
    EXPECT_EQ(platform::Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
    EXPECT_EQ(platform::Cp932ToUtf8(c.cp932), c.back) << c.utf8;
  }
}

TEST(Cp932, InvalidBytesAreDropped) {
  EXPECT_EQ(platform::Cp932ToUtf8("a\x81"), "a");
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(platform::Cp932ToUtf8("a\xa0" "b"), "ab");
}

TEST(Cp932, AsciiBytesAreCharactersOnlyWhereACharacterStarts) {
  // ASCII is copied as it stands, and a trail byte in the ASCII range stays
  // part of its character; damaged text loses the same bytes as ever.
  struct Case { std::string in, out; bool fromCp932; } cases[] = {
      {"a\x83\x5c" "b", "aソb", true},                 // 0x835C, a trail byte of "\"
      {"\x85\x81\x40z", "\xe3\x80\x80z", true},        // an unknown pair, then "　" from its second byte
      {"ab\x81", "ab", true},                          // a lead byte at the end
      {"\x81\x20x", " x", true},                       // a lead byte without its trail
      {"\xb6\xc0,", "ｶﾀ,", true},                       // half-width katakana
      {std::string(1 << 20, ','), std::string(1 << 20, ','), true},
      {"\xe3" "abc", "c", false},                       // a broken lead drops as many bytes as it claims
      {"x\xe3\x81", "x", false},
      {"aぽ,b", "a\x82\xdb,b", false},
      {std::string(1 << 20, ',') + "ぽ", std::string(1 << 20, ',') + "\x82\xdb", false},
  };
  for (const auto& c : cases) {
    // The flag picks the direction. Only the first 16 bytes are printed on failure, as some inputs
    // are a megabyte long.
    EXPECT_EQ(c.fromCp932 ? platform::Cp932ToUtf8(c.in) : platform::Utf8ToCp932(c.in), c.out) << c.in.substr(0, 16);
  }
  std::string ascii;
  // Starts at 0, so the string begins with a NUL byte: the converters must go by the string's
  // length and not stop at a terminator.
  for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
  EXPECT_EQ(platform::Cp932ToUtf8(ascii), ascii);
  EXPECT_EQ(platform::Utf8ToCp932(ascii), ascii);
}

// The game writes its own names with "\\"; the folder they go under is this
// system's and may have a "\\" in its own name, which stays.
TEST(Paths, OnlyTheGamesOwnNameHasItsBackslashesTurned) {
  // The separator is added only where it is needed: "/g" with "\Data" and "/g/" with "Data\Bg.spr"
  // both get a single slash. A folder ending in a backslash still gets one, since that backslash
  // belongs to its name, and an empty folder leaves the path relative.
  struct Case { const char* folder; const char* name; const char* path; } cases[] = {
      {"/g", "\\Data", "/g/Data"},
      {"/g/", "Data\\Bg.spr", "/g/Data/Bg.spr"},
      {"/x\\y z", "Data", "/x\\y z/Data"},
      {"/x\\y z/Data", "Stage1.map", "/x\\y z/Data/Stage1.map"},
      {"/x\\y z", "Data\\ranking.dat", "/x\\y z/Data/ranking.dat"},
      {"/ends\\", "Data", "/ends\\/Data"},
      {"", "Data\\Bg.spr", "Data/Bg.spr"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::JoinPath(c.folder, c.name), c.path) << c.folder << " + " << c.name;
  EXPECT_EQ(platform::ExtractFileExt("a/Stage1.map2"), ".map2");
  // A dot in a folder's name starts no extension; only what follows the last slash counts.
  EXPECT_EQ(platform::ExtractFileExt("a.b/Stage1"), "");
  EXPECT_EQ(platform::ExtractFileExt("/x\\y.z/Stage1"), "");
  EXPECT_EQ(platform::ChangeFileExt("x/Bg.spr", ".rct"), "x/Bg.rct");
  EXPECT_EQ(platform::ChangeFileExt("/a.b\\c/Bg.spr", ".rct"), "/a.b\\c/Bg.rct");
  EXPECT_EQ(platform::ExtractFileName("/x\\y z/Data/score.spr"), "score.spr");
  EXPECT_EQ(platform::ExtractFileName("/g/Data/Bg.rct"), "Bg.rct");
  EXPECT_EQ(platform::ExtractFileName("Stage1.map"), "Stage1.map");
}

TEST(Paths, MissingNamesAreFoundWithoutRegardToCase) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(::testing::TempDir()) / ("gelto_paths_case_" + std::to_string(getpid()));
  // Clears what an earlier run with the same process id may have left; a missing folder is no
  // error here.
  fs::remove_all(root);
  fs::create_directories(root / "Data" / "Sub");
  fs::create_directories(root / "x\\y z" / "Data");
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // anything looks for it.
  std::ofstream(root / "Data" / "hamon.spr") << "x";
  std::ofstream(root / "Data" / "Sub" / "Stage1.MAP") << "x";
  std::ofstream(root / "x\\y z" / "Data" / "hamon.spr") << "x";
  std::string r = root.string();
  // Each folder on the way is matched without regard to case as well as the file, and the answer
  // carries the spelling on disk. A path that leads nowhere comes back as it was given.
  struct Case { std::string in, out; } cases[] = {
      {r + "/Data/hamon.spr", r + "/Data/hamon.spr"},
      {platform::JoinPath(r, "Data\\HAMON.SPR"), r + "/Data/hamon.spr"},
      {r + "/x\\y z/data/HAMON.SPR", r + "/x\\y z/Data/hamon.spr"},
      {r + "/x\\y z\\Data/hamon.spr", r + "/x\\y z\\Data/hamon.spr"},
      {r + "/data/Hamon.Spr", r + "/Data/hamon.spr"},
      {r + "/DATA/sub/stage1.map", r + "/Data/Sub/Stage1.MAP"},
      {r + "/Data/missing.spr", r + "/Data/missing.spr"},
      {r + "/Nowhere/hamon.spr", r + "/Nowhere/hamon.spr"},
  };
  for (auto& c : cases) EXPECT_EQ(platform::ResolveFile(c.in), c.out) << c.in;
  EXPECT_TRUE(platform::FileExists(r + "/data/HAMON.spr"));
  // The folder is there under another case, but a folder is not a file.
  EXPECT_FALSE(platform::FileExists(r + "/data"));
  EXPECT_FALSE(platform::FileExists(r + "/Data/none"));
  fs::remove_all(root);
}

TEST(Paths, AFolderReadOnceAnswersAsFileExistsDoes) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(::testing::TempDir()) / ("gelto_paths_names_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Data" / "stage3.map");  // a folder, not a file
  std::ofstream(root / "Data" / "Stage1.map") << "x";
  // Two files whose names differ only in case: "Stage2.map" matches neither exactly, while
  // "stage2.map" does.
  std::ofstream(root / "Data" / "STAGE2.MAP") << "x";
  std::ofstream(root / "Data" / "stage2.map") << "x";
  const std::string r = root.string();
  const char* names[] = {"Stage1.map", "stage1.MAP", "Stage2.map", "stage2.map", "Stage3.map",
                         "Stage4.map", "", "Data"};
  // Covers a folder in its own case, in another case with a trailing slash, and absent ones. Only
  // agreement with platform::FileExists is asked here, so the checks after the loop pin real
  // answers.
  for (const std::string& folder : {r + "/Data", r + "\\data", r + "/DATA/", r + "/Nowhere"}) {
    const platform::FolderNames data(folder);
    for (const char* name : names)
      EXPECT_EQ(data.FileExists(name), platform::FileExists(platform::JoinPath(folder, name))) << folder << " " << name;
  }
  EXPECT_TRUE(platform::FolderNames(r + "/data").FileExists("stage2.MAP"));
  EXPECT_FALSE(platform::FolderNames(r + "/data").FileExists("stage3.map"));
  // An entry of any kind is there, found without regard to case too.
  fs::create_symlink(root / "nowhere", root / "Data" / "Stage5.map");
  // Made after the link above, so that a folder read once has seen it.
  const platform::FolderNames data(r + "/Data");
  // Unlike FileExists, Has also accepts the folder stage3.map and the link Stage5.map, whose
  // target does not exist.
  for (const char* name : {"Stage1.map", "STAGE1.map", "stage3.map", "Stage3.MAP", "Stage5.map", "stage5.map"})
    EXPECT_TRUE(data.Has(name)) << name;
  for (const char* name : {"Stage4.map", "Stage1"}) EXPECT_FALSE(data.Has(name)) << name;
  fs::remove_all(root);
}

TEST(Paths, TheCauseOfAFileThatCannotBeRead) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(::testing::TempDir()) / ("gelto_paths_cause_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "folder.map");
  std::ofstream(root / "Big.map") << "0123456789";
  // The device never comes to an end, so it has to be turned away by its kind and not by its size.
  fs::create_symlink("/dev/zero", root / "zero.map");
  fs::create_symlink(root / "nowhere", root / "dangling.map");
  struct Case { const char* name; const char* cause; } cases[] = {
      {"none.map", "there is no such file"},
      {"folder.map", "it is not a regular file"},
      {"zero.map", "it is not a regular file"},
      {"dangling.map", "it is not a regular file"},
      {"big.MAP", "it is larger than 9 bytes"},  // found without regard to case
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::UnreadableFileCause((root / c.name).string(), 9), c.cause) << c.name;
  // The file holds ten bytes: over a limit of 9 but not over 10. With no other cause left, the
  // general answer is given.
  EXPECT_EQ(platform::UnreadableFileCause((root / "Big.map").string(), 10), "it could not be read");
  fs::remove_all(root);
}

// A file this user may not open is named with the system's reason. The
// system's administrator opens every file, so there the question is asked by
// a child that has become the user "nobody".
TEST(Paths, TheCauseOfAFileTheSystemRefusesIsTheSystemsReason) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(::testing::TempDir()) / ("gelto_paths_refused_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  // Others may list and enter the folder whatever the umask, so the refusal comes from the file
  // itself.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  std::ofstream(root / "Locked.map") << "0123456789";
  fs::permissions(root / "Locked.map", fs::perms::none);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(out[0]);
    // Groups go first and the user last, because after setuid the process may no longer change its
    // groups. The child leaves by _exit so that it does not run the test program's own exit work.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    for (const char* name : {"Locked.map", "locked.MAP"}) {  // found without regard to case too
      const std::string cause = platform::UnreadableFileCause((root / name).string(), 100) + "\n";
      if (::write(out[1], cause.data(), cause.size()) != static_cast<ssize_t>(cause.size())) _exit(3);
    }
    _exit(0);
  }
  ::close(out[1]);
  std::string causes;
  char buf[256];
  // Reads until the child's end of the pipe is closed, before waiting for it, so the child cannot
  // block on a full pipe.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) causes.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become nobody: " << status;
  EXPECT_EQ(causes, "Permission denied\nPermission denied\n");
  fs::remove_all(root);
}
