// The stage list ("gelto.spr" beside the stage files).
#include <string_view>

#include "game/StageTables.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto& folder = fuzz::Folder();
  static const bool maps = [&] {
    for (const char* stem : {"Stage1", "Stage2", "stage3", "Extra", "\x83\x58\x83\x65"})
      folder.Write(std::string(stem) + ".map", std::string_view("<BGMAP>\r\n"));
    return true;
  }();
  (void)maps;
  folder.Write("gelto.spr", fuzz::Bytes(Data, Size));
  std::vector<std::string> list;
  try {
    list = BuildStageList(folder.Path.string());
  } catch (const EStageListError& e) {
    // A list file past the caps: refused with its name and the cause.
    FUZZ_CHECK(std::string_view(e.what()).rfind("the stage list gelto.spr cannot be read: it ", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(list.size() <= 99);  // the first 99 lines of the list
  for (const std::string& stem : list) FUZZ_CHECK(StemIsSafe(stem));
  return 0;
}
