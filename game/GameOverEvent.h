#pragma once
// The end of a run, in two forms chosen when it opens. Game over (the last
// life was lost): the run's score enters the high-score table at once, the
// score, the rank title and the place are shown, and the player chooses
// "コンティニュー" or "タイトルへもどる". Game clear (the run reached the
// game-clear stage): the same rank-in, the player between two defeated
// enemies with a fanfare, then the closing text, then the title by itself.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/ClearBannerEvent.h"
#include "game/GeltoEvents.h"

class TMover;

class TGeltoGameOver : public TGeltoOsaraEvent {
 public:
  // The text screens.
  enum : int { osTitle = 0, osTitle2 = 1, osContinue = 2, osToTitle = 3, osScore = 4, osHighScore = 5,
               osPlace = 6, osRankTitle = 7, kScreens = 8 };
  enum : int32_t { choiceContinue = 0, choiceToTitle = 1 };
  static constexpr int32_t kStarFlashScore = 300000;
  static constexpr int32_t kClearStepFrames = 450;
  static constexpr int32_t kExitFrames = 50;
  static constexpr int kTableauX = 78;
  static constexpr int kTableauY = 30;

  TGeltoGameOver();
  ~TGeltoGameOver() override;

  std::array<std::unique_ptr<TSpriteScreen>, kScreens> OverScreens;
  std::unique_ptr<TSprite> Cursor;
  std::shared_ptr<TSpriteChips> CursorChips;
  TSparkleSlots Sparkles;
  uint8_t ClearMode = 0;
  int32_t RunScore = 0;
  int32_t Rank = -1;
  uint8_t StarFlash = 0;
  int32_t SparkleTime = 0;
  int32_t BlinkTimer = 10, BlinkPhase = 1, BlinksLeft = 4;
  int32_t Choice = choiceContinue;
  uint8_t LastDir = 0;
  uint8_t Confirmed = 0;
  int32_t BlinkCount = 3;
  int32_t ActNow = 200;
  uint8_t TextShown = 0;
  int32_t ExitCountdown = 0;
  int32_t BaseY = 0;
  // The player shown in the tableau, by its scene id.
  TDangoHandle<TMover> TableauPlayer;
  std::array<std::unique_ptr<TSprite>, 2> TableauEnemies;
  std::shared_ptr<TSpriteChips> TableauChips;
  int32_t CursorYOffset = 0;
  // Where the rank-title line stands (the flash redraws it there).
  int32_t RankTitleY = 0;
  int32_t ItemX = 0;  // left edge of the menu items

  void Tick() override;
  void ReleaseSceneResources() override;
  void CreateSceneResources() override;
  void StartScene() override;
  void StopScene() override;

  // The place text of a rank index, "１位" to "12位".
  static std::string PlaceText(int32_t Rank);
  // The rank-title line, "★" + title + "★".
  static std::string StarTitle(int32_t Score);
  void PlaceCursor();
  void BlinkStep();
  void MenuStep();

  // The game clear (GameClearEvent.cpp).
  void BuildTableau();
  void ReleaseTableau();
  void ShowClosingText();
  void ClearStep();

 private:
  void RankIn(TGeltoOsara& Owner);
  void ShowLines();
  void SetRankLinesVisible(bool Visible);
};
