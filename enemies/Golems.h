#pragma once
// The golem boss, its shock waves and the crumble effect.
//
// The golem starts the stage as a statue that nothing can hurt. When the
// crow's pot run wakes it, it rumbles, its statue crumbles away and, 90
// frames later, it announces that it is ready (which brings in its witch).
// It stomps diagonally inside a fixed box, bouncing off the sides, and after
// a stomp cycle may fire a fan of 14 shock waves, a nearly closed ring once
// the witch's death has enraged it. The statue flag keeps it invulnerable
// until the fairy trio lifts it; then 25 ball hits defeat it and it
// crumbles away itself.
//
// A shock wave flies straight until it is a fixed distance from where it was
// launched, kills the player it touches, passes through enemies and is
// erased by blocks. The sprite breaker wipes a sprite away from the top down
// by painting a white mask into the mask of the frame it shows, and sheds
// falling debris from the eroding edge. That frame belongs to the shared
// chip set, so the damage shows on every sprite with that frame until the
// set is loaded again.
#include <cstdint>
#include <memory>
#include <string>

#include "enemies/CustomEnemy.h"
#include "enemies/ShadowedShot.h"
#include "framework/BasicGames.h"
#include "game/Mover.h"

class TFallMover;
class TSprite;
class TSpriteChips;

// The shock wave's type code.
constexpr uint8_t otGolemShot = 31;

// TGolem::GolemState. Values 3, 5 to 7, 9 and 15 to 19 are never entered.
enum : uint8_t {
  gmIdle = 0,
  gmHit = 1,
  gmHitShake = 2,
  gmStartStomp = 4,
  gmStomp = 8,
  gmAttack = 10,
  gmAttackWindup = 11,
  gmFire = 12,
  gmFireEnd = 13,
  gmResume = 14,
  gmStatue = 20,
  gmWake = 21,
  gmWaking = 22,
  gmAlarm = 23,
  gmRumble = 24,
  gmStatueCrumble = 25,
  gmStatueGone = 26,
  gmDying = 27,
  gmDyingWait = 28,
  gmCrumbling = 29,
  gmDead = 30,
};

// TGolemShot::WaveState
enum : uint8_t { gwIdle = 0, gwLaunch = 1, gwAppear = 2, gwFlying = 3, gwErase = 4, gwErasing = 5, gwDone = 6 };

// A crumble effect: its own main sprite is the mask, never put on a screen,
// only drawn into the target frame's mask.
class TSpriteBreaker : public TMover {
 public:
  static constexpr int kPieceCount = 31;
  // BreakState
  enum : uint8_t { bsIdle = 0, bsBreaking = 1, bsDone = 2 };

  TSpriteBreaker();
  // Leaves the board, kills its pieces.
  ~TSpriteBreaker() override;

  uint8_t BreakState = bsIdle;
  uint8_t Done = 0;             // read by the golem
  TSprite* Target = nullptr;    // not owned: the sprite being erased
  int32_t MaskTimer = 0;
  int32_t MaskPeriod = 20;
  int32_t MaskStepY = 2;
  int32_t EndY = 0;
  int32_t BurstTimer = 0;
  int32_t BurstPeriod = 3;
  int32_t BurstCount = 6;
  int32_t FloorY = 0;
  TDangoHandle<TFallMover> Pieces[kPieceCount];
  std::shared_ptr<TSpriteChips> PieceChips;  // "boss1.spr"

  void Tick() override;
  void Added() override;
  // Lets the target go and stops at once: the scene may free the target's
  // owner before the breaker itself.
  void Kill() override;
  bool HandleMessage(int /*Code*/) override { return false; }
  void SetDrawOrder(int32_t Z) override;

  // Sets the erase of Target up: the mask frame MaskName of the set
  // MaskFile above the target, the counters, the pieces' frames.
  void StartBreak(const std::string& MaskFile, const std::string& MaskName, TSprite* NewTarget, int32_t NewEndY);
  void ActivateBreak();

