#pragma once
// The pincer squad of the boss part of a stage: walkers riding turtles. An
// invisible controller keeps a pool of ten riders and from the boss trigger
// on sends them in pairs from the top edge down two columns of the field.
// When the pair's leader comes near the player's row, both riders turn
// inward, charge toward each other and clash between them, back off to where
// they left their columns and ride on to the bottom edge, where they go back
// into the pool. The last rider left rides down alone. Riders darken the
// lotus leaves they cross, which the controller fades back, and leave
// ripples. One ball hit defeats a rider.
#include <cstdint>
#include <string>

#include "enemies/Brimbles.h"
#include "enemies/CustomEnemy.h"
#include "enemies/SquadOwner.h"
#include "sprites/PavikGraphics.h"

class THasamiBrimbleOwner;

// The kind code of a rider.
enum : uint8_t { otHasamiBrimbleMember = 26 };

// The rider's states.
enum : uint8_t {
  hrIdle = 0,
  hrStartDescend = 1,
  hrDescend = 2,
  hrAtBottom = 3,
  hrCloseInStart = 4,
  hrCloseInWind = 5,
  hrCloseInGo = 6,
  hrCloseInMove = 7,
  hrCloseIn = 8,
  hrClashReady = 9,
  hrClash = 10,
  hrClashHold = 11,
  hrBackReady = 12,
  hrBackStart = 13,
  hrBack = 14,
  hrResume = 15,
  hrResumeWait = 16,
  hrResumeHold = 17,
  hrResumeGo = 18,
  hrDefeatStart = 19,
  hrDefeatFall = 20,
  hrGone = 21,
};

// The controller's states before it launches (0).
enum : uint8_t {
  hoLaunching = 0,
  hoWaiting = 22,
  hoArming = 23,
  hoCountdown = 24,
};

// One pooled rider. The mover's shadow sprite carries the turtle.
class THasamiBrimble : public TWalkerPattern {
 public:
  static const TWalkerLook kLook;
  THasamiBrimble();

  uint8_t Defeated = 0;
  THasamiBrimbleOwner* Owner = nullptr;
  THasamiBrimble* Partner = nullptr;  // the other rider of the pair
  int32_t Index = 0;                  // 0 to 9, from the placement's ParamB
  int32_t CloseInDelay = 0;           // frames before the leader may test for a close-in again
  double SavedX = 0, SavedY = 0;      // where the close-in started; the back-off returns here
  uint8_t InwardDir = 0;              // toward the partner: 3 for the left rider, 1 the right, 0 alone
  uint8_t Leader = 0;                 // 1 moves by itself and carries its partner's height
  uint8_t Solo = 0;                   // 1 launched alone: no close-in, no pair report
  TPoint BottomCell;                  // where the ride ends
  int32_t MeetColumn = 0;
  double CloseInSpeed = 1.8;
  double BackSpeed = 1.0;
  double DescendSpeed = 1.2;
  uint8_t Blocked = 0;                // the descent waits: another rider is too close below
  int32_t BlockTimer = 0;             // frames the wait goes on once the way is clear
  int32_t FootprintDelay = 0;         // frames before the next ripple

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  void LoadStageSounds() override;
  int HitTest(TMover* Other, int& Key) override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                         const std::string& ParamB) override;

  void StartRide(const TPoint& StartCell, const TPoint& Bottom, int32_t Meet, uint8_t Inward,
                 double CloseIn, double Back, uint8_t IsLeader, uint8_t IsSolo, THasamiBrimble* Other);
  // The pair turns inward; false when the rider may not.
  bool CloseIn();
  bool NearPlayerRow();

  // The frames of the rider; each sets the turtle of the same direction, once.
  void SetRideFrame(uint8_t Dir);
  void SetPushFrame(uint8_t Dir);
  void SetBackFrame(uint8_t Dir);
  void SetPushFrameOnce(uint8_t Dir);
  void SetBackFrameOnce(uint8_t Dir);
  void SetTurtleFrame(uint8_t Dir);

  void StartDefeat() override;
  void DefeatFall() override;
  void MarkTrail();
  void Dust(int Chance);

 private:
  void RetargetMove(const TPoint& Target, uint8_t NewHeading, double Speed);
  void MoveStepTo(uint8_t Next);
  void DescendStep();
  void ChargeStart();
  void SetRiderChip(const char* const* Chips4, uint8_t Dir, uint8_t Loop);
  bool MovesItself() const { return Leader == 1 || Partner == nullptr; }
};

// The invisible controller, placed from the map chip "hasamibrimble1".
class THasamiBrimbleOwner : public TSquadOwner {
 public:
  static constexpr int kRiders = 10;

  THasamiBrimbleOwner();

  uint8_t State = hoWaiting;
  THasamiBrimble* Riders[kRiders] = {};
  int32_t LaunchTimer = 0;           // cooldown before launches are tried again
  int32_t LaunchPeriod = 40;
  TRect ColumnRect{2, 0, 14, 13};    // the columns riders may use
  int32_t ColumnSpan = 13;
  int32_t PairWidths[4] = {4, 6, 8, 10};  // columns a pair spans, both ends included
  double CloseInSpeed = 1.8;
  double BackSpeed = 1.0;
  int32_t AppearCountdown = 0;
  int32_t FirstLaunch = -1;          // -1 until the first launch after arming

  void Tick() override;
  bool HandleMessage(int Code) override;
  void StageStart() override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                         const std::string& ParamB) override;

  bool LaunchPair();
  // No visible rider but Rider and Partner has its rounded Y within
  // TopY .. BottomY + 15; only heights are compared.
  bool LaneIsClear(const THasamiBrimble* Rider, const THasamiBrimble* Partner, double TopY,
                   double BottomY) const;
  bool IsFreeOfPair(int32_t K) const;
  // The lotus leaf of that cell shows at opacity 40.
  void DarkenCell(const TPoint& C);
  // Darkened leaves in the play area come back by 5 a frame.
  void FadeTrail();
};
