#pragma once
// The water monster: it swims under the surface from cell to cell over the
// water of the play area, surfaces now and then, and lunges at the player
// standing on a cell next to it. Under water it can be neither hit nor
// touched; only the middle of its surfacing and the start of its attack are
// open to the ball.
#include <cstdint>

#include "enemies/Brimbles.h"

// A walker-family member: placement, the straight move with its path probe,
// the grace frames and the reversal are the walker's, over water.
class TGyoJin : public TWalkerPattern {
 public:
  static const TWalkerLook kLook;
  TGyoJin();

  int32_t DrawPriority = 2600;  // the sprite's priority while under water
  uint8_t AttackLock = 0;       // no attack until the next leg is chosen
  double AttackPointX = 0, AttackPointY = 0;  // the catch is measured from here
  uint8_t ChasePending = 0;
  TPoint ChaseTarget;
  uint8_t ChaseDir = 0;
  int32_t SurfaceCountdown = 0;  // legs left before it must surface
  int32_t SurfaceInterval = 4;
  int32_t IdleCount = 0;         // idle frames since the last move started

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  void StageStart() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;

  void PlaceOnCell(int32_t Col, int32_t Row) override;
  bool ChooseMove() override;
  uint8_t RandomDirection();
  // The walker's leg over swimmable cells.
  TPoint RandomMoveTarget(uint8_t D) override;
  void StartMove(const TPoint& Target, uint8_t D, double S) override;
  // The walker's step; a step that was not blocked then looks for the player.
  void StepMove() override;
  // 1, 3, 2 or 4 when Player is the left, right, upper or lower neighbour of Own.
  static uint8_t AdjacentDirection(const TPoint& Own, const TPoint& Player);
  bool CanAttackPlayer();
  bool CheckPlayerAtAnchor();
  void SetAttackPoint();
  void PlanChase();
  void SpawnWaterEffect(int Kind);
  void StartDefeat() override;
  void DefeatFall() override;
  // True while the ball and the player can touch the monster.
  bool Exposed() const;
  // The sprite's lift above the foot point for the current state and frame;
  // false where the sprite is left where it is.
  bool SpriteLift(int& DY) const;

 private:
  void SetChip(const char* Name);
  void Arrive();
  void Surfaced();
  void Attack();
  void AttackOver();
  int Frame() const;
  bool WaitAtOne() const;
};
