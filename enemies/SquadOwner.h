#pragma once
// What the invisible controllers of the enemy squads share (the pincer
// riders, the jumpers, the mole wave and the train): each is placed from the
// map, makes and runs its members, is never touched, never stands in anyone's
// way and has no sprite of its own to show.
#include <cstdint>

#include "enemies/CustomEnemy.h"

class TSquadOwner : public TCustomEnemy {
 public:
  // Priority 15, hit group enemy, the squad's type code, gravity 1.
  explicit TSquadOwner(uint8_t Type);

  // Unplaced and hidden.
  void Added() override;
  // The cell's top-left pixel plus (6, 10).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  void LoadStageSounds() override {}
  int HitTest(TMover* /*Other*/, int& /*Key*/) override { return -1; }
  void GetHitPosition(TPoint& P) const override { P = {0, 0}; }
  bool IsNonBlocking() override { return true; }

 protected:
  // The placement from the map: refused once placed; otherwise home, cell
  // and target on the cell (facing down with FaceDown), the position on its
  // anchor, shown and placed.
  bool PlaceOwner(int32_t Col, int32_t Row, bool FaceDown);
};
