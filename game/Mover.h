#pragma once
// The base of every actor of the game: the player, the balls, the fairy, the
// pooled effects and debris, the special sequences and every enemy. A mover
// is a scene object with a main and a shadow sprite, a position in playfield
// pixels, cells on the board, directions, visibility, a hit group and radius
// and a depth bias, driven by the game scene through the actor operations.
#include <cstdint>
#include <memory>

#include "framework/BasicGames.h"

class TEnemyCounter;
class TGeltoBoard;
class TSprite;
class TSpriteChips;

class TMover : public TDango {
 public:
  TMover();
  // Leaves the board it is registered on, then frees both sprites.
  ~TMover() override;

  int32_t HitGroup = 0;                 // the key its hit test answers to
  std::unique_ptr<TSprite> Sprite;      // the main sprite, made by Added
  std::shared_ptr<TSpriteChips> Chips;  // the class's chip set, shared through the scene
  std::unique_ptr<TSprite> ShadowSprite;
  double X = 0, Y = 0;                  // playfield pixels
  double ShadowX = 0, ShadowY = 0;
  double BaseX = 0, BaseY = 0;          // where the current move started
  double SpeedX = 0, SpeedY = 0;        // pixels a frame
  uint8_t TypeCode = 0;                 // 2 player, 3 big ball, 4 small ball, 5 fairy, 6 effect, 7.. enemies
  uint8_t Busy = 0;
  TPoint Cell;
  uint8_t Heading = 0;                  // board direction last faced
  TPoint TargetCell;
  uint8_t Direction = 0;                // board direction of the current move
  TGeltoBoard* Board = nullptr;         // set while registered
  uint8_t Visible = 0;                  // only a visible mover answers hit tests
  uint8_t MovedThisFrame = 0;
  int32_t JumpDistance = 0;
  int32_t HitRadius = 0;
  int32_t DepthBias = 0;                // tie-break of the depth sort

  void Tick() override {}
  // Makes both sprites on the scene's provider; Visible := 0. Placing them on
  // a screen is the class's own work.
  void Added() override;

  // The actor operations.
  virtual void UpdateSprites() {}
  virtual void SetVisible(uint8_t Value) { Visible = Value; }
  // The pixel where the mover stands in a cell.
  virtual void CellToAnchor(const TPoint& /*Cell*/, TPoint& P) { P = {0, 0}; }
  virtual void ResetRun() {}
  virtual void StageStart() {}
  virtual void StageEnd() { Kill(); }
  virtual void Pause() { Deactivate(); }
  virtual void LoadStageSounds() {}
  // The mover's ID when it answers Key for Other, else -1.
  virtual int HitTest(TMover* /*Other*/, int& /*Key*/) { return -1; }
  virtual void SetDrawOrder(int32_t Z);
  virtual void AdjustDrawOrder() {}
  // (Round(X), Round(Y)), halves to even.
  virtual void GetHitPosition(TPoint& P) const;

  // The game scene's stage tally, or null outside a game scene.
  TEnemyCounter* EnemyCounter() const;
};
