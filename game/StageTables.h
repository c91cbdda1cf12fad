#pragma once
// The fixed per-stage tables of the game and the rules of the stage order.
// A stage is its index into the stage list; index 28 is the fairy-trio stage
// and 30 the ending stage. Texts are UTF-8.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Stage numbers the game treats specially.
inline constexpr int kGameClearStage = 9;    // entering it ends the run in the game-clear form
inline constexpr int kDirectLoadStage = 24;  // entered without an intro card
inline constexpr int kFairyTrioStage = 28;
inline constexpr int kEndingStage = 30;

// "1-1" ... "6-4"; stage -1 is "1-1"; other negative stages and 30 on are empty.
std::string StageLabelOf(int Stage);
// The stage's name in corner brackets, 「岩壁」; empty (no brackets) for
// negative stages and from stage 30 on.
std::string StageNameOf(int Stage);
// The intro card's and clear banner's caption: below 7 the label of the
// current stage, "最終ステージ" on 7 and 8, empty from 9 on.
std::string StageCaptionOf(int Stage, int CurrentStage);
// The stage's time value in seconds (120 outside the table).
int StageTimeValueOf(int Stage);
// The stage's time limit in frames (30 a second).
int StageTimeLimitFramesOf(int Stage);
// The progress world of the stage; 0 for negative stages and from 30 on.
int StageWorldOf(int Stage);
// The stage music name; empty where the stage has none.
std::string StageMusicOf(int Stage);
// The boss music name; empty where the stage has none.
std::string BossMusicOf(int Stage);
// The stages whose load also loads the boss music: 7, 13, 18, 23 and 28.
bool StageLoadsBossMusic(int Stage);

// How the stage music plays once it starts.
enum class StageMusicStart { None, Once, Loop, LoopUnlessPlaying };
StageMusicStart StageMusicStartOf(int Stage);

// The stage a continue restarts from: the first stage of the stage's group
// (0, 4, 10, 15, 20, 25), 0 outside 0 to 29.
int RestartStageOf(int Stage);
// The stage that follows Stage in play: two on after 7, 13, 18 and 28, else one.
int FollowingStageOf(int Stage);
// The whole advance: the following stage, replaced by Override unless it is -1,
// and 0 when that lies at or beyond the end of a list of ListSize stems.
int AdvancedStageOf(int Stage, int Override, int ListSize);

// The four layers of a stage, in the order the map check walks them.
enum StageLayer { slWater = 0, slGround = 1, slObject = 2, slMarker = 3 };
inline constexpr int kStageLayerCount = 4;
// The layer files of a stem: ".map" water, ".map2" ground, ".map3" objects,
// ".map4" ball markers.
const char* StageLayerExtension(int Layer);

// The integrity values that the stage files of stages 0 to 9 must give, one a
// layer; every other stage expects 0 on every layer.
using TMapCheckTable = std::array<std::array<uint32_t, kStageLayerCount>, 10>;
const TMapCheckTable& ShippedMapChecks();
uint32_t ExpectedLayerCheckIn(const TMapCheckTable& Table, int Stage, int Layer);
// A layer passes when it loaded and its integrity value is the expected one.
bool LayerCheckPasses(const TMapCheckTable& Table, int Stage, int Layer, bool Loaded,
                      uint32_t Integrity);

// A stem read from the stage list file is used only when it names a file in
// the data folder itself: no path separator, no "..", no drive, no control
// character.
bool StemIsSafe(const std::string& Stem);
// The stage list: from the list file's lines when there is one (the first 99
// lines, each a stem when it is safe and its ".map" exists), else "Stage1" to
// "Stage99" where "StageN.map" exists. MapExists is asked with the stem.
std::vector<std::string> BuildStageListFrom(
    const std::optional<std::vector<std::string>>& ListFileLines,
    const std::function<bool(const std::string& Stem)>& MapExists);
// A "gelto.spr" that is there but cannot be read as a text (larger than a
// text may be, more lines than a text may have, refused by the system): the
// game cannot know its stages, and ends with this error's text, which names
// the file and the cause.
class EStageListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The stage list of a data folder: from its "gelto.spr" (a CP932 text of
// stems, one a line) when that exists, else the numbered stems. A ".map" is
// there when the folder has an entry of its name, readable or not. Raises
// EStageListError for a list file that is there but cannot be read.
std::vector<std::string> BuildStageList(const std::string& DataDir);

// The chip sets of the enemies, released before every stage load.
extern const std::array<const char*, 8> kEnemyChipFiles;
