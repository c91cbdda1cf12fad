#pragma once
// The fairy-trio stage's event. At the stage start it builds the stage's cast
// (three poles, three fairies and three big balls, ball 0 the main one) and
// tells the witch which ball that is. When the real witch has fallen it
// flashes the poles, lets the three fairies come out where the poles stood,
// take on their colours and drift, spins a ring of sparkles round the middle
// of the playfield, turns ball 0 into a second-kind ball, brings out the
// second-kind balls, starts the golem's music and lets the golem attack.
#include <cstdint>
#include <memory>

#include "game/Mover.h"

class TBlock;
class TFairly;
class TGeltoOsara;
class TOhaGeltoDama;
class TSprite;

class TFairies : public TMover {
 public:
  static constexpr int kFlashCount = 41;
  static constexpr int kRingSparkles = 21;  // the ring uses the first 21

  TFairies();
  ~TFairies() override;

  uint8_t Phase = 0;  // 0 idle, 1 start at the next frame, 2 running
  std::unique_ptr<TSprite> FlashSprites[kFlashCount];
  uint8_t FlashBusy[kFlashCount] = {};
  double FlashAngle[kFlashCount] = {};   // radians on the ring
  double FlashOffset[kFlashCount] = {};  // pixels off the ring radius
  int32_t PoleIDs[3] = {-1, -1, -1};     // 0 left, 1 middle, 2 right
  int32_t FairyIDs[3] = {-1, -1, -1};    // 0 middle, 1 left, 2 right
  int32_t BallIDs[3] = {-1, -1, -1};
  double SwirlRadius = 0;
  double SwirlGrowth = 0;
  double SwirlScaleX = 0, SwirlScaleY = 0;
  uint8_t PoleActive = 0;
  int32_t PoleTimer = 0;
  int32_t PoleStep = 0;  // tint change a pole step
  int32_t PolePhase = 0;
  uint8_t WaitReveal = 0;
  uint8_t Drifting = 0;
  uint8_t Swirling = 0;
  int32_t SwirlCount = 0;
  uint8_t SwirlDone = 0;
  uint8_t StatueOffSent = 0;
  uint8_t GolemAttackSent = 0;

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void SetVisible(uint8_t Value) override { TMover::SetVisible(Value); }
  void CellToAnchor(const TPoint& /*Cell*/, TPoint& /*P*/) override {}
  void StageStart() override;
  void StageEnd() override;
  void Pause() override { Phase = 0; }
  void LoadStageSounds() override;

  // The witch gets the main ball's ID ("MainOhaDamaID").
  void AnnounceMainBall();

  // The cast, looked up by ID; null for one that is gone.
  TBlock* Pole(int I) const;
  TFairly* Fairy(int I) const;
  TOhaGeltoDama* Ball(int I) const;

  void PoleStart();
  void PoleStepOnce();
  void FairiesAppear();
  void DriftStart();
  void DriftStep();
  void SwirlStart();
  void SwirlStep();
  void PlaceSparkle(int I);

 private:
  TGeltoOsara* Scene() const;
  void PlaySound(const char* Name);
  void PlayLoop(const char* Name);
  void Broadcast(int Code);
  void StartSparkle(int I);
};
