// The program block: one copy at a time, then the game window with the game
// scene until it closes.
#include <cstdio>

#include "framework/BasicGameFormUnit.h"
#include "game/GeltoOsara.h"
#include "platform/Faults.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"

namespace {
int Play() {
  // A second copy ends at once, silently; the lock goes with the process.
  platform::InstanceLock lock("nmkgeltogmfree");
  if (!lock.Acquired()) return 0;
  // The game still plays when no folder takes the lock, but not unawares.
  if (lock.Unguarded())
    std::fprintf(stderr, "No single-instance lock (%s): a second copy of the game is not kept out.\n",
                 lock.Failure().c_str());
  // Nor do two copies play over one folder of saved files, whatever their
  // runtime folders (a desktop session beside an ssh or su login): the later
  // save would undo the other's scores and settings.
  const std::string data = platform::JoinPath(platform::ProgramFolder(), "Data");
  platform::FolderLock dataLock(data);
  if (!dataLock.Acquired()) return 0;
  if (dataLock.Unguarded())
    std::fprintf(stderr,
                 "No lock on the data folder (%s): a second copy over the same saved files is not kept out.\n",
                 dataLock.Failure().c_str());
  // A save cut short in an earlier run (a kill, a power cut) leaves its
  // temporary file beside the saved one, or beside the file a link there
  // leads to; no other copy is saving now. Without the lock another may be:
  // they wait for a start that holds it.
  if (!lock.Unguarded() && !dataLock.Unguarded())
    for (const char* saved : {"Form.ini", "Gelto.ini", "ranking.dat"})
      platform::RemoveSaveLeftovers(platform::JoinPath(data, saved));
  // Closing the terminal that started the game saves as a quit does.
  platform::HangUpClosesAsTerminationDoes();
  TGameFormOptions options;
  options.Scene = GameSceneClassOf<TGeltoOsara>();
  TGameForm form{std::move(options)};
  try {
    form.Run();
  } catch (...) {
    // What failed outside the frame loop's own answer (the frame timer
    // starting): the fatal message as for any fault.
    form.ApplicationException(platform::CurrentExceptionText("while the game started"));
  }
  // A launcher tells the fatal exit from a quit by the status.
  return form.ExitStatus();
}
}  // namespace

int main() {
  // Closed standard streams would hand their numbers to the first files
  // opened (the lock, the X connection): the game's lines would go there.
  platform::KeepStandardStreamsOpen();
  // Standard error may be a pipe a launcher has stopped reading: its lines
  // are lost then, and the game still saves and ends with its status.
  platform::IgnoreBrokenPipes();
  // Under a file-size limit (ulimit -f, a quota) a save fails with its line
  // instead of ending the game with a half-made file.
  platform::FileSizeLimitFailsTheWrite();
  // What no one answers ends the game with one line and the fatal status.
  platform::EndUncaughtExceptionsFatally(kFatalExitStatus);
  try {
    return Play();
  } catch (...) {
    // Before the window or after it: the line is all there is.
    platform::WriteFatalLine(platform::CurrentExceptionText());
    return kFatalExitStatus;
  }
}
