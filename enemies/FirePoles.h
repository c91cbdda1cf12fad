#pragma once
// The fire pillar and its flames. A pillar faces left or right and fires a
// flame along its row at a fixed rhythm; one ball hit knocks it up and frees
// its cell. It is counted as an enemy. Each pillar makes three flames at its
// stage start and adds them to the roster; any pillar fires the first idle
// flame it finds on the board. A flame kills the player on contact, can be
// jumped over, and is erased when it leaves the picture or touches another
// enemy, a block or the big ball.
#include <cstdint>
#include <string>

#include "enemies/CustomEnemy.h"
#include "enemies/ShadowedShot.h"

enum : uint8_t {
  fpWaiting = 0,
  fpStartFiring = 1,
  fpFiring = 2,
  fpEndFiring = 3,
  fpHit = 4,
  fpFalling = 5,
  fpGone = 6,
};

enum : uint8_t {
  fsIdle = 0,
  fsMuzzle = 1,
  fsFlying = 2,
  fsErase = 3,
  fsErasing = 4,
  fsDone = 5,
};

class TFirePole : public TCustomEnemy {
 public:
  TFirePole();

  uint8_t PoleState = fpWaiting;
  int32_t FireCountdown = 0;
  int32_t FirePeriod = 120;  // frames between the end of one firing and the next
  double ShotSpeed = 4.8;    // pixels a frame

  // "left" and "right"; any other text faces left.
  static uint8_t FacingFromName(const std::string& Name);

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The cell's top-left pixel plus (6, 8).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  // Resets the rhythm and makes the pillar's three flames.
  void StageStart() override;
  // Registers "polefire".
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA, const std::string& ParamB) override;

  void PlaceFirePole(int32_t Col, int32_t Row, uint8_t Facing);
  // Launches the first idle flame on the board; none, no shot.
  void FireShot();
  void Defeat();
  void FallStep();

 private:
  void LoadFrames(const char* Left, const char* Right, uint8_t LoopMode);
};

class TFirePoleShot : public TShadowedShot {
 public:
  TFirePoleShot();

  uint8_t ShotState = fsIdle;

  void Tick() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  void LoadStageSounds() override {}
  int HitTest(TMover* Other, int& Key) override;

  void LaunchShot(int32_t PX, int32_t PY, double Speed, uint8_t Facing);
  void FlightStep();
  // Out of the picture, or touching an enemy, a block or the big ball.
  bool ShotHitsSomething();

 private:
  void LoadFrames(const char* Left, const char* Right, uint8_t LoopMode);
};
