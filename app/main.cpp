// The program block: one copy at a time, then the game window until it closes.
#include "framework/BasicGameFormUnit.h"
#include "platform/InstanceLock.h"

int main() {
  // A second copy ends at once, silently; the lock goes with the process.
  platform::InstanceLock lock("nmkgeltogmfree");
  if (!lock.Acquired()) return 0;
  TGameForm form{TGameFormOptions{}};
  form.Run();
  return 0;
}
