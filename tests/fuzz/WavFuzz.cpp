// A sound effect (RIFF WAV).
#include "tests/fuzz/SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::LoadAndPlay(fuzz::Folder().Write("sound.wav", fuzz::Bytes(Data, Size)));
  return 0;
}
