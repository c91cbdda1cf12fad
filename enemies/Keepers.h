#pragma once
// The keeper mushroom: it patrols its own row between the two ends of the
// walkable run around its home cell, pausing 20 frames at each end and
// turning at once when another enemy comes within reach on any side. A big
// ball flying upward into it is blocked (the keeper bounces and stays); a
// ball flying down or sideways defeats it.
#include <cstdint>

#include "enemies/Brimbles.h"

// The keeper's states.
enum : uint8_t {
  ksIdle = 0,
  ksReady = 1,
  ksChoose = 2,
  ksWalk = 3,
  ksArrive = 4,
  ksBlockStart = 5,
  ksBlockBounce = 6,
  ksBlockAnim = 7,
  ksDefeat = 8,
  ksFalling = 9,
  ksGone = 10,
};

class TKeeper : public TWalkerPattern {
 public:
  static const TWalkerLook kLook;
  TKeeper();

  uint8_t SavedState = 0;  // the state at a block, resumed after the block animation
  TPoint LeftEnd;          // the patrol's ends, in cells
  TPoint RightEnd;

  void Tick() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  int HitTest(TMover* Other, int& Key) override;

  // "keeper1" facing left or right; other directions keep the chip.
  void SetWalkFrame(uint8_t Dir) override;
  void StepMove() override;
  void ArriveAtTarget() override;
  void StartDefeat() override;
  void DefeatFall() override;

  void ComputePatrolEnds();
  // Towards the end opposite the way it last faced.
  void AimAtOtherEnd();
  void StartBlocking();
  void BlockBounce();
  void BlockAnimation();
  // The vertical speed of the board's first big ball (0 without one).
  double BallSpeedY() const;

 private:
  void ChooseStep();
};
