#pragma once
// The return-to-title overlay: the window's R key opens it over a running
// game to ask "ゲームを終了しますか？" with the choices "終了" and "つづける".
// While it is open the picture is paused and only the overlay ticks.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/GeltoEvents.h"

class TGeltoGameReset : public TGeltoOsaraEvent {
 public:
  enum : int32_t { choiceQuit = 0, choiceGoOn = 1 };
  static constexpr int32_t kCooldownFrames = 15;
  static constexpr int32_t kLeaveFrames = 30;

  TGeltoGameReset();
  ~TGeltoGameReset() override;

  int32_t Choice = choiceGoOn;
  uint8_t LastDir = 0;
  uint8_t Confirmed = 0;
  int32_t ActNow = 200;
  uint8_t Leaving = 0;
  int32_t LeaveCountdown = 0;
  int32_t Cooldown = kCooldownFrames;
  uint8_t SavedPaused = 0;
  uint8_t SavedScreenVisible = 1;
  int32_t CursorYOffset = 0;
  uint8_t Opened = 0;  // the overlay holds the picture (paused, playfield hidden)

  // 0 the question, 1 "終了", 2 "つづける"; 3 and 4 are spare.
  std::array<std::unique_ptr<TSpriteScreen>, 5> Screens;
  std::unique_ptr<TSprite> Cursor;
  std::shared_ptr<TSpriteChips> CursorChips;
  int32_t ItemX = 0;

  void Tick() override;
  void ReleaseSceneResources() override;
  void CreateSceneResources() override;
  void StartScene() override;
  // An empty reason opens the return-to-title mode, the only one.
  void StartSceneWithReason(const std::string& Reason) override;
  void StopScene() override;
  // Only while closed and after the cool-down.
  bool CanStartScene() override;

  void PlaceCursor();

 private:
  void HideAndDetach();
};
