/*
 * Gives a shot its hidden start, its straight flight and its drawing as two sprites. ResetShot
 * activates the shot but leaves it hidden and unplaced, so placing and showing it are separate
 * later steps. In flight the shadow point is copied from the new position before UpdateSprites
 * runs; drawn earlier, the shadow would trail by a frame.
 */
#include "enemies/ShadowedShot.h"

#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"

TShadowedShot::TShadowedShot(uint8_t Type) {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = Type;
}

void TShadowedShot::Added() { AddHidden(true); }

void TShadowedShot::ResetShot(int32_t Radius) {
  Activate();
  Placed = 0;
  Dying = 0;
  HitRadius = Radius;
  SetVisible(0);
}

void TShadowedShot::SetFrames(const char* Name, uint8_t LoopMode) {
  if (!Sprite) return;
  Sprite->SetChip(ChipOf(Chips, Name));
  Sprite->LoopMode = LoopMode;
}

void TShadowedShot::AnimateInPlace() {
  if (Sprite) Sprite->Animate();
  UpdateSprites();
}

void TShadowedShot::FlyOneFrame() {
  if (Sprite) Sprite->Animate();
  X += SpeedX;
  Y += SpeedY;
  ShadowX = X;
  ShadowY = Y;
  UpdateSprites();
}

bool TShadowedShot::AnimationEnded() const { return !Sprite || !Sprite->Chip || Sprite->AnimEnded == 1; }

TMover* TShadowedShot::TouchingOfType(uint8_t Type) {
  if (!Board) return nullptr;
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    // HitTest takes the key by reference, so it is set afresh for each mover.
    int key = qkObstacle;
    const int answer = m->HitTest(this, key);
    if (answer == -1 || answer == ID || m->TypeCode != Type) continue;
    return m;
  }
  return nullptr;
}

void TShadowedShot::UpdateSprites() {
  if (Sprite) {
    // The offsets move only the sprite: with Y 50, ShadowY 50, an arc of -12 and no bounce, it is
    // drawn at 38 and the shadow at 50.
    Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx));
    Sprite->SetY(RoundInt(Y + ArcOffset.dy + BounceOffset.dy));
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    ShadowSprite->SetY(RoundInt(ShadowY));
  }
}

void TShadowedShot::SetVisible(uint8_t Value) { ShowBothSprites(Value); }

void TShadowedShot::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 6;
  P.Y += 8;
}

void TShadowedShot::SetDrawOrder(int32_t Z) { DrawOverShadow(Z); }
