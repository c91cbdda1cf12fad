// The progress and fonts ("Gelto.ini").
#include "game/Settings.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto& folder = fuzz::Folder();
  TGeltoSettings settings;
  settings.LoadGameSettings(folder.Write("Gelto.ini", fuzz::Bytes(Data, Size)));
  FUZZ_CHECK(settings.ClearedProgress >= -1 && settings.ClearedProgress <= 7);
  for (uint8_t role = 0; role < 6; ++role) {
    settings.FontNameForRole(role);
    settings.FontYOffset(role, 0);
  }
  // The game saves what it read when the progress moves on.
  const std::string saved = folder.File("Saved.ini");
  std::error_code ec;
  fuzz::fs::remove(saved, ec);
  if (settings.SaveGameSettings(saved)) TGeltoSettings().LoadGameSettings(saved);
  return 0;
}
