#pragma once
// The game's one scene. It owns everything of the running game: the
// playfield screen, the four map layers and the board, the player, the small
// balls, the enemy roster, the effect pool, the stage tally, the six flow
// scenes and the high-score table. Every frame it first serves at most one
// pending flow request (stage load, stage end, next stage, continue, new game,
// title, game over, game clear), then runs the scene's object pass.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/BasicGames.h"
#include "game/ColourStrip.h"
#include "game/GeltoCast.h"
#include "game/Settings.h"
#include "game/Shake.h"
#include "game/StageTables.h"
#include "sprites/PavikGraphics.h"

class TBgMap;
class TCustomSpriteScreen;
class TEnemyCounter;
class TGeltoBoard;
class TGeltoEnemiesBase;
class TGeltoOsaraEvent;
class THamons;
class TMover;
class TScores;
class TSpriteScreen;

// The window's caption while the game runs.
inline constexpr const char* kGeltoCaption = "ぽてりと月のかけら 番外編 - ぶりむ来襲 -";

class TGeltoOsara : public TOsara, public TGeltoSettings, public TPlayfieldShake {
 public:
  // Builds the whole scene in the game's order and ends with one tick. Cast
  // gives the classes of the actors and flow scenes (the game's own by default).
  explicit TGeltoOsara(const BasicGameDeviceSet& DeviceSet, const TGeltoCast& Cast = GeltoCast());
  // Shutdown if it has not run, then frees everything; the tally goes last.
  ~TGeltoOsara() override;

  bool Built = false;
  std::unique_ptr<TSpriteScreen> GameScreen;  // the 156 x 120 playfield; it is TOsara::Screen
  TCustomSpriteScreen* AppScreen = nullptr;   // the window's screen
  std::unique_ptr<TBgMap> WaterLayer, GroundLayer, ObjectLayer, MarkerLayer;
  std::unique_ptr<TGeltoBoard> Board;
  uint8_t Playing = 0;               // 1 from a stage load until play ends
  TGeltoEnemiesBase* Enemies = nullptr;  // a scene object
  uint8_t MusicStarted = 0;
  int32_t MusicCountdown = 3;
  TColourStrip ColourStrip{};
  int32_t CurrentStage = 0;
  std::vector<std::string> StageList;
  // The flow requests, served by the next tick in this order.
  uint8_t GameOverRequest = 0, StageClearRequest = 0, TallyRequest = 0, CardLoadRequest = 0,
          NextStageRequest = 0, DirectLoadRequest = 0, ContinueRequest = 0, NewGameRequest = 0,
          WarpRequest = 0, DirectStageRequest = 0, TitleAfterGameOverRequest = 0,
          TitleAfterEndingRequest = 0, GameClearRequest = 0;
  uint8_t LayersFrozen = 0;          // the clear banner stops the layers' animation
  THamons* Effects = nullptr;        // a scene object
  int32_t StageTimeLimit = 0;        // frames
  TGeltoOsaraEvent* TitleScene = nullptr;
  TGeltoOsaraEvent* CardScene = nullptr;
  TGeltoOsaraEvent* TallyScene = nullptr;
  TGeltoOsaraEvent* GameOverScene = nullptr;
  TGeltoOsaraEvent* BannerScene = nullptr;
  TGeltoOsaraEvent* ResetScene = nullptr;
  std::unique_ptr<TEnemyCounter> EnemyCounter;
  std::unique_ptr<TScores> Ranking;
  int32_t NextExtraLife = 0;
  uint32_t CardDeadline = 0;         // millisecond clock value the tick waits for
  uint8_t CardWaiting = 0;
  int32_t StageOverride = -1;        // the stage the next advance or direct load uses
  uint8_t KeepSoundsFlag = 0;
  // The integrity values the stage layers must give (the shipped table; tests
  // may put their own fixtures' values here).
  TMapCheckTable MapChecks;
  // A stage failed its map check: the fatal exit follows at the end of the
  // tick, with what failed (for the line on standard error).
  bool MapCheckFailed = false;
  std::string MapCheckFailure;

  // The scene.
  void Tick() override;
  void PausedTick() override;
  bool CanPause() override;
  void AfterCreate() override;
  void BeforeClose() override;
  void CloseSaves(std::vector<platform::IniSave>& Saves) override;
  std::string FormConfigFileName() override;
  std::string ConfigId() override { return "Gelto"; }
  bool Broadcast(int Code, int& Index) override;
  bool SendCommand(const std::string& Name, const std::string& Value, int& Index) override;
  // Broadcast without the answer's index.
  bool Broadcast(int Code);

