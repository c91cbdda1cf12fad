#include "game/StageTables.h"

#include <string_view>

#include "platform/Cp932.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"

namespace {

struct StageRow {
  const char* label;
  const char* name;
  int seconds;
  int world;
  const char* music;
  const char* boss;
};

// One row a stage index, 0 to 29.
constexpr StageRow kStages[30] = {
    {"1-1", "ようせいあらわる", 50, 0, "bgm_stage1", "boss1"},
    {"1-2", "ぶりむなんて怖くない", 50, 0, "bgm_stage1", "boss1"},
    {"1-3", "まだまだ余裕？", 50, 0, "bgm_stage1", "boss1"},
    {"1-4", "はすの上で一休み", 50, 0, "bgm_stage1", "boss1"},
    {"2-1", "ぶりむだらけ", 50, 1, "bgm_stage1", "boss1"},
    {"2-2", "岩壁", 50, 1, "bgm_stage1", "boss1"},
    {"2-3", "決戦は近い", 50, 1, "bgm_stage1", "boss1"},
    {"2-4", "決戦！メタブルーの戦隊", 45, 1, "bgm_stage1", "boss1"},
    {"2-4", "決戦！メタブルーの戦隊", 90, 1, "bgm_stage1", "boss1"},
    {"2-4", "飛んだ！", 90, 1, "boss1", "boss1"},
    {"3-1", "飛び回れ", 120, 2, "boss2", "boss3"},
    {"3-2", "はね返された月のかけら", 120, 2, "bgm_stage3", "boss3"},
    {"3-3", "水の中の脅威", 120, 2, "bgm_stage3", "boss3"},
    {"3-4", "突撃！", 120, 3, "bgm_stage3", "boss3"},
    {"3-4", "突撃！", 120, 3, "boss3", "boss3"},
    {"4-1", "もぐら登場", 90, 3, "bgm_stage4", "boss4"},
    {"4-2", "もぐら道", 90, 3, "bgm_stage4", "boss4"},
    {"4-3", "もぐらはあきらめない", 90, 3, "bgm_stage4", "boss4"},
    {"4-4", "大逆襲！", 90, 4, "bgm_stage4", "boss4"},
    {"4-4", "大逆襲！", 90, 4, "boss4", "boss4"},
    {"5-1", "本物の青つの", 120, 4, "bgm_stage5", "boss5"},
    {"5-2", "あちちっ！", 120, 4, "bgm_stage5", "boss5"},
    {"5-3", "あわてるな", 120, 4, "bgm_stage5", "boss5"},
    {"5-4", "魔女の罠", 60, 5, "", "boss5"},
    {"5-4", "魔女の罠", 60, 5, "demo1", "boss5"},
    {"6-1", "妖精はもういない", 120, 5, "bgm_stage6", "snd013"},
    {"6-2", "うろつく番兵", 120, 5, "bgm_stage6", "snd013"},
    {"6-3", "番兵を倒せ！", 120, 5, "bgm_stage6", "snd013"},
    {"6-4", "ぽてりと月のかけら", 5, 5, "bgm_stage6", "snd013"},
    {"6-4", "ぽてりと月のかけら", 5, 5, "boss_6a", "snd013"},
};

const StageRow* RowOf(int stage) {
  if (stage < 0 || stage >= 30) return nullptr;
  return &kStages[stage];
}

// The integrity values of the project's own stage files, stages 0 to 9, in
// the layer order water, ground, object, marker. The build checks them
// against the built stage files and stops where one differs; the built
// values are then in map_check.txt of the build folder, to be copied here.
constexpr TMapCheckTable kShippedMapChecks = {{
    {54787261u, 54328593u, 54918635u, 58523047u},  // 0: Stage1
    {55442611u, 54000917u, 54918640u, 58654034u},  // 1: Stage2
    {54197446u, 54983932u, 54918642u, 58654034u},  // 2: Stage3
    {53214421u, 55311612u, 54918637u, 58654034u},  // 3: Stage4
    {56097961u, 53345577u, 54656580u, 58654034u},  // 4: Stage5
    {55901356u, 53542179u, 54394583u, 58654034u},  // 5: Stage6
    {53869771u, 55049470u, 54722104u, 58654034u},  // 6: Stage7
    {57932941u, 51510625u, 54787629u, 58654034u},  // 7: Stage8
    {57932941u, 51510625u, 54787629u, 58654034u},  // 8: Stage9
    {57932941u, 51510625u, 54787629u, 58654034u},  // 9: Stage10
}};

constexpr int kStageListLines = 99;

}  // namespace

const std::array<const char*, 8> kEnemyChipFiles = {
    "enemy.spr", "enemy2.spr", "enemy3.spr", "water_mon.spr",
    "inkaotuno.spr", "kame.spr", "boss1.spr", "ending.spr"};

std::string StageLabelOf(int Stage) {
  if (Stage == -1) return "1-1";
  const StageRow* row = RowOf(Stage);
  return row ? row->label : "";
}

std::string StageNameOf(int Stage) {
  const StageRow* row = RowOf(Stage);
  if (!row) return "";
  return std::string("「") + row->name + "」";
}

std::string StageCaptionOf(int Stage, int CurrentStage) {
  if (Stage < 7) return StageLabelOf(CurrentStage);
  if (Stage <= 8) return "最終ステージ";
  return "";
}

