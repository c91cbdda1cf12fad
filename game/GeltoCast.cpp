#include "game/GeltoCast.h"

#include "enemies/GeltoEnemies.h"
#include "game/GeltoEvents.h"
#include "game/Mover.h"
#include "game/StageRoster.h"

TGeltoCast GeltoCast() {
  TGeltoCast cast;
  cast.Enemies = []() -> std::unique_ptr<TGeltoEnemiesBase> { return std::make_unique<TGeltoEnemies>(); };
  return cast;
}
