// The stage list ("gelto.spr" beside the stage files).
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
  const std::vector<std::string> list = BuildStageList(folder.Path.string());
  FUZZ_CHECK(list.size() <= 99);  // the first 99 lines of the list
  for (const std::string& stem : list) FUZZ_CHECK(StemIsSafe(stem));
  return 0;
}
