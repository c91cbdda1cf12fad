// The high-score table ("ranking.dat"), loaded and shown in every layout.
#include "framework/Scores.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto& folder = fuzz::Folder();
  TScores ranking(12);
  ranking.LoadFromFile(folder.Write("ranking.dat", fuzz::Bytes(Data, Size)));
  // A damaged count, negative ones included, loads as no record.
  FUZZ_CHECK(ranking.LoadedCount >= 0);
  for (uint8_t style = 0; style < 4; ++style) ranking.MakeLines(style);
  // The game saves the table after a rank-in and reads it at the next start.
  if (ranking.SaveToFile(folder.File("saved.dat"))) TScores(12).LoadFromFile(folder.File("saved.dat"));
  return 0;
}
