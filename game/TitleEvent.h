#pragma once
// The title: the game's title texts, a four-entry menu (start, stage select
// by world, the high-score panel, quit) and the help line.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/GeltoEvents.h"

class TGeltoGameTitle : public TGeltoOsaraEvent {
 public:
  // Menu rows; row 2 is a difficulty entry that is never shown.
  enum : int32_t { rowStart = 0, rowStageSelect = 1, rowHidden = 2, rowHighScores = 3, rowQuit = 4 };

  TGeltoGameTitle();
  ~TGeltoGameTitle() override;

  int32_t Row = rowStart;
  uint8_t LastDir = 0;
  uint8_t Confirmed = 0;
  int32_t BlinkCount = 0;
  int32_t ActNow = 200;
  int32_t StageChoice = 0;  // kept from one opening to the next
  int32_t MaxWorld = -1;
  uint8_t EnterHeld = 0;
  int32_t CursorYOffset = 0;
  int32_t MenuX = 0, MenuY = 0, LabelWidth = 0, ValueX = 0;
  static const std::array<const char*, 7> StageChoiceNames;

  // Screens: the high-score panel, the three title lines, the menu entries,
  // the stage-select value and the two screens of the hidden entry.
  std::unique_ptr<TSpriteScreen> Panel, TitleLine, SubtitleLine, HelpLine, StartEntry, StageLabel,
      ScoresEntry, QuitEntry, StageValue, HiddenLabel, HiddenValue;
  std::unique_ptr<TSprite> Cursor, CursorRight;
  std::shared_ptr<TSpriteChips> CursorChips;

  void Tick() override;
  void ReleaseSceneResources() override;
  void CreateSceneResources() override;
  void StartScene() override;
  void StopScene() override;
  void ResetStageChoice() override { StageChoice = 0; }

  // The high-score panel is up.
  bool PanelShown() const;
  void PlaceCursor();
  void MenuInput();
  void CarryOut();
  void ShowPanel();
  void HidePanel();
  // The first stage of a world offered by the stage select.
  static int32_t FirstStageOfWorld(int32_t World);

 private:
  int32_t EntryY(int32_t Row) const;
  void DrawStageValue();
  void ShowTitleScreens(bool Show);
  template <class F>
  void ForEachScreen(F&& f);
};
