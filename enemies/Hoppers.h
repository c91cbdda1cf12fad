#pragma once
// The hoppers: enemies that travel over the ground in diagonal hops. THopper
// hops one cell at a time, THopper2 two cells and may leap over a cell it
// could not stand on. Each hop is a crouch with a sound, a take-off and an
// arc through the air; at a wall the diagonal is reflected like a ball's. High
// in its arc a hopper cannot be touched, and it never blocks another enemy.
#include <cstdint>
#include <string>

#include "enemies/Brimbles.h"

// A walker-family member: placement, the landing and the defeat fall are the
// walker's, with the hopper's chips and a gravity of 0.5.
class THopper : public TWalkerPattern {
 public:
  static const TWalkerLook kLook;
  THopper();
  ~THopper() override;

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
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void StageStart() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  bool IsNonBlocking() override { return true; }

  void ChooseHopTarget();
  void StartHopArc(const TPoint& Target, double VY);
  // Frames until an arc started at VY is back on the ground with the own gravity.
  int HopArcFrames(double VY) const { return ArcFrames(VY, Gravity); }
  void StartDefeat() override;
  void DefeatFall() override;

  // The frames of an arc of take-off speed VY under gravity G: the count of
  // steps after which the offset is back at or below the ground. Capped, so a
  // gravity that never brings the arc down ends after a few thousand frames.
  static int ArcFrames(double VY, double G);

 protected:
  explicit THopper(const TWalkerLook& Look);

 private:
  void SetChip(const std::string& Name);
};

class THopper2 : public THopper {
 public:
  static const TWalkerLook kLook;
  THopper2();
};
