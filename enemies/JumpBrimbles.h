#pragma once
// The jumper group of the boss part of a stage. An invisible controller keeps
// a pool of eleven jumpers and two springboards facing down; from the boss
// trigger on it sends an idle jumper every 40 frames: the jumper walks in from
// the edge of the field to the cell behind a board, hops onto it, is thrown
// in a high arc onto a random cell of the board's landing area and walks out
// of the field in two straight legs that never cross a board, then waits in
// the pool to be sent again. One ball hit defeats a jumper for good.
#include <cstdint>
#include <string>

#include "enemies/Brimbles.h"
#include "enemies/CustomEnemy.h"
#include "enemies/SquadOwner.h"
#include "sprites/PavikGraphics.h"

class TJumpBoard;
class TJumpBrimbleOwner;

// Kind codes of the members the controller creates.
enum : uint8_t {
  otJumpBrimbleMember = 21,
  otJumpBoard = 23,
};

// The jumper's states.
enum : uint8_t {
  jbIdle = 0,
  jbWalkInStart = 1,
  jbWalkIn = 2,
  jbAtApproach = 3,
  jbHopStart = 4,
  jbHop = 5,
  jbOnBoard = 6,
  jbBounceStart = 7,
  jbBounce = 8,
  jbThrowReady = 9,
  jbThrowStart = 10,
  jbThrown = 11,
  jbLanded = 12,
  jbWalkOutStart = 13,
  jbWalkOut = 14,
  jbLegDone = 15,
  jbDefeatStart = 16,
  jbDefeatFall = 17,
  jbGone = 18,
};

// The controller's states before it launches (0).
enum : uint8_t {
  joLaunching = 0,
  joWaiting = 19,
  joArming = 20,
  joCountdown = 21,
};

// The springboard's states.
enum : uint8_t {
  bdIdle = 0,
  bdBounceStart = 7,
  bdBouncing = 8,
  bdBounceEnd = 9,
};

// One pooled jumper. It walks like a walker but never probes its way and
// chases no one.
class TJumpBrimble : public TWalkerPattern {
 public:
  static const TWalkerLook kLook;
  TJumpBrimble();

  uint8_t Defeated = 0;
  TJumpBrimbleOwner* Owner = nullptr;
  TPoint BoardCell;        // the cell of the springboard it was sent to
  TPoint ApproachCell;     // the cell behind the board, where the walk-in ends
  uint8_t ExitDir = 0;     // the way out of the field: opposite to the board's facing
  int32_t ArcStep = 0;     // frames done of the current arc
  int32_t ArcFrames = 0;
  // The springboard it was sent to. (TMover::Board is the stage board.)
  TJumpBoard* JumpBoard = nullptr;
  uint8_t ExitLeg = 0;     // 0 the first leg of the walk-out, 1 the second
  int32_t BoardIndex = 0;  // 0 or 1, reported at the defeat

  void Tick() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                         const std::string& ParamB) override;

  // Sends an idle jumper at a board; ignored in any other state.
  void LaunchJumper(TJumpBoard* ToBoard, uint8_t Facing, uint8_t Exit, int32_t Index);
  // Frames of an arc that starts upwards at V pixels a frame, under Gravity.
  int32_t FramesToLand(double V) const;

  // A straight walk without a probe; the state is left to the caller.
  void StartMove(const TPoint& Target, uint8_t D, double S) override;
  void StartArc(const TPoint& Target, double V);
  void StartDefeat() override;
  void DefeatFall() override;
  void PickLandingCell();
  void PlanExitPath();

 private:
  // One frame of a straight walk; Next follows once the walk is done.
  void WalkStep(uint8_t Next);
  // One frame of an arc; Next follows once it has landed.
  void ArcStepFrame(uint8_t Next);
  void Arrive();
  void PlanLeg();
  void SetShadowAlpha(int32_t Percent);
};

// A springboard: scenery that never collides and bounces when a jumper lands.
class TJumpBoard : public TCustomEnemy {
 public:
  TJumpBoard();

  TPoint BoardCell;
  TJumpBrimbleOwner* Owner = nullptr;
  uint8_t State = bdIdle;
  TRect LandingRect{2, 2, 14, 11};  // cells, inclusive: where its jumpers land

  void Tick() override;
  void Added() override;
  bool HandleMessage(int /*Code*/) override { return false; }
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The cell's top-left pixel plus (6, 8).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  void StageStart() override;
  void StageEnd() override;
  int HitTest(TMover* /*Other*/, int& /*Key*/) override { return -1; }
  void SetDrawOrder(int32_t Z) override;
  void GetHitPosition(TPoint& P) const override;
  // The facing from ParamA ("Left", "Right", "Up", "Down").
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                         const std::string& ParamB) override;

  // A jumper has landed on it: the bounce (re)starts now.
  void Bounce();

 private:
  void SetIdleChip();
  void BouncingStep();
};

// The invisible controller, placed from the map chip "jumpbrimble1".
class TJumpBrimbleOwner : public TSquadOwner {
 public:
  static constexpr int kJumpers = 11;
  static constexpr int kBoards = 4;

  TJumpBrimbleOwner();

  uint8_t State = joWaiting;
  TJumpBoard* Boards[kBoards] = {};        // only 0 and 1 are placed
  TJumpBrimble* Jumpers[kJumpers] = {};
  int32_t LaunchTimer = 0;                 // frames until the next launch may happen
  int32_t LaunchPeriod = 40;
  int32_t AppearCountdown = 0;

  void Tick() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                         const std::string& ParamB) override;

  void LaunchNextJumper();
  // The end of a jumper's walk-out leg from From: leg 1 is the field edge
  // straight ahead in Exit, leg 0 turns toward a way out that crosses no board.
  TPoint ExitPathPoint(uint8_t Leg, const TPoint& From, uint8_t Exit, const TJumpBoard* FromBoard);
  TPoint ChooseExitCell(const TRect& R, const TPoint& From, uint8_t Exit);
  bool ExitCrossesBoard(const TPoint& Candidate, const TPoint& Edge) const;
};
