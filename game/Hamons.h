#pragma once
// The effect pool: 21 one-shot effect sprites (ripples, flashes, splashes,
// dust) that the scene's effect requests start at a place; a request that no
// idle member can take is dropped. And thrown debris: one sprite on a
// ballistic path that ends after a number of frames or on a floor line.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/BasicGames.h"
#include "game/Mover.h"

class TGeltoBoard;
class THamons;
class TSpriteChips;

// One pooled effect.
class THamon : public TMover {
 public:
  enum : uint8_t { hsIdle = 0, hsSetUp = 1, hsPlaying = 2, hsFinishing = 3 };
  static constexpr int kLooks = 11;

  THamon();
  // Detaches both sprites and leaves the board.
  ~THamon() override;

  uint8_t State = hsIdle;
  THamons* Pool = nullptr;                    // not owned
  std::shared_ptr<TSpriteChips> SecondChips;  // "hamon2.spr"; Chips holds "hamon.spr"
  int32_t EffectType = 0;                     // the look, 0 to 10

  // False while the member is busy; else it starts Look at (PX, PY) in its next tick.
  bool Start(int32_t Look, int32_t PX, int32_t PY);

  void Tick() override;
  void Added() override;
  bool HandleMessage(int /*Code*/) override { return false; }
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  void CellToAnchor(const TPoint& Cell, TPoint& P) override;
  void StageStart() override;
  void StageEnd() override;
  void SetDrawOrder(int32_t Z) override;
  void GetHitPosition(TPoint& P) const override;

  // The look an effect kind starts, or -1 for a kind the pool refuses.
  static int32_t LookOfKind(int Kind);
};

class THamons : public TAdminDango {
 public:
  static constexpr int kMembers = 21;

  THamons() = default;
  // Leaves the board.
  ~THamons() override;

  TGeltoBoard* Board = nullptr;  // not owned; set by the game scene

  bool HandleEffectRequest(int Code, const TPoint& Cell, double X, double Y) override;
  // The member joins the pool, the scene and the board.
  int AddMember(std::unique_ptr<TDango> D) override;
  // At a stage load: 21 fresh members.
  void StartStageEffects();
  // At the end of play: every member killed and freed.
  void ClearEffects();
  // The clear banner freezes the members and the pool.
  void PauseEffects();
  // The scene's destructor: every member freed now.
  void RemoveEffects();
  // The member at Index as an effect; null for a freed one.
  THamon* Member(int Index) const;
};

// Thrown debris.
class TFallMover : public TMover {
 public:
  enum : uint8_t { fsIdle = 0, fsLaunched = 2, fsFlying = 3, fsEnding = 4 };

  TFallMover();
  ~TFallMover() override = default;

  uint8_t State = fsIdle;
  double OffsetX = 0, OffsetY = 0;      // the sprite relative to X, Y
  double VelocityX = 0, VelocityY = 0;  // added to the offset each frame
  double Gravity = 1.0;                 // added to VelocityY each frame
  int32_t FloorY = 0;
  int32_t Frames = 0;                   // -1: fly until the floor line
  int32_t Count = 0;

  // The sprite shows chip Name of Chips; a sprite on no screen joins the scene's.
  void SetFrame(std::shared_ptr<TSpriteChips> NewChips, const std::string& Name);
  void SetX(double Value) { X = Value; }
  void SetY(double Value) { Y = Value; }
  // Throws the sprite from the absolute pixel (StartX, StartY); place the
  // mover with SetX and SetY first.
  void Launch(int32_t StartX, int32_t StartY, int32_t NewFloorY, int32_t NewFrames, double NewSpeedX,
              double NewSpeedY, double NewGravity);

  void Tick() override;
  void Added() override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
};
