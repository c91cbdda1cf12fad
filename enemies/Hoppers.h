#pragma once
// The hoppers: enemies that travel over the ground in diagonal hops. THopper
// hops one cell at a time, THopper2 two cells and may leap over a cell it
// could not stand on. Each hop is a crouch with a sound, a take-off and an
// arc through the air; at a wall the diagonal is reflected like a ball's. High
// in its arc a hopper cannot be touched, and it never blocks another enemy.
#include <cstdint>
#include <string>

#include "enemies/CustomEnemy.h"

class THopper : public TCustomEnemy {
 public:
  THopper();
  ~THopper() override;

  uint8_t State = 0;
  int32_t HopStep = 0;       // frames done of the current hop
  int32_t HopFrames = 0;     // frames of the current hop's arc
  int32_t IdleWait = 0;      // frames before the first hop of a stage
  int32_t HopCells = 1;      // length of a hop in cells
  double HopSpeedY = -6.0;   // take-off speed
  double HopGravity = 0.5;   // copied into Gravity at each crouch
  std::string FrontFrame = "front1";
  std::string HopFrame = "hop1";
  std::string DamageFrame = "hopperdmg1";
  uint8_t StepMode = 0;      // the mode of MoveSteps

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
  bool IsNonBlocking() override { return true; }
  bool PlaceAt(int Col, int Row) override;

  void PlaceOnCell(int Col, int Row);
  void ChooseHopTarget();
  void StartHopArc(const TPoint& Target, double VY);
  // Frames until an arc started at VY is back on the ground with the own gravity.
  int HopArcFrames(double VY) const { return ArcFrames(VY, Gravity); }
  void StartDefeat();
  void DefeatFall();

  // The frames of an arc of take-off speed VY under gravity G: the count of
  // steps after which the offset is back at or below the ground. Capped, so a
  // gravity that never brings the arc down ends after a few thousand frames.
  static int ArcFrames(double VY, double G);

 private:
  void SetChip(const std::string& Name);
};

class THopper2 : public THopper {
 public:
  THopper2();
};
