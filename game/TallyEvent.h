#pragma once
// The tally between two stages: a header, one line per enemy row, one per
// bonus row and the total are revealed line by line with their sounds; then
// the total is charged into the score 200 points at a time, with an extra
// life each time the score passes the next threshold; after a last wait the
// next stage is asked for. This is the only place where the score rises.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/GeltoEvents.h"

class TGeltoStageClear : public TGeltoOsaraEvent {
 public:
  static constexpr int kLines = 26;
  // Line slots: 0 header, 1 to 9 enemy rows, 10 to 20 bonus rows, 21 total, 22 score.
  enum : int { tlHeader = 0, tlFirstEnemy = 1, tlFirstBonus = 10, tlTotal = 21, tlScore = 22 };
  static constexpr int kEnemyLines = 9;
  static constexpr int kBonusLines = 11;
  static constexpr int32_t kExtraLifeStep = 50000;

  TGeltoStageClear();
  ~TGeltoStageClear() override;

  std::array<std::unique_ptr<TSpriteScreen>, kLines> TallyScreens;
  std::array<std::unique_ptr<TSprite>, kLines> TallyIcons;
  std::unique_ptr<TSprite> OneUp;
  std::shared_ptr<TSpriteChips> TallyChips;
  std::array<uint8_t, kLines> LinePending{};
  std::array<int32_t, kLines> LineDelay{};
  std::array<int32_t, kLines> LineWait{};
  std::array<std::string, kLines> LineSound;
  std::array<uint8_t, kLines> IconShown{};
  int32_t CurrentLine = 0;
  uint8_t Compact = 0;
  int32_t LineY = 0;
  int32_t TotalY = 0, ScoreY = 0;
  int32_t Total = 0;
  int32_t PlayerScore = 0;
  int32_t NextLife = 0;
  uint8_t RowsDone = 0;
  uint8_t ChargeDone = 0;
  int32_t ChargeTimer = 1;
  int32_t LastWait = 100;
  uint32_t LastDeadline = 0;
  uint8_t SoundsReleased = 0;
  int32_t CursorYOffset = 0;

  void Tick() override;
  void ReleaseSceneResources() override;
  void CreateSceneResources() override;
  void StartScene() override;
  void StopScene() override;

  void LayOut();
  void RevealStep();
  void ChargeStep();
  // The first pending line from From on becomes CurrentLine; false when none is left.
  bool FindPendingLine(int From);
  // The text of an enemy row's line.
  static std::string EnemyLineText(uint8_t Code, const std::string& Caption, int32_t UnitPoints, int32_t Count,
                                   int32_t RowTotal);

 private:
  void SetLine(int Line, int32_t Delay, int32_t Wait, const std::string& Sound);
  void DrawTotal();
  void DrawScore();
};
