// The program block: one copy at a time, then the game window with the game
// scene until it closes.
#include <cstdio>

#include "framework/BasicGameFormUnit.h"
#include "game/GeltoOsara.h"
#include "platform/Faults.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"

int main() {
  // Standard error may be a pipe a launcher has stopped reading: its lines
  // are lost then, and the game still saves and ends with its status.
  platform::IgnoreBrokenPipes();
  // A second copy ends at once, silently; the lock goes with the process.
  platform::InstanceLock lock("nmkgeltogmfree");
  if (!lock.Acquired()) return 0;
  // The game still plays when no folder takes the lock, but not unawares.
  if (lock.Unguarded())
    std::fprintf(stderr, "No single-instance lock (%s): a second copy of the game is not kept out.\n",
                 lock.Failure().c_str());
  // A save cut short in an earlier run (a kill, a power cut) leaves its
  // temporary file beside the saved one, or beside the file a link there
  // leads to; no other copy is saving now. Without the lock another may be:
  // they wait for a start that holds it.
  const std::string data = platform::JoinPath(platform::ProgramFolder(), "Data");
  if (!lock.Unguarded())
    for (const char* saved : {"Form.ini", "Gelto.ini", "ranking.dat"})
      platform::RemoveSaveLeftovers(platform::JoinPath(data, saved));
  // Closing the terminal that started the game saves as a quit does.
  platform::HangUpClosesAsTerminationDoes();
  TGameFormOptions options;
  options.Scene = GameSceneClassOf<TGeltoOsara>();
  TGameForm form{std::move(options)};
  form.Run();
  // A launcher tells the fatal exit from a quit by the status.
  return form.ExitStatus();
}
