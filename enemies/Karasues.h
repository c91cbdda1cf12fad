#pragma once
// The crow: it flies over the stage in straight legs from cell to cell, 13
// pixels above its ground point, and dives at the player it passes over; the
// bottom of the dive kills the player. The big ball only knocks it away
// during a dive: the crow is never defeated and does not count as an enemy.
// It comes in from outside the play area, leaves through an edge and comes
// back after a while; the map chip's first parameter chooses when.
#include <array>
#include <cstdint>

#include "enemies/CustomEnemy.h"

class TKarasuTubo;

// One leg of a scripted path.
struct KarasuPos {
  uint8_t Used = 0;
  TPoint Target;      // pixels
  uint8_t Dir = 0;
  double Speed = 0.0;
};

class TKarasu : public TCustomEnemy {
 public:
  // Crow modes, from the map chip's first parameter.
  enum : uint8_t {
    kmTimeWatch = 0,  // "TimeWatch": comes once the stage time is up or one enemy is left
    kmOnStage = 1,    // "OnStage": on the first frame of the stage
    kmSpecial = 2,    // "Special": called and dismissed by the roster
    kmDemo = 3,       // "Demo": summoned by the witch's cut-scene
    kmTuboDemo = 4,   // "TuboDemo": carries the pot across the stage
  };

  // Crow states.
  enum : uint8_t {
    ksHidden = 0,
    ksAppear = 1,
    ksChooseLeg = 2,
    ksStartLeg = 3,
    ksFly = 4,
    ksLegEnd = 5,
    ksDiveStart = 6,
    ksDiveWindup = 7,
    ksDiveDown = 8,
    ksDiveBottom = 9,
    ksDiveUp = 10,
    ksDiveEnd = 11,
    ksKnocked = 12,
    ksKnockRise = 13,
    ksFlyAway = 14,
    ksFlyOut = 15,
    ksVanish = 16,
    ksGone = 17,
    ksLeave = 18,
    ksSummon = 19,
    ksSummonFade = 20,
    ksSummonDive = 21,
    ksDemoExit = 22,
    ksDemoPath = 23,
    ksDemoDone = 25,
    // The pot run of a "TuboDemo" crow.
    ksPotWait = 26,
    ksPotArrive = 27,
    ksPotDrop = 28,
    ksPotPause = 29,
    ksPotLeave = 30,
    ksPotExit = 31,
    ksPotExitWait = 32,
    ksWakeGolem = 33,
    ksPotDone = 34,
  };

  // Cells the crow never dives over, inclusive; empty when Right < Left.
  struct TCellRect {
    int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;
    bool Contains(const TPoint& C) const { return C.X >= Left && C.X <= Right && C.Y >= Top && C.Y <= Bottom; }
  };

  TKarasu();
  ~TKarasu() override;

  uint8_t CrowState = ksHidden;  // read by the witch's cut-scene
  uint8_t ReturnState = 0;       // taken when the scripted path runs out
  uint8_t CrowMode = kmTimeWatch;
  int32_t AppearCountdown = 0;
  int32_t AppearInterval = 450;  // hidden time after each exit
  uint8_t Triggered = 0;         // the appearance countdown runs
  uint8_t Hurry = 0;             // one enemy left: returns every 150 frames
  uint8_t Leaving = 0;           // leave for good at the next chance
  uint8_t LongLeg = 0;           // the leg runs to the far edge of the play area
  double LegSpeed = 0.0;
  double FlySpeed = 1.5;
  double ExitSpeed = 3.0;
  uint8_t TurnPending = 0;
  uint8_t TurnDir = 0;
  TPoint TurnCell;
  int32_t FlyHeight = 13;
  TPoint DiveStart;              // ground pixel of the dive
  TPoint DiveCell;
  int32_t DiveStep = 0;
  int32_t DiveSteps = 0;
  double DiveSpeed = 0.5;
  int32_t DiveHeight = 0;        // height of the diving crow above DiveStart
  uint8_t DiveDone = 0;          // a dive was made in the current leg
  int32_t DiveCooldown = 0;      // flying frames before the next dive may start
  int32_t CryTimer = 0;
  int32_t FadeTimer = 0, FadeAlpha = 0, FadeTint = 0;
  int32_t WaypointIndex = 0;
  std::array<KarasuPos, 10> Waypoints{};
  TCellRect NoDiveRect;
  // The boss trigger armed the pot run of a "TuboDemo" crow; the pot run
  // itself is not part of this crow.
  uint8_t PotRunArmed = 0;
  TDangoHandle<TKarasuTubo> Pot;  // the pot of a "TuboDemo" crow, a scene object
  uint8_t PotCreated = 0;
  uint8_t CarryingPot = 0;        // set when the run starts, for the rest of the stage
  uint8_t PotRunPending = 0;      // the run waits until the crow has left the picture
  int32_t PotDelay = 0;
  TPoint SummonPoint;

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  bool QueryPair(int /*A*/, int /*B*/) override { return false; }
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  void CellToAnchor(const TPoint& Cell, TPoint& P) override;
  void StageStart() override;
  void StageEnd() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;
  void GetHitPosition(TPoint& P) const override;
  bool IsNonBlocking() override { return true; }
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA, const std::string& ParamB) override;

  void PlaceCrow(int32_t Col, int32_t Row);
  // The summoned appearance at a pixel (the witch's cut-scene).
  void SummonAt(int32_t PX, int32_t PY);
  TSprite* GetBodySprite() const { return Sprite.get(); }
  void DrawAt(const TPoint& P);

  void BeginLeg(const TPoint& Target, uint8_t Dir, double Speed);
  void BeginPixelLeg(int32_t PX, int32_t PY, uint8_t Dir, double Speed);
  void FlightStep();
  void ChooseEntry();
  void ChooseNextLeg();
  // max(Random(N + 1), min(3, N)): a leg of at least three cells where there is room.
  static int RandomSpan(int N);
  void FindTurn();
  void CutLegAtNextCell(double Speed);
  bool CheckDiveAttack();
  bool MayDiveAt(const TPoint& C) const { return !NoDiveRect.Contains(C); }
  void ClearWaypoints();
  void AppendWaypoint(const TPoint& Target, uint8_t Dir, double Speed);
  void BuildDemoPath();
  void CryStep();
  void KnockAway();
  void ChooseExit();
  void ChooseLeaveExit();
  void SetFlightFrames(uint8_t Dir);

  // The pot run (in the pot's unit).
  void CreatePot();
  void FreePot();
  void ArmPotRun();
  // A waiting run starts its wait now; false when none waits.
  bool EnterPotWait();
  void StartPotRun();
  void DropPot();
  void PotExitPath();
  void CarryPot();
  void PotStep();
  // The share of the descent or rise done, 1 for a dive without steps.
  double DiveFraction() const;

 private:
  void SetChip(const char* Name, uint8_t Loop);
  bool UsesPath() const { return CrowMode == kmDemo || (CrowMode == kmTuboDemo && CarryingPot == 1); }
  bool LeaveNow();
  void Step();
  void HiddenStep();
  void ChooseLegStep();
  void StartLegStep();
  void LegEndStep();
  void DiveEndStep();
  void SummonStep();
  void SummonFadeStep();
  void SummonDiveStep();
  void StartDive(const TPoint& Cell);
  // One step along the leg; past its end the crow takes EndState.
  void AdvanceLeg(uint8_t EndState);
  void FlyOutStep();
  void Animate();
};
