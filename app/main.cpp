// The program block: one copy at a time, then the game window with the game
// scene until it closes.
#include "framework/BasicGameFormUnit.h"
#include "game/GeltoOsara.h"
#include "platform/InstanceLock.h"

int main() {
  // A second copy ends at once, silently; the lock goes with the process.
  platform::InstanceLock lock("nmkgeltogmfree");
  if (!lock.Acquired()) return 0;
  TGameFormOptions options;
  options.Scene = GameSceneClassOf<TGeltoOsara>();
  TGameForm form{std::move(options)};
  form.Run();
  // A launcher tells the fatal exit from a quit by the status.
  return form.ExitStatus();
}
