// A tune (Ogg Vorbis), streamed as the game streams it, on a thread of a
// 256 KB stack: the decoder readies a link's codebooks on the stack of the
// thread that first decodes it, and a tune the setup check passes must fit
// the stack the game has under `ulimit -s 256`.
#include "tests/fuzz/SoundFuzz.h"
#include "tests/support/SmallStack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string file = fuzz::Folder().Write("tune.ogg", fuzz::Bytes(Data, Size));
  if (!smallstack::OnSmallStack([&] { fuzz::LoadAndPlay(file); })) fuzz::LoadAndPlay(file);
  return 0;
}
