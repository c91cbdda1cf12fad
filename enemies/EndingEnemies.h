#pragma once
// The harmless creatures of the ending stage: a lizard that walks off when
// the player comes near, and a mushroom, a can and a mole that only play
// their animation where they stand. They never collide with anything,
// answer no message and are not counted as enemies. The map chip's first
// parameter names the creature.
#include <cstdint>
#include <string>

#include "enemies/CustomEnemy.h"

// TEndingEnemy::EndingState
enum : uint8_t { esWait = 0, esStartWalk = 1, esWalk = 2, esArrive = 3, esStill = 4 };

class TEndingEnemy : public TCustomEnemy {
 public:
  // TEndingEnemy::SubKind
  enum : uint8_t { ekTokage = 0, ekKinoko = 1, ekAkiCan = 2, ekMogura = 3 };

  TEndingEnemy();
  ~TEndingEnemy() override;

  uint8_t EndingState = esWait;
  uint8_t SubKind = ekTokage;

  void Tick() override;
  void Added() override;
  bool HandleMessage(int /*Code*/) override { return false; }
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // The foot point: the cell's top-left pixel plus (6, 10).
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  void StageStart() override;
  void LoadStageSounds() override {}
  void SetDrawOrder(int32_t Z) override;
  void GetHitPosition(TPoint& P) const override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA, const std::string& ParamB) override;

  // The sub-kind a first parameter names; any other text leaves Kind as it is.
  static void KindOfName(const std::string& ParamA, uint8_t& Kind);
  void PlaceEnding(int32_t Col, int32_t Row);
  void BeginWalk(int32_t PX, int32_t PY, uint8_t Dir, double Speed);
  // The shadow's offset from the foot point for the sub-kind.
  TPoint ShadowOffset() const;

 private:
  void SetKindFrames();
  void WaitStep();
  void WalkStep();
};
