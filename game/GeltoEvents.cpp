#include "game/GeltoEvents.h"

#include "game/GeltoOsara.h"

TGeltoOsara* TGeltoOsaraEvent::Owner() const { return dynamic_cast<TGeltoOsara*>(Osara); }

TSpriteScreen* TGeltoOsaraEvent::GameScreen() const {
  TGeltoOsara* owner = Owner();
  return owner ? owner->GameScreen.get() : nullptr;
}

int TGeltoOsaraEvent::FontYOffset(uint8_t Role, int Size) const {
  TGeltoOsara* owner = Owner();
  return owner ? owner->FontYOffset(Role, Size) : Size;
}
