#pragma once
// The player, ぽてり: one per game scene, placed on every stage. It hops from
// cell anchor to cell anchor over ground and floating leaves, long-jumps over
// water, pushes the big ball, collects the small balls and dies on enemy
// contact; a state machine of 24 states drives it once per frame.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/BasicGames.h"
#include "game/GeltoPosList.h"
#include "game/Mover.h"
#include "game/StageActors.h"

class TBgMap;
class TGeltoIndicator;
class TGeltoOsara;
class TSprite;
class TSpriteChips;

// The player's states.
enum : uint8_t {
  gsStand = 0,
  gsMoveStart = 1, gsTakeOff = 2, gsCrouch1 = 3, gsCrouch2 = 4, gsRise = 5, gsFlight = 6,
  gsRiseShort = 7, gsDescent = 8, gsTouchDown = 9, gsSettle = 10, gsArrive = 11,
  gsPush = 12, gsPushWindow = 13, gsPushAfter = 14, gsBackView = 15, gsBackViewRun = 16,
  gsHit = 17, gsHitFlash = 18, gsDeathJump = 19, gsVanish = 20, gsRespawnWait = 21,
  gsRespawn = 22, gsGameOver = 23,
};

// The facing the player takes at a stage's start and at each respawn.
uint8_t StartDirectionOf(int32_t Stage);
// The offset (dx, dy) of one move state for a move of D cells in Dir; (0, 0)
// for the states that do not move the body.
TPoint MoveOffsetOf(uint8_t State, uint8_t Dir, int32_t D);
// The crown's offset in a state (the ending's crown follows the hops).
TPoint CrownOffsetOf(uint8_t State, uint8_t Dir, int32_t D);
// The ball direction and back-attack flag a push input gives, for a player
// facing Facing; false for no direction (the choice stays as it was).
bool PushChoiceOf(int InputDir, uint8_t Facing, uint8_t& MoveDir, uint8_t& Backward);

class TGelto : public TMover, public TStagePlayer {
 public:
  TGelto();
  ~TGelto() override;

  uint8_t LastInput = 0;       // the input direction acted on last
  uint8_t State = gsStand;
  int32_t StepTimer = 0;       // frames left in the current move state
  int32_t RepeatCounter = 0;   // frames until a held direction is tried again
  int32_t RepeatDelay = 3;
  uint8_t Winking = 0;         // a wink or landing bob runs
  int32_t WinkFrame = 0;
  uint8_t MoveDir = 0;         // board direction of the move, or the push's choice (1 .. 8)
  int32_t PushTimer = 0;
  uint8_t ReturnState = 0;     // the state a push returns to
  int32_t TouchedBall = 0;     // scene ID of the big ball last touched
  int32_t RespawnTimer = 0;
  TPoint RespawnCell;          // the start marker's cell
  int32_t Lives = 1;           // the current one included
  int32_t PlayerCount = 0;     // lives at a new run
  int32_t TimeLimit = 300;     // frames
  int32_t StageFrames = 0;     // state steps since the stage start
  uint8_t TimeUpSent = 0;
  int32_t Score = 0;
  uint8_t Backward = 0;        // the push points against the facing
  double Height = 0;           // the death jump's drawing offset
  double VSpeed = 0;
  double Gravity = 0.5;
  int32_t FlashCount = 0;
  uint8_t Invincible = 0;      // 0 none, 1 and 2 the blink phases
  int32_t BlinkTimer = 0;
  int32_t DimFrames = 0;
  int32_t LitFrames = 0;
  int32_t BlinkCycles = 0;
  int32_t Phase1Cycles = 4;
  int32_t Phase2Cycles = 4;
  int32_t BlinkLit = 1;
  uint8_t AllDefeated = 0;
  uint8_t PushDirSent = 0;     // the ball has taken the push direction
  uint8_t InputLocked = 0;
  uint8_t WinkAllowed = 0;
  std::shared_ptr<TSpriteChips> LeftChips;  // "gelto_lb.spr"; Chips holds "gelto_rt.spr"
  std::unique_ptr<TSprite> BackSprite;      // the back view of a push against the facing
  std::shared_ptr<TSpriteChips> BackChips;  // "gelto_back.spr"
  uint8_t CrownShown = 0;
  // The ending walk and its crown.
  std::unique_ptr<TSprite> CrownSprite, CrownShadow;  // on the playfield screen
  std::shared_ptr<TSpriteChips> EndingChips;          // "ending.spr"
  uint8_t CrownDropMode = 0;   // 0 on the head, 1 dropping
  double CrownX = 0, CrownY = 0;  // the dropping crown's ground position
  double CrownZ = 0;           // its height over the ground (negative = above)
  double CrownVX = 0, CrownVZ = 0;
  int32_t CrownDropDelay = 0;  // frames the crown still rides after the drop command
  uint8_t CrownState = 0;      // 0 none, 1 waiting, 2 falling, 3 splash, 4 sinking, 5 gone
  uint8_t EndingMode = 0;
  uint8_t ScriptMore = 0;      // commands remain to be taken
  std::unique_ptr<TGeltoPosList> Script;
  uint8_t ScriptRunning = 0;   // until the last command is done
  uint8_t StepDone = 0;        // the current command is done
  int32_t ScriptWait = 0;
  GeltoScriptItem CurrentItem;
  uint8_t PanDone = 0;         // the ending has confirmed the end of the pan
  uint8_t DeathRequested = 0;