int StageTimeValueOf(int Stage) {
  const StageRow* row = RowOf(Stage);
  return row ? row->seconds : 120;
}

int StageTimeLimitFramesOf(int Stage) { return StageTimeValueOf(Stage) * 30; }

int StageWorldOf(int Stage) {
  const StageRow* row = RowOf(Stage);
  return row ? row->world : 0;
}

std::string StageMusicOf(int Stage) {
  const StageRow* row = RowOf(Stage);
  return row ? row->music : "";
}

std::string BossMusicOf(int Stage) {
  const StageRow* row = RowOf(Stage);
  return row ? row->boss : "";
}

bool StageLoadsBossMusic(int Stage) {
  return Stage == 7 || Stage == 13 || Stage == 18 || Stage == 23 || Stage == 28;
}

StageMusicStart StageMusicStartOf(int Stage) {
  if (StageMusicOf(Stage).empty()) return StageMusicStart::None;
  if (Stage == 24) return StageMusicStart::Once;
  // The music of the last world runs on from stage to stage.
  if (Stage >= 25 && Stage <= 28) return StageMusicStart::LoopUnlessPlaying;
  return StageMusicStart::Loop;
}

int RestartStageOf(int Stage) {
  if (Stage >= 0 && Stage <= 3) return 0;
  if (Stage >= 4 && Stage <= 9) return 4;
  if (Stage >= 10 && Stage <= 14) return 10;
  if (Stage >= 15 && Stage <= 19) return 15;
  if (Stage >= 20 && Stage <= 24) return 20;
  if (Stage >= 25 && Stage <= 29) return 25;
  return 0;
}

int FollowingStageOf(int Stage) {
  // The second half of a boss stage is reached only by its own fight.
  if (Stage == 7 || Stage == 13 || Stage == 18 || Stage == 28) return Stage + 2;
  return Stage + 1;
}

int AdvancedStageOf(int Stage, int Override, int ListSize) {
  int next = FollowingStageOf(Stage);
  if (Override != -1) next = Override;
  if (next >= ListSize) next = 0;
  return next;
}

const char* StageLayerExtension(int Layer) {
  switch (Layer) {
    case slWater: return ".map";
    case slGround: return ".map2";
    case slObject: return ".map3";
    case slMarker: return ".map4";
    default: return "";
  }
}

const TMapCheckTable& ShippedMapChecks() { return kShippedMapChecks; }

uint32_t ExpectedLayerCheckIn(const TMapCheckTable& Table, int Stage, int Layer) {
  if (Stage < 0 || Stage >= static_cast<int>(Table.size())) return 0;
  if (Layer < 0 || Layer >= kStageLayerCount) return 0;
  return Table[static_cast<size_t>(Stage)][static_cast<size_t>(Layer)];
}

bool LayerCheckPasses(const TMapCheckTable& Table, int Stage, int Layer, bool Loaded,
                      uint32_t Integrity) {
  // A layer file that failed to load never passes, not even where the table
  // expects the empty value.
  if (!Loaded) return false;
  return Integrity == ExpectedLayerCheckIn(Table, Stage, Layer);
}

bool StemIsSafe(const std::string& Stem) {
  std::string_view s = Stem;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '/' || c == '\\' || c == ':') return false;
  }
  return s.find("..") == std::string_view::npos;
}

std::vector<std::string> BuildStageListFrom(
    const std::optional<std::vector<std::string>>& ListFileLines,
    const std::function<bool(const std::string& Stem)>& MapExists) {
  std::vector<std::string> list;
  if (ListFileLines) {
    const auto& lines = *ListFileLines;
    size_t n = lines.size() < kStageListLines ? lines.size() : kStageListLines;
    for (size_t i = 0; i < n; ++i) {
      if (StemIsSafe(lines[i]) && MapExists(lines[i])) list.push_back(lines[i]);
    }
    return list;
  }
  for (int n = 1; n <= kStageListLines; ++n) {
    std::string stem = "Stage" + std::to_string(n);
    if (MapExists(stem)) list.push_back(stem);
  }
  return list;
}

std::vector<std::string> BuildStageList(const std::string& DataDir) {
  std::optional<std::vector<std::string>> lines;
  const std::string listFile = platform::JoinPath(DataDir, "gelto.spr");
  if (platform::FileExists(listFile)) {
    std::vector<std::string> raw;
    // Read as no lines, it would end the game at the first stage with a list
    // of none: the file and the cause are named at once instead.
    if (!platform::ReadTextLines(listFile, raw))
      throw EStageListError("the stage list " + platform::ExtractFileName(platform::ResolveFile(listFile)) +
                            " cannot be read: " +
                            platform::UnreadableFileCause(listFile, platform::kMaxTextFileBytes));
    lines.emplace();
    for (const auto& line : raw) lines->push_back(platform::Cp932ToUtf8(line));
  }
  // Up to 99 names are asked about, most of them missing: the folder is read once.
  // A water layer that is there but no file the game can read (a folder, a
  // device, a link that leads nowhere) keeps its stage's place: the stages
  // after it keep their numbers, and its load names it as the fault.
  const platform::FolderNames data(DataDir);
  return BuildStageListFrom(lines, [&](const std::string& stem) { return data.Has(stem + ".map"); });
}
