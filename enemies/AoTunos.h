#pragma once
// The blue horn: a walking enemy that takes two ball hits. It wanders like
// the basic walker; when the player stands on its row ahead of it with a
// clear run in between it stops, pauses and rushes along the row to a cell up
// to three cells past the player. The first hit stuns it and makes it faster;
// the second defeats it. It never chases the player and never rushes up or
// down.
#include <cstdint>

#include "enemies/Banpeis.h"

// The blue horn's states.
enum : uint8_t {
  atIdle = 0,
  atPrepare = 1,
  atChoose = 2,
  atWalk = 3,
  atArrive = 4,
  atDefeatStart = 5,
  atDefeatFall = 6,
  atStunStart = 7,
  atStunFall = 8,
  atStunEnd = 9,
  atPauseStart = 10,
  atPause = 11,
  atRush = 12,
  atRushEnd = 13,
  atRushBlocked = 14,
  atGone = 15,
};

// The blue horn's modes.
enum : uint8_t { amWalk = 0, amRush = 3 };

class TAoTuno : public TTwoHitWalker {
 public:
  static const TWalkerLook kLook;
  TAoTuno();

  uint8_t RushDir = 0;      // left or right
  TPoint RushTarget;
  double RushSpeed = 1.0;   // 1.2 from the stunning hit on

  void Tick() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;

  const char* const* StunChips() const override;
  // The walker's step; after a step that went through, the look for a rush.
  void StepMove() override;
  void StartDefeat() override;
  void DefeatFall() override;
  void StartStun() override;

  // The cell to rush at and the direction, when the player stands on the row ahead.
  bool FindRushTarget(TPoint& Target, uint8_t& Dir);
  void CheckRush();
  void StartPause();
  void PauseStep();
  void RushStep();
  // One cell back towards where the rush started, the probe ignored.
  void StepBack(double S);

  // The chips of the rush by direction; up and down show the walk chips.
  void SetPauseFrame(uint8_t Dir);
  void SetPushFrame(uint8_t Dir);
  void SetEndFrame(uint8_t Dir);

 private:
  void ChooseStep();
  void ArriveStep();
  void StunFall();
  void FinishStun();
  void ShowChipOf(const char* const Chips[4], uint8_t Dir, uint8_t Loop);
  bool AnimationEnded();
};
