#pragma once
// The mole-thrower wave: an invisible controller placed from the map chip
// "mogubrimble1" keeps eleven walkers and eleven moles of its own. Once the
// wave is triggered it runs a small wave script, one or more commands a
// frame: it waits, branches on its counters, on an empty field and at
// random, and sends pooled walkers along the paths written into its spawn
// commands. A walker comes in from the edge, walks its path step by step,
// now and then hops in place and makes a mole run out of the ground beside
// it where it lands. The walkers count as enemies when placed; their defeats
// go to the tally and to the controller, which tells the roster that no enemy
// is left when its kill target is reached or its script runs off its end.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "enemies/Brimbles.h"
#include "enemies/CustomEnemy.h"
#include "enemies/SquadOwner.h"

class TMogura;
class TMoguraBrimbleOwner;

// The walker's type code (the controller carries otMoguraBrimble, 25).
enum : uint8_t { otMoguraBrimbleMember = 24 };

// One step of a walker's path.
struct MoguraBrimblePos {
  TPoint Cell;              // step 0: where the walker comes out; later: the cell walked to
  uint8_t Dir = 0;          // the walker's facing during the step
  double Speed = 0.0;       // pixels a frame
  int32_t Wait = 0;         // frames to stand before the move
  uint8_t Act = 0;          // waNone .. waHopNoThrow
  uint8_t Side = 0;         // throw side: dirLeft or dirRight
  TPoint Offset;            // cells added to the mole's cell
  float MoleSpeed = 0.0f;
  int32_t MoleDistance = 0; // 0: the mole chooses
  int32_t Interval = 0;
  int32_t Chance = 0;       // percent
  std::string Label;
  int32_t LabelIndex = 0;
  uint8_t Valid = 0;        // the first empty step ends the path
};

// One wave-script command.
struct MoguraBrimbleCommandRec {
  uint8_t Opcode = 0;
  std::array<MoguraBrimblePos, 10> Steps{};
  int32_t RestartStep = 0;  // looping paths go on here after their last step
  int32_t Param = 0;
  std::string TargetLabel;
  int32_t TargetIndex = 0;  // -1: no target (set when the labels are resolved)
  std::string Label;
  uint8_t Valid = 0;        // the first command with 0 ends the script
};

// What a walker does while it walks a step.
enum : uint8_t {
  waNone = 0,
  waHopNow = 1,
  waHopInterval = 2,
  waHopChance = 3,
  waClear = 4,
  waHopNoThrow = 5,
};

// The walker's states.
enum : uint8_t {
  mwNextStep = 1,
  mwWait = 2,
  mwBeginStep = 3,
  mwWalk = 4,
  mwArrive = 5,
  mwHopStart = 9,
  mwHop = 10,
  mwLand = 11,
  mwHit = 12,
  mwFall = 13,
  mwPooled = 14,
  mwFinished = 15,
};

// The script's opcodes.
enum : uint8_t {
  mcWait = 0,
  mcJumpIfIdleAlt = 1,
  mcJumpIfIdle = 2,
  mcIfHitsBelow = 3,
  mcSetKillTarget = 4,
  mcIfSpawnedBelow = 5,
  mcIfSpawned2Below = 6,
  mcJumpIfNoneActive = 7,
  mcRandomJump = 8,
  mcGoto = 9,
  mcLabel = 10,
  mcSpawnLooping = 11,
  mcSpawn = 12,
  mcSetMaxActive = 13,
  mcResetSpawned = 15,
  mcResetSpawned2 = 16,
  mcResetHits = 17,
  mcResetKills = 18,
  mcHalt = 19,
};

// The controller's states.
enum : uint8_t {
  moRunning = 0,
  moWaiting = 16,
  moTriggered = 17,
  moCountdown = 18,
};

// A walker of the wave: it never chooses its own way but follows the path of
// the spawn command the controller hands it.
class TMoguraBrimble : public TWalkerPattern {
 public:
  static const TWalkerLook kLook;
  TMoguraBrimble();

  uint8_t Defeated = 0;
  TMoguraBrimbleOwner* Controller = nullptr;  // not owned
  uint8_t State = mwPooled;
  int32_t MemberIndex = 0;
  int32_t HopFrame = 0;
  int32_t HopFrameCount = 0;
  double SavedX = 0.0, SavedY = 0.0;
  TPoint ResumeCell;
  uint8_t HopPending = 0;
  uint8_t ThrowSide = 0;
  int32_t StepWaitCounter = 0;
  int32_t CommandIndex = 0;
  int32_t StepIndex = 0;
  uint8_t Finished = 0;
  uint8_t FirstStep = 0;
  uint8_t PathEnd = 0;
  uint8_t PathOpcode = 0;
  int32_t RestartStep = 0;
  uint8_t Act = waNone;
  TPoint MoleOffset;
  float MoleSpeed = 1.0f;
  int32_t MoleDistance = 0;
  int32_t ThrowInterval = 0;
  int32_t ThrowChance = -1;
  int32_t StepLabelIndex = 0;
  uint8_t NoThrow = 0;
  int32_t StepWait = 0;
  int32_t HopTimer = 0;

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  void StageEnd() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                         const std::string& ParamB) override;

  // The walk chip of a straight direction; other codes keep the chip.
  void SetWalkFrame(uint8_t Dir) override;
  void SetHopFrame(uint8_t Dir);
  void StartMove(const TPoint& Target, uint8_t D, double S) override;
  void StartDefeat() override;
  void DefeatFall() override;

  // Sets off along the path of the controller's command N.
  void StartWalker(int32_t N);
  void AdvancePath();
  void StartPath();
  void NextStep();
  void LoadStep();
  void BeginStep();
  void WaitStep();
  void WalkStep();
  void ArriveStep();
  void CheckPathEnd();
  void ClearAct();
  void StepBehaviour();
  // No standing block right beside the walker on its throw side.
  bool CanHopHere();
  void DecideHop();
  void StartHop(double Speed);
  void StartHopMove(const TPoint& H, uint8_t Dir, double Speed);
  // Where the hop lands: the own cell, or the next one when its anchor is
  // already behind, never beyond the step's target.
  TPoint HopCell();
  int32_t ArcFrameCount(double V) const;
  void HopStart();
  void HopStep();
  void Land();
  void ReturnToPool();

 private:
  // The command the walker follows, or null when there is none.
  const MoguraBrimbleCommandRec* Command() const;
  const MoguraBrimblePos* Step(int32_t I) const;
  void RunAct(uint8_t A);
};

