#pragma once
// The stage intro card: over the frozen playfield, the coming stage's caption
// and name, the player's lives against the stage's enemies (an icon and a
// count per enemy row of the tally) and the stage's bonus condition. On its
// first frame it has the game scene load the stage underneath it; the game
// scene keeps it up until 130 x 30 ms after it opened.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/GeltoEvents.h"

class TGeltoStageStart : public TGeltoOsaraEvent {
 public:
  static constexpr int kScreens = 16;
  // Screens 4 to 13 hold the enemy rows.
  static constexpr int kEnemyRows = 10;
  enum : int { csCaption = 0, csName = 1, csLives = 2, csVersus = 3, csFirstRow = 4, csCondition = 14,
               csSpare = 15 };

  TGeltoStageStart();
  ~TGeltoStageStart() override;

  std::array<std::unique_ptr<TSpriteScreen>, kScreens> CardScreens;
  std::array<std::unique_ptr<TSprite>, kScreens> CardIcons;
  std::shared_ptr<TSpriteChips> IconChips;
  int32_t DisplayFrames = 130;
  uint32_t Deadline = 0;
  uint8_t LoadIssued = 0;
  int32_t CursorYOffset = 0;

  void Tick() override;
  void ReleaseSceneResources() override;
  void CreateSceneResources() override;
  void StartScene() override;
  void StopScene() override;

  // The card's condition line of a stage.
  static std::string ConditionLine(int32_t Stage);
  // The icon chip of a tally code in "score.spr"; empty for a code without one.
  static std::string IconChipOf(uint8_t Code);
};
