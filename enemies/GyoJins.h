#pragma once
// The water monster: it swims under the surface from cell to cell over the
// water of the play area, surfaces now and then, and lunges at the player
// standing on a cell next to it. Under water it can be neither hit nor
// touched; only the middle of its surfacing and the start of its attack are
// open to the ball.
#include <cstdint>

#include "enemies/CustomEnemy.h"

class TGyoJin : public TCustomEnemy {
 public:
  TGyoJin();
  ~TGyoJin() override;

  uint8_t State = 0;
  int32_t DrawPriority = 2600;  // the sprite's priority while under water
  uint8_t AttackLock = 0;       // no attack until the next leg is chosen
  double AttackPointX = 0, AttackPointY = 0;  // the catch is measured from here
  uint8_t ChasePending = 0;
  TPoint ChaseTarget;
  uint8_t ChaseDir = 0;
  int32_t SurfaceCountdown = 0;  // legs left before it must surface
  int32_t SurfaceInterval = 4;
  uint8_t GraceFlag = 0;
  int32_t GraceFrames = 0;
  int32_t ReverseToggle = 0;
  TPoint LegStartCell;
  TPoint LegTargetCell;
  int32_t IdleCount = 0;         // idle frames since the last move started

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  void CellToAnchor(const TPoint& Cell, TPoint& P) override;
  void StageStart() override;
  void StageEnd() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;
  void GetHitPosition(TPoint& P) const override;
  bool PlaceAt(int Col, int Row) override;

  void PlaceOnCell(int Col, int Row);
  bool ChooseMove();
  uint8_t RandomDirection();
  TPoint RandomSwimTarget(uint8_t D);
  void StartMove(const TPoint& Target, uint8_t D, double S);
  void StepMove();
  void ReverseMove();
  // 1, 3, 2 or 4 when Player is the left, right, upper or lower neighbour of Own.
  static uint8_t AdjacentDirection(const TPoint& Own, const TPoint& Player);
  bool CanAttackPlayer();
  bool CheckPlayerAtAnchor();
  void SetAttackPoint();
  void PlanChase();
  void SpawnWaterEffect(int Kind);
  void StartDefeat();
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
  void DefeatStep();
  int Frame() const;
  bool WaitAtOne() const;
};