class TMoguraBrimbleOwner : public TSquadOwner {
 public:
  static constexpr int kPool = 11;
  static constexpr int kCommands = 121;
  static constexpr int kSteps = 10;

  TMoguraBrimbleOwner();

  uint8_t State = moWaiting;
  std::array<TMogura*, kPool> Moles{};          // not owned
  std::array<TMoguraBrimble*, kPool> Walkers{};  // not owned
  int32_t Countdown = 0;
  int32_t ScriptKind = 0;  // 0 script A, 1 script B
  std::array<MoguraBrimbleCommandRec, kCommands> Commands{};
  int32_t PC = 0;
  int32_t CommandCount = 0;
  int32_t WaitCounter = 0;
  int32_t SpawnCount = 0;
  int32_t SpawnCount2 = 0;
  int32_t Hits = 0;
  int32_t Kills = 0;
  int32_t KillTarget = -1;
  int32_t MaxActive = 11;
  uint8_t Yield = 0;
  uint8_t Halted = 0;
  uint8_t MusicStopped = 0;

  void Tick() override;
  // Unplaced, hidden, script A.
  void Added() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                         const std::string& ParamB) override;

  // For the walkers.
  bool ThrowMole(const TPoint& C, uint8_t Side, double Speed, int32_t Distance, const TPoint& Offset);
  void RegisterWalkerKill();

  // The interpreter.
  void StartScript();
  void RunScript();
  void Execute(MoguraBrimbleCommandRec& C);
  void Jump(int32_t I);
  void SpawnWalker();
  // Pooled walkers that are visible (a falling one still counts).
  int32_t CountActiveWalkers() const;
  bool Idle() const { return CountActiveWalkers() == 0; }
  void FinishScript();

  // Building a script. Each append returns false (and appends nothing) once
  // all 121 commands are taken.
  void ClearCommands();
  bool AddCommand(uint8_t Opcode, int32_t Param, const std::string& Target);
  bool AddLabelCommand(uint8_t Opcode, const std::string& Target) { return AddCommand(Opcode, 0, Target); }
  bool AddWait(int32_t Frames, const std::string& Target = "") { return AddCommand(mcWait, Frames, Target); }
  bool AddJumpIfIdle(const std::string& Target) { return AddCommand(mcJumpIfIdle, 0, Target); }
  bool AddIfHitsBelow(int32_t N, const std::string& Target) { return AddCommand(mcIfHitsBelow, N, Target); }
  bool AddKillTarget(int32_t N) { return AddCommand(mcSetKillTarget, N, ""); }
  bool AddIfSpawnedBelow(int32_t N, const std::string& Target) { return AddCommand(mcIfSpawnedBelow, N, Target); }
  bool AddRandomJump(int32_t Percent, const std::string& Target) { return AddCommand(mcRandomJump, Percent, Target); }
  bool AddGoto(const std::string& Target) { return AddCommand(mcGoto, 0, Target); }
  bool AddLabel(const std::string& Name);
  // Up to ten steps; the rest of the ten stay empty.
  bool AddLoopPath(const std::vector<MoguraBrimblePos>& Steps, int32_t Restart);
  bool AddPath(const std::vector<MoguraBrimblePos>& Steps) { return AddSpawn(mcSpawn, Steps, 0); }
  bool AddMaxActive(int32_t N) { return AddCommand(mcSetMaxActive, N, ""); }
  bool AddResetSpawned() { return AddCommand(mcResetSpawned, 0, ""); }
  bool AddResetHits() { return AddCommand(mcResetHits, 0, ""); }
  bool AddResetKills() { return AddCommand(mcResetKills, 0, ""); }
  static MoguraBrimblePos MakePos(const TPoint& Cell, uint8_t Dir, double Speed, int32_t Wait, uint8_t Act,
                                  uint8_t Side, double MoleSpeed, int32_t MoleDistance, const TPoint& Offset,
                                  int32_t Interval, int32_t Chance, const std::string& Label);
  static MoguraBrimblePos EmptyPos() { return {}; }
  void ResolveLabels();

  // The wave scripts in their text form, one command a line. A line that is
  // not a command ends the script there; false then.
  bool AppendScriptText(std::string_view Text);
  // The two built-in scripts, built as at the stage start.
  void BuildScript();
  static std::string_view ScriptText(int32_t Kind);

 private:
  bool AddSpawn(uint8_t Opcode, const std::vector<MoguraBrimblePos>& Steps, int32_t Restart);
  bool AppendScriptLine(std::string_view Line);
  void Send(int Code);
  void StopSoundsForGood();
};
