#include <gtest/gtest.h>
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
  EXPECT_EQ(platform::Utf8ToCp932("終了"), "\x8f\x49\x97\xb9");
}

TEST(Cp932, BothSpellingsOfTheWaveDashAndFriendsReachTheWindowsCodes) {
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
  EXPECT_EQ(platform::Cp932ToUtf8("a\xa0" "b"), "ab");
}

// The game writes its own names with "\\"; the folder they go under is this
// system's and may have a "\\" in its own name, which stays.
TEST(Paths, OnlyTheGamesOwnNameHasItsBackslashesTurned) {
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
  EXPECT_EQ(platform::ExtractFileExt("a.b/Stage1"), "");
  EXPECT_EQ(platform::ExtractFileExt("/x\\y.z/Stage1"), "");
  EXPECT_EQ(platform::ChangeFileExt("x/Bg.spr", ".rct"), "x/Bg.rct");
  EXPECT_EQ(platform::ChangeFileExt("/a.b\\c/Bg.spr", ".rct"), "/a.b\\c/Bg.rct");
}

TEST(Paths, MissingNamesAreFoundWithoutRegardToCase) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(::testing::TempDir()) / ("gelto_paths_case_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Data" / "Sub");
  fs::create_directories(root / "x\\y z" / "Data");
  std::ofstream(root / "Data" / "hamon.spr") << "x";
  std::ofstream(root / "Data" / "Sub" / "Stage1.MAP") << "x";
  std::ofstream(root / "x\\y z" / "Data" / "hamon.spr") << "x";
  std::string r = root.string();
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
  std::ofstream(root / "Data" / "STAGE2.MAP") << "x";
  std::ofstream(root / "Data" / "stage2.map") << "x";
  const std::string r = root.string();
  const char* names[] = {"Stage1.map", "stage1.MAP", "Stage2.map", "stage2.map", "Stage3.map",
                         "Stage4.map", "", "Data"};
  for (const std::string& folder : {r + "/Data", r + "\\data", r + "/DATA/", r + "/Nowhere"}) {
    const platform::FolderNames data(folder);
    for (const char* name : names)
      EXPECT_EQ(data.FileExists(name), platform::FileExists(platform::JoinPath(folder, name))) << folder << " " << name;
  }
  EXPECT_TRUE(platform::FolderNames(r + "/data").FileExists("stage2.MAP"));
  EXPECT_FALSE(platform::FolderNames(r + "/data").FileExists("stage3.map"));
  fs::remove_all(root);
}
