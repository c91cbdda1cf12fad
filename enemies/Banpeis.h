#pragma once
// The guard: a walking enemy that takes two ball hits. It wanders slowly,
// charges when the player stands in line ahead of it, waits in place when
// another enemy is in its way and, after a long wait, turns back or forces its
// way on. The first hit stuns it; from then on it chases the player.
//
// TTwoHitWalker holds what the guard and the blue horn share: the two-hit
// rule with its stun bounce, the leg choice with its random-direction
// fallback and the forced move that carries the walker on to the next cell.
#include <cstdint>

#include "enemies/Brimbles.h"

class TTwoHitWalker : public TWalkerPattern {
 public:
  explicit TTwoHitWalker(const TWalkerLook& Look);

  uint8_t SavedState = 0;   // the state at the stunning hit, resumed after the stun
  uint8_t Mode = 0;
  double WalkSpeed = 0.4;   // speed of the legs
  int32_t IdleCount = 0;    // frames in a row without a leg; from 11 on the direction is drawn at random

  // The stunned chips by direction (left, up, right, down).
  virtual const char* const* StunChips() const = 0;
  // A random straight direction: below 26 left, to 50 up, to 75 right, else down.
  uint8_t RandomDirection();
  // The free directions, or from the 11th idle frame on a random one.
  bool ChooseMove() override;
  // On to the next cell of the current leg with the path probe ignored.
  void ContinueAhead(double S);
  void StartForcedMove(const TPoint& C, uint8_t D, double S);
  // The stunned chip of a straight direction; other codes keep the chip.
  void SetStunFrame(uint8_t Dir);
  // The two-hit rule of msgBallHit: the first hit stuns, the second defeats.
  void TakeBallHit(uint8_t StunState, uint8_t DefeatState);
  virtual void StartStun() = 0;
  // The knock-up of the stun: true in the frame it lands.
  bool StunBounce();
  // The enemy hit test that ignores ball and body while stunned.
  int TwoHitTest(TMover* Other, int Key, bool Stunned);
};

// The guard's states.
enum : uint8_t {
  bsIdle = 0,
  bsReady = 1,
  bsChoose = 2,
  bsWalk = 3,
  bsArrive = 4,
  bsDefeat = 5,
  bsFalling = 6,
  bsStunStart = 7,
  bsStunBounce = 8,
  bsStunAnim = 9,
  bsGone = 10,
};

// The guard's modes.
enum : uint8_t { bmWander = 0, bmCharge = 1, bmChase = 2 };

class TBanpei : public TTwoHitWalker {
 public:
  static const TWalkerLook kLook;
  TBanpei();

  uint8_t BlockWait = 0;        // 1 while it waits in place for its way to clear
  int32_t BlockedFrames = 0;    // frames waited since the last step that went through
  int32_t BlockWaitFrames = 0;  // frames left of the current wait

  void Tick() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  int HitTest(TMover* Other, int& Key) override;

  const char* const* StunChips() const override;
  void StartMove(const TPoint& Target, uint8_t D, double S) override;
  void StepMove() override;
  void StartDefeat() override;
  void DefeatFall() override;
  void StartStun() override;
  void StunFall();
  void FinishStun();

  // After a long wait: the way back on the same axis, when it is free.
  bool PickAxisDirection();
  void CheckCharge();
  // The cell to charge at when the player stands in line ahead.
  bool FindChargeTarget(TPoint& Target, TPoint& From);
  void StartCharge(const TPoint& Target, const TPoint& From);
  void ChasePlayer();
  // The player's column or row, when the run there is clear.
  bool FindChaseTarget();

 private:
  void ArriveStep();
};
