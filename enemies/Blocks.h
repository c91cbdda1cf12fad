#pragma once
// The indestructible poles and rocks of the stage. A block never moves,
// never harms the player and stops the big ball with a blocked hit; it is
// not counted as an enemy. The map places it with the object chip "block",
// whose first parameter names its look.
#include <cstdint>
#include <string>

#include "enemies/CustomEnemy.h"

// The looks of a block, named as the frames of "enemy.spr".
enum : uint8_t { bkPole1 = 0, bkPole2 = 1, bkRock1 = 2, bkRock2 = 3 };

class TBlock : public TCustomEnemy {
 public:
  TBlock();

  uint8_t BlockKind = bkPole1;
  TPoint DrawOffset;  // added to the main sprite's position (the fairy-trio event moves its poles by it)

  // "pole1", "pole2", "rock1", "rock2"; any other text is a first pole.
  static uint8_t BlockKindFromName(const std::string& Name);
  static const char* BlockKindName(uint8_t Kind);

  void Tick() override;
  void Added() override;
  bool HandleMessage(int Code) override;
  void UpdateSprites() override;
  void SetVisible(uint8_t Value) override;
  // Poles stand 8 pixels below the cell's top, rocks 10; both 6 to the right.
  void CellToAnchor(const TPoint& C, TPoint& P) override;
  void StageStart() override;
  void LoadStageSounds() override {}
  int HitTest(TMover* Other, int& Key) override;
  void SetDrawOrder(int32_t Z) override;
  bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA, const std::string& ParamB) override;

  void PlaceBlock(int32_t Col, int32_t Row, uint8_t Kind);
  TSprite* GetSprite() const { return Sprite.get(); }
  bool IsRock() const { return BlockKind == bkRock1 || BlockKind == bkRock2; }

 private:
  void LoadBlockChips();
};
