#pragma once
// The witch boss and her fireballs. The witch hovers on her row, bobbing
// gently, slides left and right between columns 2 and 14 toward a chosen
// column (the main big ball's while it hovers, the player's, or a random
// one), brakes, aims for a moment and drops a fireball straight down. Each
// ball hit costs her one hit point; she bounces, recovers and goes on until
// her points run out.
//
// One class serves four map uses, chosen by the chip's first parameter:
// "NiseMajyo" the fake witch (8 points, fades in on the boss trigger, leaves
// her body on the ground), "Majyo" the real witch (10 points, shown 60 frames
// after the boss trigger), "NiseMajyoDemo" the real witch of the intro
// cut-scene (she never fights: she turns the fairy to stone, calls the demo
// crow and sends the game on to the next stage), and "GolemMajyo" the real
// witch that fades in after the golem is ready. The real witch's death
// disables the main big ball, enrages the golem, swaps the music and starts
// the fairy trio.
//
// Her fireballs are pooled, three per witch, made at her stage start and
// added to the roster. A fireball shows a muzzle flash, falls, and bursts when
// it leaves the field, touches the player (who dies), meets a flying big ball
// (which flies on), erases a big ball that is not flying, or runs into the
// golem, which swallows it. It is never defeated and never counted.
#include <cstdint>
#include <memory>
#include <string>

#include "enemies/CustomEnemy.h"
#include "enemies/ShadowedShot.h"

class TGelto;
class TKarasu;
class TSprite;
class TSpriteChips;

// The fireball's type code.
constexpr uint8_t otMajyoShot = 29;

// TMajyo::WitchKind
enum : uint8_t { wkFake = 0, wkReal = 1 };
// TMajyo::WitchVariant
enum : uint8_t { wvPlain = 0, wvDemo = 1, wvGolem = 2 };
// TMajyo::TargetKind: what the current slide aims at.
enum : uint8_t { wtNone = 0, wtBall = 1, wtPlayer = 2, wtRandom = 3 };

// TMajyo::State. Values 10 to 19 are not used.
enum : uint8_t {
  mjResume = 0,       // start of a cycle
  mjHitStart = 1,     // a ball hit, passes on at once
  mjHitBounce = 2,
  mjRecover = 3,      // 20 frames after a hit: her touch does not kill
  mjDead = 4,
  mjChoose = 5,
  mjApproach = 6,
  mjBrake = 7,
  mjAim = 8,
  mjFire = 9,
  mjDying = 20,       // the real witch's 60 frames before the music change
  mjEnterStart = 21,
  mjFadeIn = 22,
  mjSettle = 23,
  mjWaiting = 24,     // hidden, waiting for the trigger
  mjTriggered = 25,
  mjAppearDelay = 26, // the plain real witch's 60 frames before she is shown
  // The intro cut-scene.
  mjCutStart = 27,
  mjCutIntro = 28,
  mjCutFlash = 29,
  mjCutStone = 30,
  mjCutSummon = 31,
  mjCutFadeOut = 32,
  mjCutFollow = 33,
};

// TMajyoShot::ShotState
enum : uint8_t { wfIdle = 0, wfMuzzle = 1, wfFlying = 2, wfEraseStart = 3, wfErasing = 4, wfDone = 5 };

class TMajyo : public TCustomEnemy {
 public:
  TMajyo();
  // Leaves the board, frees the cut-scene's pictures.
  ~TMajyo() override;

  static constexpr int kBobCount = 20;

  uint8_t WitchKind = wkFake;
  uint8_t WitchVariant = wvPlain;
  uint8_t State = mjWaiting;
  uint8_t TargetKind = wtNone;
  int32_t LeftX = 0, RightX = 0;  // the anchors' X of columns 2 and 14: the limits of her slides
  int32_t BobTable[kBobCount] = {0, -1, -2, -2, -3, -3, -3, -2, -2, -1, 0, 1, 2, 2, 3, 3, 3, 2, 2, 1};
  int32_t BobIndex = 0, BobTimer = 0;
  double ShotSpeed = 0.0;         // 3.0 fake, 3.4 real
  int32_t StopTolerance = 0;      // pixels before the target at which the slide brakes
  int32_t WitchHitPoints = 0;     // 8 fake, 10 real
  int32_t DeathTimer = 0;
  int32_t FireDelay = 0;
  int32_t RecoverTimer = 0;
  int32_t EnterTimer = 0;
  int32_t MainBallID = -1;        // -1: the board's first big ball
  int32_t FlickerTimer = 0;
  int32_t MusicDelay = 0;
  int32_t FadeAlpha = 0;
  int32_t FadeTint = 0;
  uint8_t CutSceneBuilt = 0;      // 1 while the cut-scene's pictures exist