  void CreatePieces();
  void AssignPieceFrames();
  void MaskStep();
  void DebrisBurst();
  // A pixel of the target's frame mask with only erased pixels above it.
  bool FindEdgePixel(TPoint& P) const;
  void SpawnDebris(const TPoint& P);
  TFallMover* Piece(int I) const;
};

class TGolemShot : public TShadowedShot {
 public:
  TGolemShot();

  uint8_t WaveState = gwIdle;
  uint8_t WaveKind = 0;   // stored, used by nothing
  double Angle = 0.0;     // radians, 0 right, growing clockwise on the screen
  int32_t Range = 0;      // pixels from the launch point
  double WaveSpeed = 0.0; // pixels a frame

  void Tick() override;
  // The shot's set-up, with "boss1.spr" and the shadow "shadow3" at opacity 30.
  void Added() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  void LoadStageSounds() override {}
  int HitTest(TMover* Other, int& Key) override;

  void LaunchGolemShot(uint8_t Kind, int32_t PX, int32_t PY, double NewAngle, double Speed, int32_t NewRange);
  void SetWaveVelocity();
  bool ReachedRange() const;
  // A block in the way erases the wave.
  void BlockCheck();

 private:
  void RunState();
  void StartErase();
};

class TGolem : public TCustomEnemy {
 public:
  static constexpr int kBobCount = 20;
  static constexpr int kShotCount = 21;
  static constexpr int kFanCount = 14;

  TGolem();
  // Leaves the board, frees its two extra sprites, releases "boss1.spr" and
  // kills its breaker.
  ~TGolem() override;

  uint8_t GolemState = gmStatue;
  int32_t MoveBoxLeft = 0, MoveBoxTop = 0, MoveBoxRight = 0, MoveBoxBottom = 0;
  int32_t BobTable[kBobCount] = {0, -1, -2, -2, -3, -3, -3, -2, -2, -1, 0, 1, 2, 2, 3, 3, 3, 2, 2, 1};
  int32_t BobIndex = 0;
  int32_t BobTick = 0;
  double StepX = 4.0, StepY = 3.0;
  int32_t StepDelay = 15;
  int32_t StepWait = 0;
  int32_t AttackWait = 0;
  int32_t CycleCount = 0;
  int32_t Health = 25;
  uint8_t Enraged = 0, Statue = 0, Hold = 0, NoAttack = 0, Bounced = 0;
  int32_t ShakePhase = 0, ShakeCycles = 0;
  int32_t WakeCountdown = 90;
  std::unique_ptr<TSprite> StatueSprite;
  std::unique_ptr<TSprite> AlertSprite;
  TDangoHandle<TSpriteBreaker> Breaker;
  int32_t CrumbleTimer = 0, RumbleTimer = 0;
  double ShadowFade = 0.0;
  uint8_t Crumbled = 0;
  int32_t ShotSearchIndex = 0;  // the running index of FindFreeShot within one fan

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  bool QueryPair(int /*A*/, int /*B*/) override { return false; }
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The cell's top-left pixel plus (5, 6).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  void StageStart() override;
  void StageEnd() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;
  void GetHitPosition(TPoint& P) const override;
  bool IsNonBlocking() override { return true; }
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA, const std::string& ParamB) override;

  void PlaceGolem(int32_t Col, int32_t Row);
  void ShowStatue();
  void CreateBreaker();
  void SetGolemSpeeds();
  void SetVelocityByDir(uint8_t D);
  void ApplyBob();
  void BobStep();
  void GolemStep();
  void BounceNotify();
  // At least 21 board movers answer that they are free waves.
  bool EnoughShots();
  TGolemShot* FindFreeShot();
  void FireWaveFan();
  void Hit();
  void HitShakeStep();

 private:
  void RunState();
  void SetFrames(const char* Name, uint8_t LoopMode);
  void Shake(int32_t Cycles);
  void Broadcast(int Code);
  void KillBreaker();
  void StartCrumble(TSprite* Target);
  bool BreakerDone() const;
  // States 1 to 3 and 20 to 30: the golem neither kills nor is hit.
  bool Untouchable() const;
};
