#pragma once
// The basic walker and the walker pattern that every walking enemy repeats:
// it wanders over the walkable ground of the play area in straight legs of
// one or more cells, turns back when another enemy stands in its way, kills
// the player on contact and is knocked up and gone after one ball hit.
//
// TWalkerPattern is the pattern with the values of one family member
// (TWalkerLook); each operation is virtual, so a member replaces only the
// steps in which it differs. TBrimble is the pattern as it stands.
#include <cstdint>

#include "enemies/CustomEnemy.h"

// The values that set the members of the walker family apart.
struct TWalkerLook {
  const char* ChipSet;        // the class's chip set
  const char* FirstChip;
  const char* WalkChips[4];   // facing left, up, right, down
  const char* ShadowChip;     // of "shadows.spr"
  int32_t ShadowOpacity;
  int32_t Lift;               // the main sprite's vertical offset from the foot point
  int32_t BodyRadius;         // own radius against the player's body probe
  double Speed;               // a leg goes at this speed or twice it
  double Gravity;
  const char* DefeatChip;
};

// The walker's states.
enum : uint8_t {
  wsIdle = 0,
  wsReady = 1,
  wsChoose = 2,
  wsWalk = 3,
  wsArrive = 4,
  wsDefeat = 5,
  wsFalling = 6,
  wsGone = 7,
};

class TWalkerPattern : public TCustomEnemy {
 public:
  explicit TWalkerPattern(const TWalkerLook& Look);

  // The reach of a walker's path probe, against every kind of mover.
  static constexpr int32_t kProbeRadius = 3;

  const TWalkerLook& Look;
  uint8_t State = wsIdle;
  uint8_t ForcedMove = 0;      // 1: the path probe's block is ignored for this move
  int32_t ReverseToggle = 0;   // 0: the next reversal heads for the leg's start, 1 its target
  TPoint LegStartCell;
  TPoint LegTargetCell;
  uint8_t GraceFlag = 0;       // 1 while a block right after a reversal is ignored
  int32_t GraceFrames = 0;

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The foot point: the cell's top-left pixel plus (6, 10).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  void StageStart() override;
  void StageEnd() override;
  void LoadStageSounds() override {}
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;
  void GetHitPosition(TPoint& P) const override;
  bool PlaceAt(int32_t Col, int32_t Row) override;

  // The steps of the pattern.
  virtual void PlaceOnCell(int32_t Col, int32_t Row);
  // The walk chip of a straight direction (restarting it); other codes keep the chip.
  virtual void SetWalkFrame(uint8_t Dir);
  virtual bool ChooseMove();
  virtual TPoint RandomMoveTarget(uint8_t D);
  virtual void StartMove(const TPoint& Target, uint8_t D, double S);
  virtual void StepMove();
  virtual void ArriveAtTarget();
  virtual void ReverseMove();
  virtual void StartDefeat();
  virtual void DefeatFall();
  // Another enemy's hit point lies ahead within the probe's reach: every
  // mover of the board is asked for an obstacle with the own hit radius set
  // to Radius, or to ObstacleRadius when the mover is a block or a fire
  // pillar; the own radius is restored afterwards.
  bool PathBlocked(int32_t Radius, int32_t ObstacleRadius);
  // The defeat report: the tally first, then the roster.
  virtual void ReportDefeat();
  // The defeat with the class's chip: FallingState while it is knocked up,
  // reported, its sound played and the first frame of the fall done.
  void BeginDefeat(uint8_t FallingState);
  // The defeat's knock-up; GoneState and hidden once it lands.
  void FallTo(uint8_t GoneState);
  // A straight move toward Target's anchor heading D at speed S, from the
  // rounded position: the frames counted, no state changed.
  void BeginStraightMove(const TPoint& Target, uint8_t D, double S);
  // The walker's messages: the player's touch kills, a ball hit puts it in
  // DefeatState and defeats it, and it loads its stage sounds.
  bool WalkerMessage(int Code, uint8_t DefeatState);
  // One frame of a hop along the current straight move: the foot point at
  // Step / Frames of the way, the shadow on the ground line 3 pixels above
  // it, the arc offset rising and falling. True in the frame the hop ends
  // (the arc is then cleared); the caller animates and draws.
  bool StepArc(int32_t& Step, int32_t Frames);

 protected:
  void ChooseStep();
  void ClearOffsets();
};

class TBrimble : public TWalkerPattern {
 public:
  static const TWalkerLook kLook;
  TBrimble();
};
