// A tune (Ogg Vorbis), streamed as the game streams it.
#include "tests/fuzz/SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::LoadAndPlay(fuzz::Folder().Write("tune.ogg", fuzz::Bytes(Data, Size)));
  return 0;
}
