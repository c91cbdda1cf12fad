#pragma once
// What the enemies' shots share: the golem's shock wave, the witch's
// fireball and the fire pillar's flame. A shot is a sprite over a shadow
// sprite of its own. It joins the scene hidden at the origin, both sprites on
// the scene's screen; the shadow stays on the shot's point, the sprite is
// drawn at the point plus the arc and bounce offsets. Its anchor is the cell's
// top-left pixel plus (6, 8), and its shadow is drawn under everything. Each
// shot keeps its own states, frames and collisions.
#include <cstdint>

#include "enemies/CustomEnemy.h"

class TShadowedShot : public TCustomEnemy {
 public:
  // Priority 15, hit group enemy, the shot's type code.
  explicit TShadowedShot(uint8_t Type);

  // Both sprites made, hidden and put on the screen; the shot at the origin.
  void Added() override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The cell's top-left pixel plus (6, 8).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  // The shadow's priority is 500 whatever the order.
  void SetDrawOrder(int32_t Z) override;

 protected:
  // Active, unplaced, alive and hidden, with the hit radius Radius.
  void ResetShot(int32_t Radius);
  // The frame Name of Chips on the sprite, played with LoopMode.
  void SetFrames(const char* Name, uint8_t LoopMode);
  // Animates the sprite and draws both where they are.
  void AnimateInPlace();
  // One frame of straight flight: animate, move by the speed, the shadow on
  // the new point, draw.
  void FlyOneFrame();
  // The sprite's animation ran out; a sprite without its chip has nothing to
  // play and counts as ended.
  bool AnimationEnded() const;
  // The first board mover with the type code Type whose obstacle probe finds
  // the shot at its current radius; null when none does. Every mover up to it
  // is asked.
  TMover* TouchingOfType(uint8_t Type);
};
