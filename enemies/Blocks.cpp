/*
 * Places a pole or rock on a map cell and keeps it there as an obstacle that a ball hit does not
 * remove. PlaceAtWithParams turns the map's text into a kind, and PlaceBlock sets position and
 * chips from it; after that Tick redraws the block and sets its hit radius. The kind decides the
 * chip, the foot point and the radius.
 */
#include "enemies/Blocks.h"

#include "enemies/GeltoEnemies.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

// Indexed by BlockKind, so the order must match bkPole1 to bkRock2.
constexpr const char* kKindNames[] = {"pole1", "pole2", "rock1", "rock2"};
constexpr int32_t kPoleRadius = 6;
constexpr int32_t kRockRadius = 3;

}  // namespace

TBlock::TBlock() {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = otBlock;
  OwnerRoster = nullptr;
}

uint8_t TBlock::BlockKindFromName(const std::string& Name) {
  for (uint8_t k = 0; k < 4; ++k)
    if (Name == kKindNames[k]) return k;
  return bkPole1;
}

const char* TBlock::BlockKindName(uint8_t Kind) { return Kind < 4 ? kKindNames[Kind] : kKindNames[0]; }

void TBlock::Added() { AddHidden(false); }

// StageStart sets Placed back to 0; until then a second placement is refused and leaves the block
// where it is.
bool TBlock::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA, const std::string& /*ParamB*/) {
  if (Placed == 1) return false;
  HomeCell = {Col, Row};
  PlaceBlock(Col, Row, BlockKindFromName(ParamA));
  SetVisible(1);
  Placed = 1;
  // A block is no enemy: the roster's count stays.
  return true;
}

void TBlock::PlaceBlock(int32_t Col, int32_t Row, uint8_t Kind) {
  // The kind is set first because CellToAnchor and LoadBlockChips read it. A value of 4 or more
  // becomes a first pole.
  BlockKind = Kind < 4 ? Kind : static_cast<uint8_t>(bkPole1);
  Cell = {Col, Row};
  TargetCell = {Col, Row};
  Heading = dirNone;
  Direction = dirNone;
  MoveToCellAnchor();
  ArcOffset = {};
  BounceOffset = {};
  ShadowX = RoundInt(X);
  ShadowY = RoundInt(Y);
  SpeedX = 0;
  SpeedY = 0;
  LoadBlockChips();
  if (Sprite) {
    Sprite->LoopMode = lmLoop;
    Sprite->ResetAnimation();
  }
  if (ShadowSprite) {
    ShadowSprite->LoopMode = lmLoop;
    ShadowSprite->ResetAnimation();
  }
  UpdateSprites();
  if (Sprite) Sprite->SetVisible(1);
  if (ShadowSprite) ShadowSprite->SetVisible(0);
}

void TBlock::LoadBlockChips() {
  if (!Osara || !Sprite) return;
  Chips = Osara->GetChips("enemy.spr");
  Sprite->SetChip(Chips ? Chips->ChipByName(BlockKindName(BlockKind)) : nullptr);
  ShadowChips = Osara->GetChips("shadows.spr");
  ShadowSprite->SetChip(ShadowChips ? ShadowChips->ChipByName("shadow8") : nullptr);
  ShadowSprite->SetAlpha(60);
}

void TBlock::StageStart() {
  Activate();
  HitRadius = kPoleRadius;
  Placed = 0;
  Dying = 0;
  if (Sprite) Sprite->ResetAnimation();
  if (ShadowSprite) ShadowSprite->ResetAnimation();
  SetVisible(1);
}

void TBlock::Tick() {
  if (!Active) return;
  UpdateSprites();
  if (Sprite) Sprite->Animate();
  if (ShadowSprite) ShadowSprite->Animate();
  // StageStart gives a block the pole's radius of 6 whatever its kind; a rock gets its 3 here.
  HitRadius = IsRock() ? kRockRadius : kPoleRadius;
}

bool TBlock::HandleMessage(int Code) {
  switch (Code) {
    case msgBallHit:
      PlaySound("block");
      if (TEnemyCounter* counter = EnemyCounter()) {
        // A hit on a block counts as a missed ball before the block itself is reported.
        counter->OnBallMissed();
        counter->OnBlockHit(BlockKind);
      }
      HitReaction = hrBlocked;
      return true;
    // Gives the same answer as a ball hit, without sound or tally.
    case msgIsBlock:
      HitReaction = hrBlocked;
      return true;
    case msgLoadStageSounds:
      LoadStageSounds();
      return true;
    default: return false;
  }
}

void TBlock::UpdateSprites() {
  if (Sprite) {
    // DrawOffset is added after rounding and to the picture only; X and Y stay as they are.
    Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx) + DrawOffset.X);
    Sprite->SetY(RoundInt(Y + ArcOffset.dy + BounceOffset.dy) + DrawOffset.Y);
  }
  if (ShadowSprite && ShadowSprite->Visible) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    ShadowSprite->SetY(RoundInt(ShadowY));
  }
}

void TBlock::SetVisible(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
  // The block's shadow is never shown.
  if (ShadowSprite) ShadowSprite->SetVisible(0);
}

void TBlock::CellToAnchor(const TPoint& C, TPoint& P) {
  // A cell at pixel (32, 48) gives a pole the foot point (38, 56) and a rock (38, 58).
  P = CellPixel(C);
  P.X += 6;
  P.Y += IsRock() ? 10 : 8;
}

int TBlock::HitTest(TMover* Other, int& Key) { return EnemyHitTest(Other, Key, true, true, true, HitRadius); }

void TBlock::SetDrawOrder(int32_t Z) { DrawOverShadow(Z); }

