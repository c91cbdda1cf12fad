#pragma once
// The ending stage's sequence. It narrows the playfield to a 110 x 70 window
// in the middle of the picture, lets the camera follow the player on its
// crowned walk, sends three fairies flying along, pans when the player asks
// for it, rolls the credits up through the window to the second tune, then
// goes black and returns to the title.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/BasicGames.h"
#include "game/EndingCamera.h"
#include "game/Mover.h"

class TFairly;
class TGelto;
class TGeltoOsara;

enum : uint8_t {
  endIdle = 0, endFollow = 1, endWaitMusic = 2, endStartRoll = 3, endRoll = 4, endHoldAfterRoll = 5,
  endWaitRollMusic = 6, endHoldAfterMusic = 7, endBlack = 8, endDone = 9,
};

// The credits, line by line (a blank line is a single space).
const std::vector<std::string>& EndingCreditLines();

class TGeltoEnding : public TMover {
 public:
  TGeltoEnding();
  ~TGeltoEnding() override;

  uint8_t SequenceState = endIdle;
  std::unique_ptr<TGeltoCamera> Camera;
  TDangoHandle<TFairly> Fairies[3];  // the scene owns them
  TDangoHandle<TGelto> Player;
  uint8_t PanRequested = 0;
  int32_t RollInterval = 0;   // frames between two updates of the roll
  int32_t RollCounter = 0;
  int32_t Counter = 0;
  uint32_t RollStartTime = 0;  // ms
  int32_t RollDuration = 45674;  // ms
  int32_t RollStartY = 0, RollEndY = -299;
  int32_t RollDistance = 0;

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void SetVisible(uint8_t Value) override { TMover::SetVisible(Value); }
  void CellToAnchor(const TPoint& C, TPoint& P) override { TMover::CellToAnchor(C, P); }
  void StageStart() override;
  void StageEnd() override;
  void LoadStageSounds() override {}

  void BuildCredits();
  void ClearCredits();
  void StartRoll();
  void RollStep();

 private:
  TGeltoOsara* Scene() const;
  bool SoundPlaying(const char* Name) const;
  void FreezeView();
  void ResetFairies();
};
