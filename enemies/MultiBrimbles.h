#pragma once
// The walker train: an invisible controller placed from the map and its
// eleven walkers. The controller waits for the boss trigger, counts down,
// starts the boss music and sends the train into the field. The head hunts
// the player and leaves a trail; every follower stands a fixed number of head
// steps behind the one before it. The train reverses when its head is stuck,
// splits where a member is defeated and breaks up when it cannot move at all;
// a member cut off from the chain wanders alone with the red look of the tail.
// The members count as enemies, the controller does not.
#include <array>
#include <cstdint>
#include <string>

#include "enemies/Brimbles.h"
#include "enemies/SquadOwner.h"

class TMultiBrimbleOwner;

// One entry of the head's trail.
struct MultiBrimbleTrailPos {
  int32_t X = 0;
  int32_t Y = 0;
  uint8_t Facing = 0;
};

// A walker-family member: placement, drawing, the straight move, the
// reversal of a detached walker and the defeat fall are the walker's.
class TMultiBrimble : public TWalkerPattern {
 public:
  // Member states.
  enum : uint8_t {
    tmIdle = 0,
    tmPrepare = 1,
    tmChoose = 2,
    tmMove = 3,
    tmArrive = 4,
    tmDefeatStart = 5,
    tmDefeatFall = 6,
    tmGone = 7,
    tmStartReversal = 8,
    tmTurnWait = 9,
    tmResume = 10,
    tmHidden = 11,
    tmAppear = 12,
  };

  static const TWalkerLook kLook;
  TMultiBrimble();

  uint8_t IsFollower = 1;   // takes its place from the trail
  uint8_t Attached = 1;     // still part of the chain
  uint8_t Defeated = 0;
  uint8_t TurnPending = 0;  // takes part in the running reversal
  uint8_t Entered = 0;      // has come into the play area
  uint8_t RedLook = 0;      // the tail's look, also every detached walker's
  TMultiBrimbleOwner* Owner = nullptr;  // the controller; it drives the member
  int32_t Index = 0;        // position in the chain, 0..10
  uint8_t LastDir = 0;      // Heading at the end of the last frame
  int32_t ReversalTries = 0;
  uint8_t Recenter = 0;     // the current move only centres the member on its cell
  int32_t BlockedFrames = 0;
  uint8_t ChasePending = 0;
  uint8_t ChaseDir = 0;
  TPoint ChaseTarget;
  uint8_t PrimaryDir = 0, SecondaryDir = 0;
  double WalkSpeed = 0.8;
  int32_t IdleFrames = 0;
  int32_t StepCount = 0;    // frames moved since the last move choice
  uint8_t ChaseMove = 0;    // the move before a line-up ignores blockers

  void Tick() override {}  // the controller drives the member through UpdateMember
  void Added() override;
  void StageStart() override;
  int HitTest(TMover* Other, int& Key) override;
  void CollectFreeDirections() override;
  bool CanStandAt(double PX, double PY) override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA, const std::string& ParamB) override;

  void UpdateMember();
  // The walk chip of the look: the tail's red one or the ordinary one.
  void SetWalkFrame(uint8_t Dir) override;
  void StartMove(const TPoint& Target, uint8_t D, double S) override;
  bool CanStep(uint8_t D);
  // The directions whose spot 12 pixels away is free and allowed.
  int CollectCandidates(uint8_t* Out);
  void PlayerPreference();
  uint8_t PickWalkerDirection(const uint8_t* Candidates, int Count);
  uint8_t ChooseHeadDirection();
  void MoveWalker();
  void FollowTrail();
  void LineUpCheck();
  void StartForcedMove(const TPoint& C);
  void StartReversal();
  void TurnAround();
  void BecomeIndependent();
  void BecomeFree();
  void MakeFollower();
  void StartDefeat() override;
  void DefeatFall() override;
  // Both the cell under the point and the one above it lie in the play area.
  bool InsideField(const TPoint& P) const;

 private:
  void SetChip(const char* Name);
  void IdleStep();
  void ChooseStep();
  void CheckEntered(const TPoint& P);
};

class TMultiBrimbleOwner : public TSquadOwner {
 public:
  // Controller states.
  enum : uint8_t {
    toRunning = 0,
    toBeginReversal = 8,
    toTurning = 9,
    toEndReversal = 10,
    toWaiting = 11,
    toArming = 12,
    toCountdown = 13,
  };

  static constexpr int kMembers = 11;
  static constexpr int kTrail = 199;
  // Head move frames between a member and the one before it.
  static constexpr int kSpacing = 18;

  TMultiBrimbleOwner();
  ~TMultiBrimbleOwner() override;

  uint8_t Reversed = 0;  // 0: the chain runs from member 0 to 10; 1: from 10 to 0
  TMultiBrimble* Head = nullptr;
  TMultiBrimble* Tail = nullptr;
  uint8_t State = toWaiting;
  std::array<MultiBrimbleTrailPos, kTrail> Trail{};
  int32_t WriteIndex = -1;
  int32_t TurnIndex = 0;
  int32_t TurnTimer = 0;
  uint8_t AllowBacktrack = 0;
  std::array<TMultiBrimble*, kMembers> Members{};  // scene objects, by Index
  int32_t AttachedCount = kMembers;
  uint8_t InOrder = 1;
  int32_t AppearCountdown = 0;
  // The stage's condition bonus was granted for the train: once per stage.
  uint8_t BonusGranted = 0;

  void Tick() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  void StageEnd() override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA, const std::string& ParamB) override;

  // For the members.
  void RecordTrail(const MultiBrimbleTrailPos& E);
  MultiBrimbleTrailPos SampleTrail(int32_t M) const;
  bool CanReverse() const;
  void ReverseTrail(uint8_t NewReversed);
  void BeginReversal();
  void SplitChainAt(int32_t K);
  void BreakUpTrain();

  bool AllEntered() const;
  void TurnStep();
  void EndReversal();
  void DetachMembers(int32_t From, int32_t To);
  void ResetHeadAndTail();
  void ReassignHeadAndTail();
  void ShiftTrailIndex(int32_t OldIndex, int32_t NewIndex);
  void CheckKillOrder();
  // A trail index folded into 0..198, also for negative values.
  static int32_t TrailIndex(int64_t I);

 private:
  // Visible, attached and not defeated: a member that is part of the chain.
  static bool InChain(const TMultiBrimble* M);
  void ChainOrder(std::array<TMultiBrimble*, kMembers>& Order) const;
};
