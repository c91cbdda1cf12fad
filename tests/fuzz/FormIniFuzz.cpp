// The window placement ("Form.ini").
#include "framework/FormConfig.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto& folder = fuzz::Folder();
  BasicGameFormConfig config = ReadFormIni(folder.Write("Form.ini", fuzz::Bytes(Data, Size)));
  if (config.Valid) FUZZ_CHECK(config.ID == kFormConfigId && config.ClientWidth > 0 && config.ClientHeight > 0);
  // The window places itself by what it read; the record it saves on closing
  // is read again at the next start.
  const std::vector<platform::ScreenArea> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const platform::ScreenArea kept =
      PlaceSavedWindow({config.Left, config.Top, config.ClientWidth, config.ClientHeight}, monitors);
  // Whatever it read, part of the window is on a monitor.
  if (config.Valid) FUZZ_CHECK(OnAMonitor(monitors, kept));
  FitWindowBounds(kept, config.ClientWidth, config.ClientHeight, 624, 480, monitors);
  ZoomFor(config.ClientWidth, config.ClientHeight, 156, 120);
  const std::string saved = folder.File("Saved.ini");
  std::error_code ec;
  fuzz::fs::remove(saved, ec);
  if (WriteFormIni(saved, config)) ReadFormIni(saved);
  return 0;
}
