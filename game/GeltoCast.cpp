#include "game/GeltoCast.h"

#include "enemies/GeltoEnemies.h"
#include "game/ChibiGeltoDama.h"
#include "game/Gelto.h"
#include "game/GeltoEvents.h"
#include "game/Mover.h"
#include "game/OhaGeltoDama.h"
#include "game/StageRoster.h"

TGeltoCast GeltoCast() {
  TGeltoCast cast;
  cast.Player = [] { return std::make_unique<TGelto>(); };
  cast.SmallBall = [] { return std::make_unique<TChibiGeltoDama>(); };
  cast.BigBall = [] { return std::make_unique<TOhaGeltoDama>(); };
  cast.Enemies = []() -> std::unique_ptr<TGeltoEnemiesBase> { return std::make_unique<TGeltoEnemies>(); };
  AddFlowScenesTo(cast);
  return cast;
}
