#pragma once
// The big ball, the player's weapon: one per stage, placed hidden on the
// stage's "TP" cell. It comes out in a burst of sparks once every small ball
// is collected, hovers while it keeps choosing the cell it will hop to next
// (from the "BP" and "PP" markers, shown by the stage fairy), is pushed by
// the player, flies bending toward the chosen direction, hits enemies, hops
// to its next cell after every shot, and can be broken by the witch's fire.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/BasicGames.h"
#include "game/Mover.h"
#include "game/StageActors.h"

class TBgMap;
class TGeltoOsara;
class TSprite;

// What the ball asks of the stage fairy bound to it.
class TBallFairy {
 public:
  virtual ~TBallFairy() = default;
  virtual void SetBound(bool Value) = 0;
  // The cell the fairy marks: the ball's next destination.
  virtual void SetTarget(const TPoint& Cell) = 0;
  virtual void SetAlternateTarget(const TPoint& Cell) = 0;
  virtual void RequestAppear() = 0;
  // The ball's hop has flown Frame of Frames.
  virtual void LeaveBeforeArrival(int32_t Frame, int32_t Frames) = 0;
  virtual void AttachTo(TMover* Ball, const TPoint& Cell, const TPoint& Offset) = 0;
};

// The launch acceleration (AX, AY) of a push in PushDir for a launch along
// LaunchDir, and whether the vertical launch speed is scaled by 0.6.
void LaunchAccelerationOf(uint8_t PushDir, uint8_t LaunchDir, double& AX, double& AY, bool& SlowLaunch);

// One marker cell of a relocation list.
struct TOhaDamaPosItem {
  uint8_t Tag = 0;
  TPoint Cell;
};

// The marker cells of one kind, picked at random or round-robin.
class TOhaDamaPosList {
 public:
  std::vector<TOhaDamaPosItem> Items;
  int32_t Cursor = -1;  // -1 while empty
  bool RoundRobin = false;

  // Every cell of the layer whose chip's first frame has ParamA Name, rows
  // from the top, each row from the left.
  void Build(TBgMap* Layer, const std::string& Name, uint8_t Tag);
  // A random item, or in round-robin mode the item at the cursor. The list
  // must not be empty.
  TPoint Pick();
  // Round-robin from now on, after N random exchanges.
  void Shuffle(int N);
  void Clear();
  int Count() const { return static_cast<int>(Items.size()); }
};

enum : uint8_t {
  osHidden = 0, osAppearStart = 1, osAppearing = 2, osAppeared = 3, osHover = 4,
  osRelocStart = 5, osHopStart = 6, osHop = 7, osHopEnd = 8,
  osPushed = 9, osPushWindow = 10, osLaunch = 11, osLaunchWait = 12, osFlight = 13, osShotEnded = 14,
  osErase = 15, osWhitening = 16, osShatter = 17,
  osScriptedHop = 18, osScriptedWait = 19, osScriptedFade = 20, osGone = 21,
};

inline constexpr int kSparkCount = 21;

class TOhaGeltoDama : public TMover, public TStageBigBall {
 public:
  TOhaGeltoDama();
  ~TOhaGeltoDama() override;

  uint8_t BallKind = 0;  // 0 main, 1 the fairy-less second kind, 2 disabled
  TOhaDamaPosList PPList, BPList;
  int32_t PickCount = 0;
  double Gravity = 0.5;
  TDangoHandle<TDango> BoundFairy;
  uint8_t State = osHidden;
  int32_t BobCounter = 0;
  double Height = -6.0;
  double VSpeed = 0;
  int32_t BobY = 0;
  int32_t HopsToDo = 0, HopsDone = 0;
  int32_t RelocTimer = 0;
  TPoint NextCell;
  int32_t HopStartX = 0, HopStartY = 0;  // also the launch point of a shot
  int32_t HopTargetX = 0, HopTargetY = 0;
  int32_t HopFrame = 0, HopFrames = 0;
  uint8_t PushDir = 0;       // the pushed direction, 1 .. 8
  int32_t PushDelay = 0;
  double VX = 0, VY = 0;     // pixels a sub-step
  double AX = 0, AY = 0;
  uint8_t HitThisStep = 0;
  uint8_t Backward = 0;      // a back attack
  int32_t LaunchDelay = 0;
  int32_t Timer = 0;
  double SparkRadius = 80.0;
  std::unique_ptr<TSprite> Sparks[kSparkCount];
  int32_t SparkFrame[kSparkCount] = {}, SparkStep[kSparkCount] = {}, SparkFrames[kSparkCount] = {};
  TPoint SparkFrom[kSparkCount], SparkTo[kSparkCount];
  uint8_t LastLifeLost = 0;
  uint8_t Erased = 0;
  int32_t ColourIndex = 0;
  int32_t ColourStep = 3;
  uint8_t Placed = 0;
  TPoint StartCell;
  int32_t FadeTimer = 0;
  int32_t RelocPeriod = 60;

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The cell's top-left pixel plus (7, 6).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  void StageStart() override;
  void StageEnd() override;
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;
  void GetHitPosition(TPoint& P) const override;

  void PlaceAtStart(const TPoint& C) override;
  void PlaceAsSecondKind(const TPoint& C);
  void ScriptedHop(const TPoint& C, double Speed);
  // The witch's fire: true when the ball was visible and breakable.
  bool Erase();

  bool IsHovering() const { return Visible == 1 && State == osHover; }
  bool IsFlying() const { return Visible == 1 && State >= osPushed && State <= osShotEnded; }
  double GetSpeedY() const { return VY; }
  TSprite* MainSprite() const { return Sprite.get(); }
  TPoint SpritePos() const;
  // The body shows its appearance's frame 11 (or the ball is visible).
  bool Solid() const;
  // Where the next relocation goes; counts the pick.
  TPoint NextRelocationCell();
  void StartHop(const TPoint& Target, double Speed);
  // The backward shot has not yet come back past its launch point.
  bool InBackswing() const;

 private:
  TGeltoOsara* Scene() const;
  TBallFairy* Fairy() const;
  bool FairyActive() const;
  void PlaySound(const char* Name);
  void SetBodyChip(const char* Name);
  void PlaceShadow(int DY);
  void RestAt(const TPoint& C);
  void RestOn(const TPoint& C);
  void ColourStepOnce();
  void HideSparks();
  void SpawnSpark();
  void StepSparks();
  void AppearStart();
  void AppearingStep();
  void AppearedStep();
  void HoverStep();
  void FinishAppearance();
  void HopStep(bool Scripted);
  void Launch();
  void FlightSubStep();
  void HitCheck();
  void HitEffects(TMover* Enemy);
  void EraseStart();
  void WhiteningStep();
  void ShatterStep();
  void ShotEnds();
};
