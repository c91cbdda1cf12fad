/*
 * Pins the fixed per-stage tables, the order in which stages follow each other, the check values
 * of the map layers and the building of the stage list. The tables and the order work on a plain
 * stage index, so what matters most is how they treat indexes outside 0 to 29. The list tests
 * first drive BuildStageListFrom with lines and a made-up existence check, then BuildStageList
 * with real files in a temporary folder. A stage's position in that list is the index the tables
 * use, which is why dropping or keeping an entry matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/StageTables.h"
#include "platform/TextLines.h"
#include "tests/game/TempFolder.h"

// Indexes outside the table give empty texts, 120 seconds and world 0; only -1 still has the label
// "1-1". The world is not simply the label's first number: stage 13 is labelled "3-4" but already
// has world 3, while stage 10, "3-1", has 2.
TEST(StageTables, EveryStageHasItsRow) {
  struct Case {
    int stage;
    const char* label;
    const char* name;
    int seconds;
    int world;
    const char* music;
    const char* boss;
  } cases[] = {
      {0, "1-1", "「ようせいあらわる」", 50, 0, "bgm_stage1", "boss1"},
      {3, "1-4", "「はすの上で一休み」", 50, 0, "bgm_stage1", "boss1"},
      {4, "2-1", "「ぶりむだらけ」", 50, 1, "bgm_stage1", "boss1"},
      {5, "2-2", "「岩壁」", 50, 1, "bgm_stage1", "boss1"},
      {7, "2-4", "「決戦！メタブルーの戦隊」", 45, 1, "bgm_stage1", "boss1"},
      {8, "2-4", "「決戦！メタブルーの戦隊」", 90, 1, "bgm_stage1", "boss1"},
      {9, "2-4", "「飛んだ！」", 90, 1, "boss1", "boss1"},
      {10, "3-1", "「飛び回れ」", 120, 2, "boss2", "boss3"},
      {13, "3-4", "「突撃！」", 120, 3, "bgm_stage3", "boss3"},
      {14, "3-4", "「突撃！」", 120, 3, "boss3", "boss3"},
      {17, "4-3", "「もぐらはあきらめない」", 90, 3, "bgm_stage4", "boss4"},
      {18, "4-4", "「大逆襲！」", 90, 4, "bgm_stage4", "boss4"},
      {22, "5-3", "「あわてるな」", 120, 4, "bgm_stage5", "boss5"},
      {23, "5-4", "「魔女の罠」", 60, 5, "", "boss5"},
      {24, "5-4", "「魔女の罠」", 60, 5, "demo1", "boss5"},
      {25, "6-1", "「妖精はもういない」", 120, 5, "bgm_stage6", "snd013"},
      {28, "6-4", "「ぽてりと月のかけら」", 5, 5, "bgm_stage6", "snd013"},
      {29, "6-4", "「ぽてりと月のかけら」", 5, 5, "boss_6a", "snd013"},
      {30, "", "", 120, 0, "", ""},
      {31, "", "", 120, 0, "", ""},
      {1000, "", "", 120, 0, "", ""},
      {-1, "1-1", "", 120, 0, "", ""},
      {-2, "", "", 120, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    EXPECT_EQ(StageLabelOf(c.stage), c.label);
    EXPECT_EQ(StageNameOf(c.stage), c.name);
    EXPECT_EQ(StageTimeValueOf(c.stage), c.seconds);
    // Time limits are counted at 30 frames a second, so 50 seconds make 1500 frames.
    EXPECT_EQ(StageTimeLimitFramesOf(c.stage), c.seconds * 30);
    EXPECT_EQ(StageWorldOf(c.stage), c.world);
    EXPECT_EQ(StageMusicOf(c.stage), c.music);
    EXPECT_EQ(BossMusicOf(c.stage), c.boss);
  }
}

TEST(StageTables, FairyTrioStageLastsFiveSeconds) { EXPECT_EQ(StageTimeLimitFramesOf(28), 150); }

// The rows where the two arguments differ show which one names the label: stage 3 with current 5
// gives "2-2", the label of stage 5.
TEST(StageTables, CaptionIsTheCurrentLabelThenTheFinalStage) {
  struct Case { int stage, current; const char* caption; } cases[] = {
      {0, 0, "1-1"}, {6, 6, "2-3"}, {3, 5, "2-2"}, {-1, 2, "1-3"},
      {7, 7, "最終ステージ"}, {8, 8, "最終ステージ"}, {9, 9, ""}, {30, 30, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(StageCaptionOf(c.stage, c.current), c.caption) << c.stage;
}

// Stages 23 and 30 have an empty music name in the table and so start nothing. Stages 25 and 28
// share one tune, which goes on if it is already playing.
TEST(StageTables, MusicStartsByTheStagesRule) {
  struct Case { int stage; StageMusicStart start; } cases[] = {
      {0, StageMusicStart::Loop},      {9, StageMusicStart::Loop},
      {23, StageMusicStart::None},     {24, StageMusicStart::Once},
      {25, StageMusicStart::LoopUnlessPlaying}, {28, StageMusicStart::LoopUnlessPlaying},
      {29, StageMusicStart::Loop},     {30, StageMusicStart::None}};
  for (const auto& c : cases) EXPECT_EQ(StageMusicStartOf(c.stage), c.start) << c.stage;
}

TEST(StageTables, BossMusicLoadsWithTheBossStagesOnly) {
  // Scanning from -1 to 31 and comparing whole sets catches a stage that loads boss music wrongly
  // as well as one that fails to.
  std::set<int> loads;
  for (int s = -1; s <= 31; ++s)
    if (StageLoadsBossMusic(s)) loads.insert(s);
  EXPECT_EQ(loads, (std::set<int>{7, 13, 18, 23, 28}));
}

// The groups start at 0, 4, 10, 15, 20 and 25, and a continue goes back to the start of the group.
// Indexes outside 0 to 29 restart at 0.
TEST(StageOrder, ContinueRestartsAtTheGroupsFirstStage) {
  struct Case { int stage, restart; } cases[] = {
      {0, 0},   {3, 0},   {4, 4},   {9, 4},   {10, 10}, {13, 10}, {14, 10}, {15, 15},
      {19, 15}, {20, 20}, {24, 20}, {25, 25}, {29, 25}, {30, 0},  {-1, 0},  {99, 0}};
  for (const auto& c : cases) EXPECT_EQ(RestartStageOf(c.stage), c.restart) << c.stage;
}

// An override of -1 means none; otherwise it replaces the computed next stage. Either way, a
// result at or past the list's length becomes 0. From 28 the next stage is 30, which holds in a
// list of 31 but wraps to 0 in a list of 30; override 12 in a list of 10 wraps too.
TEST(StageOrder, AdvanceSkipsTheBossHalvesAndWraps) {
  struct Case { int stage, override_, list, next; } cases[] = {
      {0, -1, 10, 1},  {6, -1, 10, 7},  {7, -1, 10, 9},   {8, -1, 10, 9},
      {13, -1, 31, 15}, {18, -1, 31, 20}, {28, -1, 31, 30}, {28, -1, 30, 0},
      {7, -1, 9, 0},   {3, 24, 31, 24}, {3, 12, 10, 0},   {0, -1, 0, 0},
      {29, -1, 31, 30}};
  for (const auto& c : cases)
    EXPECT_EQ(AdvancedStageOf(c.stage, c.override_, c.list), c.next)
        << c.stage << " override " << c.override_ << " list " << c.list;
}

TEST(StageFiles, LayerExtensionsInCheckOrder) {
  EXPECT_STREQ(StageLayerExtension(slWater), ".map");
  EXPECT_STREQ(StageLayerExtension(slGround), ".map2");
  EXPECT_STREQ(StageLayerExtension(slObject), ".map3");
  EXPECT_STREQ(StageLayerExtension(slMarker), ".map4");
}

TEST(MapCheck, ExpectedValuesComeFromTheTableForTheFirstTenStages) {
  TMapCheckTable table{};
  // Each cell gets its own value, so a swapped index shows: stage 9, layer 3 holds 1000 * 10 + 3 =
  // 10003.
  for (int s = 0; s < 10; ++s)
    for (int l = 0; l < 4; ++l) table[s][l] = 1000u * static_cast<uint32_t>(s + 1) + l;
  EXPECT_EQ(ExpectedLayerCheckIn(table, 0, slWater), 1000u);
  EXPECT_EQ(ExpectedLayerCheckIn(table, 9, slMarker), 10003u);
  EXPECT_EQ(ExpectedLayerCheckIn(table, 10, slWater), 0u);
  EXPECT_EQ(ExpectedLayerCheckIn(table, -1, slWater), 0u);
  EXPECT_EQ(ExpectedLayerCheckIn(table, 3, 4), 0u);
}

// Stage 12 lies past the table, so its expected value is 0. A layer that failed to load may also
// carry the value 0, so the loaded flag has to be checked on its own or a missing layer would
// pass.
TEST(MapCheck, AFailedLoadFailsOnEveryStage) {
  TMapCheckTable table{};
  table[2][slGround] = 77;
  struct Case { int stage, layer; bool loaded; uint32_t value; bool passes; } cases[] = {
      {2, slGround, true, 77, true},   {2, slGround, true, 78, false},
      {2, slGround, false, 77, false}, {12, slWater, true, 0, true},
      {12, slWater, false, 0, false},  {12, slWater, true, 5, false},
      {2, slWater, false, 0, false}};
  for (const auto& c : cases)
    EXPECT_EQ(LayerCheckPasses(table, c.stage, c.layer, c.loaded, c.value), c.passes)
        << c.stage << "/" << c.layer << " loaded " << c.loaded << " value " << c.value;
}

// "Stage1" has a map but is not in the list, so it stays out: a list file replaces the numbered
// search and is not added to it.
TEST(StageList, ListFileKeepsOnlyStemsWithAWaterLayer) {
  std::set<std::string> maps = {"alpha", "gamma", "Stage1"};
  auto exists = [&](const std::string& s) { return maps.count(s) > 0; };
  auto list = BuildStageListFrom(std::vector<std::string>{"alpha", "beta", "gamma"}, exists);
  EXPECT_EQ(list, (std::vector<std::string>{"alpha", "gamma"}));
}

// The gap at 3 does not end the search, and "Stage4" moves up to index 2. "Stage04" and "Stage100"
// are never found, as numbers are written without leading zeros and stop at 99.
TEST(StageList, NumberedStemsWithoutAListFile) {
  std::set<std::string> maps = {"Stage1", "Stage2", "Stage4", "Stage04", "Stage100"};
  auto exists = [&](const std::string& s) { return maps.count(s) > 0; };
  auto list = BuildStageListFrom(std::nullopt, exists);
  ASSERT_EQ(list, (std::vector<std::string>{"Stage1", "Stage2", "Stage4"}));
  EXPECT_EQ(list[2], "Stage4");
}

TEST(StageList, NumbersRunToNinetyNine) {
  std::vector<std::string> asked;
  BuildStageListFrom(std::nullopt, [&](const std::string& s) {
    asked.push_back(s);
    return true;
  });
  ASSERT_EQ(asked.size(), 99u);
  EXPECT_EQ(asked.front(), "Stage1");
  EXPECT_EQ(asked.back(), "Stage99");
}

TEST(StageList, OnlyTheFirstNinetyNineLinesCount) {
  std::vector<std::string> lines;
  for (int i = 0; i < 120; ++i) lines.push_back(std::string("s").append(std::to_string(i)));
  auto list = BuildStageListFrom(lines, [](const std::string&) { return true; });
  ASSERT_EQ(list.size(), 99u);
  EXPECT_EQ(list.back(), "s98");
}

// Path separators, a colon, a control character or ".." anywhere in the stem rule it out before
// the existence check is called. Blanks are not trimmed and an empty stem is passed on, so the
// existence check decides about those.
TEST(StageList, UnsafeStemsAreSkippedUnasked) {
  std::vector<std::string> lines = {"ok",     "../up",  "sub/x", "sub\\x", "C:x",
                                    "tab\tx", "a..b",   "",      " spaced ", "日本"};
  std::vector<std::string> asked;
  auto list = BuildStageListFrom(lines, [&](const std::string& s) {
    asked.push_back(s);
    return true;
  });
  EXPECT_EQ(list, (std::vector<std::string>{"ok", "", " spaced ", "日本"}));
  EXPECT_EQ(asked, list);
}

// An empty list is not the same as std::nullopt: the file was there, so the numbered search is not
// used as a fallback.
TEST(StageList, AnEmptyListFileGivesNoStages) {
  auto list = BuildStageListFrom(std::vector<std::string>{}, [](const std::string&) { return true; });
  EXPECT_TRUE(list.empty());
}

TEST(StageList, DataFolderListFileWithCrLfLines) {
  TempFolder dir("stagelist");
  dir.Write("gelto.spr", "first\r\nsecond\r\nthird\r\n");
  dir.Write("first.map", "x");
  dir.Write("third.map", "x");
  dir.Write("Stage1.map", "x");
  EXPECT_EQ(BuildStageList(dir.Str()), (std::vector<std::string>{"first", "third"}));
}

// "Stage3.map2" is another layer; only a ".map" file makes a stage count, so 3 is left out.
TEST(StageList, DataFolderWithoutListFileUsesTheNumbers) {
  TempFolder dir("stagenums");
  for (const char* f : {"Stage1.map", "Stage2.map", "Stage4.map", "Stage3.map2"}) dir.Write(f, "x");
  auto list = BuildStageList(dir.Str());
  ASSERT_EQ(list, (std::vector<std::string>{"Stage1", "Stage2", "Stage4"}));
}

TEST(StageList, AWaterLayerThatIsThereButNoFileKeepsItsStagesPlace) {
  // Its load fails and names it; the stages after it keep their numbers and
  // so their checks and tables.
  TempFolder dir("stageplaces");
  for (const char* f : {"Stage3.map", "Stage5.map", "Stage6.map"}) dir.Write(f, "x");
  std::filesystem::create_symlink("/dev/zero", dir.Path / "Stage1.map");
  // The target is never created, so this link dangles; an existence check that follows links would
  // miss it and shift the later stages down.
  std::filesystem::create_symlink(dir.Path / "nowhere", dir.Path / "Stage2.map");
  // The name differs in case from "Stage4.map" and must still be found, while the list keeps the
  // stem as it was asked for.
  std::filesystem::create_directory(dir.Path / "stage4.MAP");
  EXPECT_EQ(BuildStageList(dir.Str()), (std::vector<std::string>{"Stage1", "Stage2", "Stage3", "Stage4", "Stage5", "Stage6"}));
}

TEST(StageList, ListFileStemsMayNotLeaveTheDataFolder) {
  TempFolder dir("stageescape");
  std::filesystem::create_directories(dir.Path / "Data" / "sub");
  // Both maps really exist, so an empty result shows that the stems were refused and not merely
  // that nothing was found.
  dir.Write("outside.map", "x");
  dir.Write("Data/sub/inner.map", "x");
  dir.Write("Data/gelto.spr", "../outside\nsub/inner\n");
  EXPECT_TRUE(BuildStageList(dir.File("Data")).empty());
}

// A list file that is there but cannot be read as a text would leave no stage
// to play: the start ends naming it and why (the line cap and the size cap of
// every text), while one at the caps is read, and a folder of its name is no
// list file at all.
TEST(StageList, AListFilePastTheCapsIsRefusedWithItsNameAndTheCause) {
  // The texts sit exactly at the caps. "Stage1\n" is one line and seven bytes, so adding the full
  // line cap in newlines gives one line too many, and adding the byte cap less 6 gives one byte
  // too many. The message repeats the file name as it is spelled on disk.
  struct Case {
    const char* what;
    const char* name;
    std::string text;  // empty: a folder of the name
    const char* error;  // empty: the list is read
  } cases[] = {
      {"one line more than a text may have", "gelto.spr", "Stage1\n" + std::string(platform::kMaxTextLines, '\n'),
       "the stage list gelto.spr cannot be read: it has more than 1048576 lines"},
      {"the most lines", "gelto.spr", "Stage1\n" + std::string(platform::kMaxTextLines - 1, '\n'), ""},
      {"one byte more than a text may have", "Gelto.SPR", "Stage1\n" + std::string(platform::kMaxTextFileBytes - 6, 'x'),
       "the stage list Gelto.SPR cannot be read: it is larger than 16777216 bytes"},
      {"the most bytes", "gelto.spr", "Stage1\n" + std::string(platform::kMaxTextFileBytes - 7, 'x'), ""},
      {"a folder", "gelto.spr", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir("stagelistcaps");
    // Stage1 is the only stem with a map, so the filler lines drop out of a list that is read. In
    // the folder case the numbered search finds the same single stage.
    dir.Write("Stage1.map", "x");
    if (c.text.empty())
      std::filesystem::create_directory(dir.Path / c.name);
    else
      dir.Write(c.name, c.text);
    if (*c.error) {
      try {
        BuildStageList(dir.Str());
        // Reached only if no exception came; without it, a list read against expectation would let
        // the case pass unnoticed.
        ADD_FAILURE() << "the list was read";
      } catch (const EStageListError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    } else {
      EXPECT_EQ(BuildStageList(dir.Str()), std::vector<std::string>{"Stage1"});
    }
  }
}
