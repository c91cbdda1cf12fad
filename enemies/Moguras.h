#pragma once
// The mole: it lives under the ground near its home cell and from time to
// time comes out in a 5 x 5 box beside it, walks a straight run left or right
// and digs in again. One ball hit defeats it; it hurts the player only while
// it is out. The mole-wave controller drives moles of its own (owned moles):
// they come out only when told to (EmergeAt), are not counted by the roster
// and hide again after a defeat, ready for the next command.
#include <cstdint>

#include "enemies/Brimbles.h"

// The mole's states.
enum : uint8_t {
  mgHidden = 0,
  mgEmergeStart = 1,
  mgComeOut = 2,
  mgEmerging = 3,
  mgDigInStart = 4,
  mgDiggingIn = 5,
  mgWalkStart = 6,
  mgWalking = 7,
  mgArrive = 8,
  mgDefeat = 9,
  mgFalling = 10,
  mgGone = 11,
};

class TMogura : public TWalkerPattern {
 public:
  static const TWalkerLook kLook;
  TMogura();
  ~TMogura() override;

  double WalkSpeed = 0.0;   // its own runs: 1.5 from placement, 0.8 after msgSlowMoles
  uint8_t Owned = 0;        // 1 while the mole-wave controller drives it
  int32_t EmergeWait = 0;   // frames before the next chance to come out
  uint8_t EmergeSound = 1;  // 0 after msgAllDefeated: it comes out silently
  double RunSpeed = 0.0;    // speed of the current run
  uint8_t SpeedGiven = 0;   // 1 when the run's speed came with EmergeAt

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void StageStart() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  bool PlaceAt(int32_t Col, int32_t Row) override;

  void PlaceOnCell(int32_t Col, int32_t Row) override;
  void SetWalkFrame(uint8_t Dir) override;
  void StartMove(const TPoint& Target, uint8_t D, double S) override;
  void StepMove() override;
  void StartDefeat() override;
  void DefeatFall() override;

  // The mole-wave controller's side.
  void SetOwned() { Owned = 1; }
  // Out at Cell for a run in Dir (left or right) of Len cells (0: a random
  // length) at Speed; false unless the mole is hidden.
  bool EmergeAt(const TPoint& C, uint8_t Dir, double Speed, int Len);

  // A spot of its own to come out at and the run from there.
  bool PickEmergeSpot();
  // No other visible mole within reach of the anchor of Q.
  bool IsMoleFreeAt(const TPoint& Q);
  void SetUpRun(const TPoint& Q, uint8_t Dir, int Len);
  // Whether the player's body and the ball touch it now.
  bool Dangerous() const;
  bool Hittable() const;

 private:
  void EmergeStart();
  void EmergeFrame();
  void DigInStart();
  void DigInFrame();
  void ShowChip(const char* Left, const char* Right, uint8_t Dir);
};