  void Tick() override;
  void Added() override;
  bool HandleCommand(const std::string& Name, const std::string& Value) override;
  bool HandleMessage(int Code) override;
  void SetVisible(uint8_t Value) override;
  void ResetRun() override;
  void StageStart() override;
  void StageEnd() override;
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;
  void AdjustDrawOrder() override;
  // Facing left or right the hit point stays on the hop's ground line.
  void GetHitPosition(TPoint& P) const override;

  // The stage load.
  void PlaceAtStartMarker(TBgMap* Layer, const std::string& Marker) override;
  void SetTimeLimit(int32_t Frames) override { TimeLimit = Frames; }
  int32_t GetLives() const override { return Lives; }
  void SetLives(int32_t Value) override { Lives = Value; }
  // For the flow scenes: the tally and the game over, the game clear's tableau.
  int32_t GetScore() const override { return Score; }
  void SetScore(int32_t Value) override { Score = Value; }
  void SetInputLocked(uint8_t Value) override { InputLocked = Value; }

  // For other actors.
  void FaceDirection(uint8_t Dir);
  void Face(uint8_t Dir) { FaceDirection(Dir); }
  void StepBy(int DX, int DY, uint8_t Dir);
  void SetPositionAndFacing(double AX, double AY, uint8_t Dir) override;
  double GetX() const { return X; }
  double GetY() const { return Y; }
  // The player's ID when P lies in the enemy's contact box around the
  // player's hit position, else -1. Spare is not used.
  int HitBoxTest(const TPoint& P, int Tolerance, int BelowMargin, int AboveMargin, int Spare);
  // The lives display, while the scene holds it.
  TGeltoIndicator* GetIndicator() const;

  // The frame's parts.
  void StateStep();
  void HandleInput();
  void TryMoveFromInput();
  void TryMove(uint8_t Dir);
  bool CanLandAt(const TPoint& Landing);
  void BeginMove(const TPoint& Target, uint8_t Dir);
  void PushInput();
  void ContactTests();
  void FaceStartDirection();
  void ServeDeathRequest();
  void BlinkSetup(int Phase);
  void BlinkStep();
  void Respawn();
  void PlaceDeathSprites();

  // The ending walk and its crown; nothing happens here outside the ending.
  // The ending's stage start: the crown, the walk, the input locked.
  void EnterEndingMode();
  void BuildWalkScript();
  virtual void StartScript();
  virtual void RunScript();
  virtual void CheckScriptStep();
  virtual void WinkDone();
  // DX, DY: where the body is drawn against its position in this state.
  virtual void UpdateCrown(int DX, int DY);
  virtual void LeaveEndingMode();
  void CrownOnHead(int DX, int DY);
  void CrownStep(int DX, int DY);
  void PlaceCrown();

 private:
  TGeltoOsara* Scene() const;
  void PlaySound(const char* Name);
  bool Broadcast(int Code);
  void CellPixel(const TPoint& C, TPoint& P) const;
  void AnchorOf(const TPoint& C, double& AX, double& AY) const;
  void SetBodyChip(const std::string& Name);
  void SetShadowChip(const std::string& Name);
  void SetBodyFrame(int Frame);
  void PlaceSprites();
  // The body moves by its state's offset.
  void Shift();
  void MoveFollow();
  void CountDown(uint8_t Next);
  void LeafRises(const TPoint& C);
  void LeafPressed(const TPoint& C);
  void WinkStep();
  void StandStep();
  void MoveStateStep();
  void PushStateStep();
  void HitStep();
  void HitFlashStep();
  void DeathJumpStep();
  void VanishStep();
  void RespawnWaitStep();
  void GameOverStep();

  std::unique_ptr<TGeltoIndicator> FIndicator;  // until the scene takes it
  int32_t FIndicatorID = -1;
};