  // For the window.
  void StartTitle();
  bool CanReset();
  void OpenResetScene();
  // The teardown that may still tick: sounds stopped, a wait of 300 ms, play
  // ended, the flow scenes stopped. The destructor runs it when nobody did.
  void Shutdown();
  // The fonts chosen as AfterCreate chooses them where the settings name
  // none, done ahead on another thread while the window opens: AfterCreate
  // then finds the installed list, the families and the measures at hand.
  static void Prepare();

  // For the actors and flow scenes.
  int AddActor(std::unique_ptr<TMover> M);
  TMover* GetPlayer();
  int32_t PlayerLives();
  void AddLives(int32_t N);
  TGeltoBoard* GetBoard() { return Board.get(); }
  bool HitLayerRect(const TPoint& P, int Key, TRect& R);
  void KeepSounds() { KeepSoundsFlag = 1; }
  void StopSoundsUnlessKept();
  void FreezeForClearBanner();
  void OpenClearBanner();
  void OpenTitle();
  // The intro card's first frame: the playfield keeps its last picture while
  // the stage loads, and the tick waits until Deadline.
  void LoadStageUnderCard(uint32_t Deadline);
  void RequestTally() { TallyRequest = 1; }
  void RequestNextStage() { NextStageRequest = 1; }
  void RequestContinue() { ContinueRequest = 1; }
  void RequestNewGame() { NewGameRequest = 1; }
  void RequestTitleAfterGameOver() { TitleAfterGameOverRequest = 1; }
  void RequestTitleAfterEnding() { TitleAfterEndingRequest = 1; }
  void RequestWarp();
  void ReturnToTitle();
  void CloseGame();

  // Runs and stages.
  // False when the stage could not be loaded (its files failed the map check).
  bool LoadStage();
  void EndPlay();
  void NewGame();
  void StartRun(int32_t Stage);
  void ContinueFromWorldStart();
  void AdvanceStage();
  void EnterStage();

  // Stage files and tables.
  // Loads the four layers of a stem; Loaded tells which loads succeeded.
  void LoadStageLayers(const std::string& Stem, bool Loaded[kStageLayerCount]);
  void ReloadObjectLayer(const std::string& Stem);
  // Every loaded layer against the map check table, in layer order: the
  // first that fails, in words; empty when all pass.
  std::string FailedLayerCheck(const bool Loaded[kStageLayerCount]) const;
  uint32_t ExpectedLayerCheck(int32_t Stage, int Layer) const;
  void ReleaseEnemyChips();
  void ReleaseStageSounds();
  void StageTimeLimitOf(int32_t Stage) { StageTimeLimit = StageTimeLimitFramesOf(Stage); }
  std::string StageLabel(int32_t Stage) const { return StageLabelOf(Stage); }
  std::string StageName(int32_t Stage) const { return StageNameOf(Stage); }
  std::string StageCaption(int32_t Stage) const { return StageCaptionOf(Stage, CurrentStage); }
  int32_t StageWorld(int32_t Stage) const { return StageWorldOf(Stage); }
  void LoadStageBgm(int32_t Stage);
  void StartStageBgm(int32_t Stage);
  void PlayBossBgmOf(int32_t Stage);
  void PlayBossBgm() { PlayBossBgmOf(CurrentStage); }

  // The shake and the colour strip.
  TPoint ShakeScroll() const override;
  void SetScroll(const TPoint& P) override;
  void LoadColourStrip();
  int32_t ColourStripAt(int I) const;

  // Settings and fonts.
  std::string GameSettingsPath() const;
  void UpdateClearedProgress() { TGeltoSettings::UpdateClearedProgress(CurrentStage); }
  void ChooseFonts();
  int GameScreenFontSize() const;

  // The high-score table.
  static std::string RankTitle(int32_t Score);
  static int32_t RankColour(int32_t Score);
  std::string RankingPath() const;
  void SaveRanking();
  void ResetRanking();
  void FillDefaultRanking();

 private:
  void GameTick();
  void BeginRun();
  void ServeMapCheckFailure();
  bool StageInList(int32_t Stage) const;
  const std::string& StemOf(int32_t Stage) const;
  TGeltoOsaraEvent* AddFlowScene(const TGeltoCast::MakeEvent& Make);
  void StopAllSounds();
  void StopFlowScenes();
  void PlaceStartBalls();
  void LoadPermanentSounds();

  TGeltoCast FCast;
  bool FShutDown = false;
  bool FFatalShown = false;
};
