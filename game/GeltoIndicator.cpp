/*
 * Shows a lives count as two sprites cut from one chip set. Added() must run first, since it
 * creates both sprites and loads the chips through the owning scene; Show then activates the
 * object, picks the digit chip and makes the sprites visible, and Hide undoes this. Placing and
 * showing do nothing while the sprites do not exist.
 */
#include "game/GeltoIndicator.h"

#include <string>

#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

// With 3 lives the second test gives 2; -1 and 11 miss both ranges and fall through to 10.
int32_t IndicatorDigitOf(int32_t Lives) {
  if (Lives <= 1 && Lives >= 0) return 0;
  if (Lives >= 2 && Lives <= 10) return Lives - 1;
  return 10;
}

TGeltoIndicator::TGeltoIndicator() { Priority = 3000; }

TGeltoIndicator::~TGeltoIndicator() {
  Chips.reset();
  if (IconSprite) IconSprite->Detach();
  if (DigitSprite) DigitSprite->Detach();
}

namespace {

// A missing set or an unknown name leaves the sprite with the chip it already has.
void ShowChip(TSprite* S, const std::shared_ptr<TSpriteChips>& Chips, const std::string& Name) {
  if (!S || !Chips) return;
  if (TSpriteChip* c = Chips->ChipByName(Name)) S->SetChip(c);
}

}  // namespace

void TGeltoIndicator::Added() {
  TDango::Added();
  IconSprite = std::make_unique<TSprite>(Osara->Provider);
  DigitSprite = std::make_unique<TSprite>(Osara->Provider);
  Chips = Osara->GetChips("score.spr");
  ShowChip(IconSprite.get(), Chips, "gelto1");
  ShowChip(DigitSprite.get(), Chips, "0");
  for (TSprite* s : {IconSprite.get(), DigitSprite.get()}) {
    s->SetVisible(0);
    s->SetPriority(0);
    s->SetAlpha(100);
    s->LoopMode = lmOnce;
    if (Osara->Screen) Osara->Screen->AddItem(s);
  }
  // Matches the "0" chip set above.
  Value = 0;
}

void TGeltoIndicator::SetValue(int32_t V) {
  Value = V;
  ShowChip(DigitSprite.get(), Chips, std::to_string(IndicatorDigitOf(V)));
}

void TGeltoIndicator::Show(int32_t V) {
  Activate();
  SetValue(V);
  SetShown(1);
}

void TGeltoIndicator::Hide() {
  SetShown(0);
  Deactivate();
}

void TGeltoIndicator::SetShown(uint8_t B) {
  Shown = B;
  if (IconSprite && DigitSprite) {
    IconSprite->SetVisible(B);
    DigitSprite->SetVisible(B);
  }
}

void TGeltoIndicator::SetX(int32_t V) {
  X = V;
  PlaceSprites();
}

void TGeltoIndicator::SetY(int32_t V) {
  Y = V;
  PlaceSprites();
}

void TGeltoIndicator::PlaceSprites() {
  if (IconSprite) {
    IconSprite->SetX(X);
    IconSprite->SetY(Y);
  }
  if (DigitSprite) {
    DigitSprite->SetX(X + 8);
    DigitSprite->SetY(Y);
  }
}
