#pragma once
// The pot that the "TuboDemo" crow carries across the stage on the boss
// trigger: it hangs from the crow, falls when dropped, plays its breaking
// animation and bursts into falling pieces and a ripple. It never collides
// with anything.
#include <cstdint>
#include <memory>

#include "enemies/CustomEnemy.h"
#include "framework/BasicGames.h"
#include "game/Mover.h"

class TFallMover;
class TSpriteChips;

// TKarasuTubo::PotState
enum : uint8_t {
  tsIdle = 0,
  tsCarryStart = 1,
  tsCarried = 2,
  tsDropStart = 3,
  tsFalling = 4,
  tsBreaking = 5,
  tsShatter = 6,
  tsDone = 7,
};

class TKarasuTubo : public TMover {
 public:
  static constexpr int kPieceCount = 31;
  static constexpr int kPiecesUsed = 22;

  TKarasuTubo();
  // Leaves the board, kills its pieces.
  ~TKarasuTubo() override;

  uint8_t PotState = tsIdle;
  double AnchorX = 0, AnchorY = 0;  // the point the pot hangs from
  TVec2 PotOffset;                  // the sprite relative to the anchor
  TVec2 PotVelocity;
  double PotGravity = 0.5;
  int32_t FloorY = 0;               // the sprite y where the fall ends
  TDangoHandle<TFallMover> Pieces[kPieceCount];
  std::shared_ptr<TSpriteChips> RippleChips;  // "hamon2.spr"

  void Tick() override;
  void Added() override;
  bool HandleMessage(int /*Code*/) override { return false; }
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The cell's top-left pixel plus (6, 6).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  void SetDrawOrder(int32_t Z) override;

  void SetSpritePos(double PX, double PY);
  void Drop(double PX, double PY, int32_t Floor);
  void LoadPotChips();
  void ShatterPot();
  TFallMover* Piece(int I) const;
};
