// The program block: one copy at a time, then the game window until it closes.
#include "framework/BasicGameFormUnit.h"
#include "platform/InstanceLock.h"
#if __has_include("game/GeltoOsara.h")
#include "game/GeltoOsara.h"
#define GELTO_HAS_GAME_SCENE 1
#endif

int main() {
  // A second copy ends at once, silently; the lock goes with the process.
  platform::InstanceLock lock("nmkgeltogmfree");
  if (!lock.Acquired()) return 0;
  TGameFormOptions options;
#ifdef GELTO_HAS_GAME_SCENE
  options.Scene = GameSceneClassOf<TGeltoOsara>();
#endif
  TGameForm form{std::move(options)};
  form.Run();
  return 0;
}
