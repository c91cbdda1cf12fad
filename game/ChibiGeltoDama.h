#pragma once
// The small balls: seven per game scene, one placed on each small-ball marker
// of a stage. A placed ball hovers on its home cell with a colour-cycling
// tint until the player collects it; when the big ball breaks, every small
// ball reappears where it broke and hops home in two hops.
#include <cstdint>

#include "framework/BasicGames.h"
#include "game/Mover.h"
#include "game/StageActors.h"

class TBgMap;

// The frames of a hop that starts with vertical speed Speed under Gravity:
// the frame at which the height first comes back to its start. 12 frames
// for -3 at 0.5, 16 for -4, 20 for -5, 24 for -6; 0 for a speed that does not rise.
int32_t HopLengthOf(double Speed, double Gravity);
// The pixel a hop from Start to Target has reached after Frame of Frames:
// the straight-line point, each coordinate truncated toward zero, and the
// target itself on the last frame.
TPoint HopPointOf(const TPoint& Start, const TPoint& Target, int32_t Frame, int32_t Frames);
// True when a cell of the ground or water layer is one a ball lands in with
// a ripple: a leaf or water on the ground layer, or water on the water layer.
bool RipplesAt(TBgMap* GroundLayer, TBgMap* WaterLayer, const TPoint& Cell);

enum : uint8_t {
  csHover = 0, csScatter = 1, csHopStart = 2, csHop = 3, csHopEnd = 4, csIdle = 5,
  csCollected = 6, csVanish = 7, csGone = 8,
};

class TChibiGeltoDama : public TMover, public TSmallBallPlacement {
 public:
  TChibiGeltoDama();
  ~TChibiGeltoDama() override;

  uint8_t State = csHover;
  double Height = -3.0;   // drawing offset above the position
  double VSpeed = 0;
  uint8_t Placed = 0;     // given a cell this stage
  double Gravity = 0.5;
  int32_t HopStartX = 0, HopStartY = 0;
  int32_t HopTargetX = 0, HopTargetY = 0;
  int32_t HopFrame = 0;
  int32_t HopFrames = 0;
  int32_t HopsToDo = 0;
  int32_t HopsDone = 0;
  int32_t ColourIndex = 0;  // 0 .. 251 in the colour strip
  int32_t ColourStep = 3;

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The cell's top-left pixel plus (6, 6).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  void StageStart() override;
  void StageEnd() override;
  // Answers the small-ball key while visible, low and not rising.
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;
  void GetHitPosition(TPoint& P) const override;

  bool Place(int32_t Col, int32_t Row) override;
  void SetCell(int32_t Col, int32_t Row);
  // Shows the ball at the big ball's pixel and sends it home in two hops.
  void Scatter(int32_t AX, int32_t AY);

 private:
  void HoverChips();
  void ColourStepOnce();
  void StartHop();
  void HopStep();
  void HopEnd();
};
