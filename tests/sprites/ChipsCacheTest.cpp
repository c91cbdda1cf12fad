/*
 * Checks how a scene loads, shares and frees chip sets. GetChips answers from a holder object in
 * the scene whose file name matches, and otherwise adds a holder that loads the file. ReleaseChips
 * marks the holder dead and blanks its names, the scene drops it when it removes its dead objects,
 * and the set goes with its last shared pointer. The fixture builds a scene over a temporary
 * folder, and the tests count holders to tell a shared set from a second load.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/BasicGames.h"
#include "sprites/SpriteChips.h"
#include "tests/sprites/PixelsTestFiles.h"

namespace {
// A scene whose program folder is a fresh folder with a Data folder holding
// "hamon.spr" (two chips) and its sheet.
class ChipsCacheTest : public testing::Test {
 protected:
  ChipsCacheTest() {
    std::filesystem::create_directories(dir / "Data/sub");
    // Both ring lines have 0 in the second field and still make two frames, numbered in line
    // order.
    WriteSet("hamon", "ring,0,3,2,2,1,1,0,0,,,,\nring,0,3,2,2,1,1,2,0,,,,\nflash,0,1,4,4,2,2,0,0,,,,\n");
    WriteSet("sub/x", "x,0,1,2,2,0,0,0,0,,,,\n");
    WriteSet("x", "x,0,1,2,2,0,0,0,0,,,,\n");
    // The scene works with a pointer to this provider. Members are destroyed in reverse order, so
    // the scene goes before the provider does.
    devices.Provider = &provider;
    devices.BaseDir = dir.Path();
    devices.DataDir = dir.Path() + "/Data";
    scene = std::make_unique<TOsara>(devices);
  }

  void WriteSet(const std::string& stem, const std::string& spr) {
    WriteText(dir / ("Data/" + stem + ".spr"), spr);
    WriteBytes(dir / ("Data/" + stem + ".bmp"), MakeBmp(4, 4, 24, false, [](int x, int y) { return TColor(x + y); }));
  }

  int Holders() const {
    int n = 0;
    // Released holders count as well until the scene removes its dead.
    for (int i = 0; i < scene->DangoCount(); ++i) n += dynamic_cast<TChipsDango*>(scene->Dangos(i)) != nullptr;
    return n;
  }

  TempFolder dir;
  TSpriteProvider provider{dir.Path()};
  BasicGameDeviceSet devices;
  std::unique_ptr<TOsara> scene;
};
}  // namespace

TEST_F(ChipsCacheTest, FirstRequestLoadsTheSetIntoAHolder) {
  auto chips = scene->GetChips("hamon.spr");
  ASSERT_NE(chips, nullptr);
  EXPECT_EQ(chips->ChipCount(), 2);
  EXPECT_EQ(chips->ChipByName("ring")->FrameCount(), 2);
  EXPECT_EQ(chips->Provider(), &provider);
  ASSERT_EQ(scene->DangoCount(), 1);
  auto* holder = dynamic_cast<TChipsDango*>(scene->Dangos(0));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->FullPath, dir.Path() + "/Data/hamon.spr");
  EXPECT_EQ(holder->FileName, "hamon.spr");
  EXPECT_EQ(holder->Chips, chips);
  EXPECT_EQ(holder->ID, 0);
}

TEST_F(ChipsCacheTest, NamesCompareWithoutCase) {
  struct Case { const char* second; bool same; } cases[] = {
      {"hamon.spr", true}, {"HAMON.SPR", true}, {"Hamon.Spr", true}, {"sub\\hamon.spr", false}, {"hamon.sp", false}};
  for (auto c : cases) {
    // Emptying the scene leaves only this case's holders to count.
    scene->FreeAll();
    auto first = scene->GetChips("hamon.spr");
    // A name that matches nothing still gets a holder, with an empty set if there is no such file,
    // so the count becomes 2.
    auto second = scene->GetChips(c.second);
    EXPECT_EQ(first == second, c.same) << c.second;
    EXPECT_EQ(Holders(), c.same ? 1 : 2) << c.second;
  }
}

TEST_F(ChipsCacheTest, NameWithAFolderLoadsAgainOnEveryCall) {
  // The holder is filed under "x.spr" while the request is compared with its folder, so the two
  // never match and each call loads.
  auto a = scene->GetChips("sub\\x.spr");
  auto b = scene->GetChips("sub\\x.spr");
  EXPECT_NE(a, b);
  EXPECT_EQ(a->ChipCount(), 1);  // the file is found in the folder
  EXPECT_EQ(b->ChipCount(), 1);
  EXPECT_EQ(Holders(), 2);
  // The first holder with that name answers, so this is the set from the sub folder and not the
  // one from Data/x.spr.
  EXPECT_EQ(scene->GetChips("x.spr"), a);  // its key is the plain file name
}

TEST_F(ChipsCacheTest, TwoObjectsInOneFrameShareOneSet) {
  struct User : TDango {
    std::shared_ptr<TSpriteChips> got;
    // Added runs inside AddNew, so both users have asked before any tick, and the holder joins the
    // list while the first user is being added.
    void Added() override { got = Osara->GetChips("hamon.spr"); }
  };
  auto* a = scene->AddNew(std::make_unique<User>());
  auto* b = scene->AddNew(std::make_unique<User>());
  EXPECT_EQ(a->got, b->got);
  EXPECT_EQ(Holders(), 1);
  // The holder was added behind the first user that asked.
  EXPECT_NE(dynamic_cast<TChipsDango*>(scene->Dangos(1)), nullptr);
  EXPECT_EQ(scene->DangoCount(), 3);
}

TEST_F(ChipsCacheTest, MissingFileGivesAnEmptySetThatStaysCached) {
  for (const char* name : {"nothing.spr", "nosheet.spr", "notaspr.txt"}) {
    // WriteSet would write a sheet too, so the text is written alone to make a chip file without
    // one.
    if (std::string(name) == "nosheet.spr") WriteText(dir / "Data/nosheet.spr", "a,0,1,2,2,0,0,0,0,,,,\n");
    auto a = scene->GetChips(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->ChipCount(), 0) << name;
    EXPECT_EQ(scene->GetChips(name), a) << name;
  }
  EXPECT_EQ(Holders(), 3);
}

TEST_F(ChipsCacheTest, MalformedFileRaisesOutOfGetChips) {
  // The sheet and the first line are good, which leaves the short second line as the only fault.
  WriteSet("bad", "a,0,1,2,2,0,0,0,0,,,,\nb,0,1,2\n");
  try {
    scene->GetChips("bad.spr");
    ADD_FAILURE() << "no error";
  } catch (const ESpriteError& e) {
    // The game's message, then the file and what is wrong with it: the line the fatal exit prints.
    EXPECT_STREQ(e.what(), "スプライト定義ファイルが不正です: bad.spr line 2: the line has 4 fields; a chip line has 13");
  }
}

TEST_F(ChipsCacheTest, ReleaseMarksTheHolderAndTheNextRequestLoadsAgain) {
  // Keeping this pointer holds the old set in memory, so the new set cannot get the same address
  // and pass for it.
  auto first = scene->GetChips("hamon.spr");
  auto* holder = dynamic_cast<TChipsDango*>(scene->Dangos(0));
  scene->ReleaseChips("other.spr");  // another name changes nothing
  EXPECT_FALSE(holder->Dead);
  scene->ReleaseChips("HAMON.spr");
  EXPECT_TRUE(holder->Dead);
  // The blank name keeps the dead holder from answering the next request while it is still in the
  // list.
  EXPECT_EQ(holder->FileName, "");
  EXPECT_EQ(holder->FullPath, "");
  EXPECT_EQ(scene->DangoCount(), 1);  // freed only when the scene removes the dead

  auto second = scene->GetChips("hamon.spr");  // within the same frame
  EXPECT_NE(first, second);
  EXPECT_EQ(Holders(), 2);
  scene->Tick();  // the pass ends by freeing the released holder
  EXPECT_EQ(Holders(), 1);
  EXPECT_EQ(scene->GetChips("hamon.spr"), second);
}

TEST_F(ChipsCacheTest, ASpriteThatKeepsTheSetOutlivesTheRelease) {
  // The chip is a plain pointer into the set and is valid only while something holds that set:
  // first the holder, then keep.
  TSpriteChip* ring = scene->GetChips("hamon.spr")->ChipByName("ring");
  std::shared_ptr<TSpriteChips> keep = ring->KeepSet();
  ASSERT_NE(keep, nullptr);
  std::weak_ptr<TSpriteChips> watch = keep;
  scene->ReleaseChips("hamon.spr");
  scene->RemoveDead();
  EXPECT_EQ(Holders(), 0);
  EXPECT_FALSE(watch.expired());
  TSpriteFrame* frame = ring->GetFrame(1);  // still valid memory
  EXPECT_EQ(frame->Index, 1);
  // Frame 1 starts at x 2 on the sheet, so its pixel (1, 1) is sheet pixel (3, 1) with the value 3
  // + 1 = 4.
  EXPECT_EQ(GetPixelSafe(1, 1, *frame->Image), TColor(2 + 1 + 1));
  keep.reset();
  EXPECT_TRUE(watch.expired());
}

TEST_F(ChipsCacheTest, EndOfTheSceneFreesTheSets) {
  // The returned pointer is a temporary, so from here on only the holder in the scene keeps the
  // set.
  std::weak_ptr<TSpriteChips> watch = scene->GetChips("hamon.spr");
  EXPECT_FALSE(watch.expired());
  scene.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(ChipsDango, FileNameIsThePartAfterTheLastFolder) {
  struct Case { const char* path; const char* name; } cases[] = {
      {"C:\\game\\Data\\hamon.spr", "hamon.spr"}, {"/game/Data/x.spr", "x.spr"}, {"x.spr", "x.spr"},
      {"Data\\sub\\", ""}};
  for (auto c : cases) {
    TChipsDango d(c.path);
    EXPECT_EQ(d.FullPath, c.path);
    EXPECT_EQ(d.FileName, c.name);
    EXPECT_EQ(d.Chips, nullptr);
    EXPECT_EQ(d.FindChips(c.name), nullptr);  // nothing loaded before it is added
  }
}

TEST(ChipsDango, WithoutAProviderTheSetStaysEmpty) {
  TempFolder dir;
  BasicGameDeviceSet devices;
  devices.BaseDir = dir.Path();
  TOsara scene(devices);
  // Callers get an empty set and not null, so they can ask for chips without checking the pointer.
  auto chips = scene.GetChips("hamon.spr");
  ASSERT_NE(chips, nullptr);
  EXPECT_EQ(chips->ChipCount(), 0);
}
