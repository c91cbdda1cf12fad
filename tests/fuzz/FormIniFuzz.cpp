// The window placement ("Form.ini").
#include "framework/FormConfig.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto& folder = fuzz::Folder();
  BasicGameFormConfig config = ReadFormIni(folder.Write("Form.ini", fuzz::Bytes(Data, Size)));
  if (config.Valid) FUZZ_CHECK(config.ID == kFormConfigId && config.ClientWidth > 0 && config.ClientHeight > 0);
  // The window places itself by what it read; the record it saves on closing
  // is read again at the next start.
  int32_t left = config.Left, top = config.Top;
  ClampWindowPosition(left, top, config.ClientWidth, config.ClientHeight, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
  ZoomFor(config.ClientWidth, config.ClientHeight, 156, 120);
  const std::string saved = folder.File("Saved.ini");
  std::error_code ec;
  fuzz::fs::remove(saved, ec);
  if (WriteFormIni(saved, config)) ReadFormIni(saved);
  return 0;
}
