/*
 * Builds the table of factories for the game's own classes; an object is made only when its entry
 * is called.
 */
#include "game/GeltoCast.h"

#include "enemies/GeltoEnemies.h"
#include "game/ChibiGeltoDama.h"
#include "game/Ending.h"
#include "game/FairyTrio.h"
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
  cast.FairyTrio = [] { return std::make_unique<TFairies>(); };
  cast.Ending = [] { return std::make_unique<TGeltoEnding>(); };
  cast.Enemies = []() -> std::unique_ptr<TGeltoEnemiesBase> { return std::make_unique<TGeltoEnemies>(); };
  // Fills the Fairy entry as well as the six flow scenes, so it must not be dropped as scenes
  // only.
  AddFlowScenesTo(cast);
  return cast;
}
