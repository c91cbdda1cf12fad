#pragma once
// The little fairy. One class serves four kinds: the stage fairy (0), which
// the main big ball moves from cell to cell to mark where the ball will land
// and whose first appearance decides the fairy bonus; a fairy chained to a
// big ball of the fairy-less kind (1); the three fairies of the fairy-trio
// sequence (2), grey silhouettes that take on their colours, drift and
// whiten away; and the three fairies of the ending (3), which fly off along
// fixed paths, the last one with a spiral.
#include <cstdint>
#include <string>

#include "framework/Point.h"
#include "game/Mover.h"
#include "game/OhaGeltoDama.h"

class TFairly : public TMover, public TBallFairy {
 public:
  enum : uint8_t { fkStage = 0, fkChained = 1, fkTrio = 2, fkEnding = 3 };
  // The states.
  enum : uint8_t {
    fsWaiting = 0, fsAppear = 1, fsHover = 2, fsStartLeaving = 3, fsLeaving = 4, fsGone = 5,
    fsChainHover = 7, fsTrioStart = 8, fsTrioColouring = 9, fsTrioShown = 10, fsTrioDriftStart = 11,
    fsTrioDrift = 12, fsTrioHoldStart = 13, fsTrioHold = 14, fsTrioWhitening = 15, fsTrioGone = 16,
    fsChainedHover = 19, fsEndHover = 20, fsEndTakeOff = 21, fsEndFly = 22, fsEndWait = 23,
    fsEndSpiral = 24, fsEndFlyAway = 25, fsEndDone = 26,
  };

  TFairly();
  ~TFairly() override;

  uint8_t Kind = fkStage;
  uint8_t State = fsWaiting;
  TPoint CurCell, NextCell, AltCell;
  uint8_t AppearRequested = 0;
  uint8_t UseAlt = 0;
  uint8_t HasAppeared = 0;
  uint8_t Bound = 0;     // set by the big ball that binds it
  uint8_t Scripted = 0;  // ending fairies: deaf to messages and to the ball
  int32_t BobCounter = 0, BobY = 0;
  uint8_t ChainPos = 2;
  int32_t StepTimer = 0, ShadowStep = 0, TintStep = 0;
  int32_t DriftTargetY = 0;
  double DriftSpeed = 0;
  uint8_t Revealed = 0;
  uint8_t HoldHalf = 0;
  uint8_t NearStop = 0;
  int32_t FlightTimer = 0;
  double VX = 0, VY = 0;
  double OffX = 0, OffY = 0;
  double StartX = 0, StartY = 0;
  double Angle = 0, AngVel = 0, Radius = 0;
  int32_t CenterX = 0, CenterY = 0;

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The board's cell pixel + (6, 3).
  void CellToAnchor(const TPoint& Cell, TPoint& P) override;
  void StageStart() override;
  void StageEnd() override;
  void Pause() override;
  void SetDrawOrder(int32_t Z) override;

  // Called by the big ball (the first four only for a stage fairy that is not scripted).
  void SetTargetCell(const TPoint& Cell);
  void RequestAppear() override;
  void SetAlternateTarget(const TPoint& Cell) override;
  void LeaveBeforeArrival(int32_t A, int32_t B) override;
  void PlaceAtCell(const TPoint& Cell, int32_t DX, int32_t DY);
  void AttachToBall(const TPoint& Cell, int32_t DX, int32_t DY);
  // The ending's flight from (X0, Y0) for fairy ChainPos.
  void StartEndingFlight(uint8_t Pos, double X0, double Y0);
  void ResetToStageFairy();

  // The big ball's view of its fairy.
  void SetBound(bool Value) override { Bound = Value ? 1 : 0; }
  void SetTarget(const TPoint& Cell) override { SetTargetCell(Cell); }
  void AttachTo(TMover* Ball, const TPoint& Cell, const TPoint& Offset) override;

  // The chain, large and trio chips of a position.
  static std::string ChainChip(uint8_t Pos);
  static std::string LargeChip(uint8_t Pos);
  // One bob step.
  void Bob();
  void ResetBob();
  // The step of the current state.
  void StateStep();

 private:
  bool StageFairyCall() const { return Scripted == 0 && Kind == fkStage; }
  void SetMainChip(const std::string& Name, uint8_t Loop);
  void SetShadowChip(const std::string& Name, uint8_t Loop);
  void AnimateBoth();
  void StartLeaving();
  void Appear();
  void SpiralSetUp();
  void ShadowBelow();
};
