#include "game/GeltoCast.h"

#include "game/GeltoEvents.h"
#include "game/Mover.h"
#include "game/StageRoster.h"

TGeltoCast GeltoCast() {
  TGeltoCast cast;
  return cast;
}
