/*
 * Gives a mover its main and shadow sprites when it joins a scene and takes it off its board on
 * destruction, with plain defaults for draw order, hit position and stage tally.
 */
#include "game/Mover.h"

#include "framework/Rounding.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "sprites/SpriteItems.h"

TMover::TMover() = default;

TMover::~TMover() {
  // The board keeps plain references: a mover never outlives its entry there.
  if (Board) Board->RemoveMover(ID);
}

void TMover::Added() {
  TDango::Added();
  Sprite = std::make_unique<TSprite>(Osara->Provider);
  ShadowSprite = std::make_unique<TSprite>(Osara->Provider);
  Visible = 0;
}

void TMover::SetDrawOrder(int32_t Z) {
  // Null until Added has run.
  if (Sprite) Sprite->SetPriority(Z);
}

void TMover::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

TEnemyCounter* TMover::EnemyCounter() const {
  auto* scene = dynamic_cast<TGeltoOsara*>(Osara);
  return scene ? scene->EnemyCounter.get() : nullptr;
}