  // The cut-scene's pictures and players.
  std::unique_ptr<TSprite> FairySprite;     // "last3", then "stone" of "fairly.spr"
  std::unique_ptr<TSprite> FairyShadow;     // "fshadow1"
  std::unique_ptr<TSprite> DeadFakeSprite;  // the fake witch's body
  std::unique_ptr<TSprite> FlashSprite;     // the petrifying flash
  std::shared_ptr<TSpriteChips> CutChips;   // "fairly.spr"
  TDangoHandle<TKarasu> DemoCrow;           // the stage's demo crow, looked up by its id
  int32_t DemoCrowID = -1;
  TDangoHandle<TMover> CutPlayer;
  int32_t FairyYOffset = 0;
  int32_t FairyBobTimer = 0;
  int32_t CutTimer = 0;
  int32_t FlashTimer = 0;
  int32_t ScriptTimer = 0;
  int32_t ScriptPhase = 0;
  int32_t ScriptSteps = 0;

  // The first parameter's use: kind and variant.
  static void KindOfName(const std::string& ParamA, uint8_t& Kind, uint8_t& Variant);

  void Tick() override;
  void Added() override;
  bool HandleCommand(const std::string& Name, const std::string& Value) override;
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The cell's top-left pixel plus (6, 6).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  void StageStart() override;
  void StageEnd() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;
  void GetHitPosition(TPoint& P) const override;
  bool IsNonBlocking() override { return true; }
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA, const std::string& ParamB) override;

  void PlaceOnCell(const TPoint& C);
  void SetMoveFrame();
  void ApplyBob();
  void BobStep();
  // The hover of the flying states: bob, shadow under her, animate, draw.
  void HoverFrame();

  // The attack cycle.
  void ChooseWitchTarget();
  bool BallFarFromPlayer();
  TMover* FindMainBall();
  void TargetBall();
  void TargetPlayer();
  void TargetRandom();
  void FireWitchShot();

  // Hits and death.
  void StartHit();
  void BounceStep();

  // The cut-scene.
  void BuildCutScene();
  void ReleaseCutScene();
  TKarasu* FindDemoCrow();
  void FairyBob();
  void StoneStep();
  void PlayerScript();

 private:
  void RunState();
  void SlideToward(int32_t TargetX, double TopSpeed, int32_t Tolerance, uint8_t Kind);
  void ApproachStep();
  void BrakeStep();
  void AimStep();
  void FireStep();
  void Die();
  void DyingStep();
  void TriggeredStep();
  void EnterStartStep();
  void FadeInStep();
  void SettleStep();
  void CutIntroStep();
  void CutFlashStep();
  void CutSummonStep();
  void CutFadeOutStep();
  void CutFollowStep();
  std::unique_ptr<TSprite> NewCutSprite(const std::shared_ptr<TSpriteChips>& Set, const char* Chip,
                                        int32_t Priority, int32_t Alpha, uint8_t Shown);
  TGelto* ScriptedPlayer() const;
  void Broadcast(int Code);
  bool Fake() const { return WitchKind == wkFake; }
};

class TMajyoShot : public TShadowedShot {
 public:
  TMajyoShot();

  uint8_t ShotState = wfIdle;
  int32_t HitBallID = -1;  // the flying ball that burst it; nothing reads it
  uint8_t EraseKind = 0;   // 0 "mjfire_erase1", 1 "mjfire_erase2"

  void Tick() override;
  // The shot's set-up, with "enemy3.spr" and the shadow "mjfire_shadow".
  void Added() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  int HitTest(TMover* Other, int& Key) override;

  void LaunchMajyoShot(int32_t PX, int32_t PY, double Speed, uint8_t Dir);
  void StartErase();
  void FlightStep();
  void ShotCollisions();

 private:
  // Also puts the sprites back on priorities 5 and 6 at opacities 100 and 60.
  void SetFrames(const char* Name, uint8_t LoopMode);
};
