// A tune (Ogg Vorbis), streamed as the game streams it, on a thread of a
// 256 KB stack: the decoder readies a link's codebooks on the stack of the
// thread that first decodes it, and a tune the setup check passes must fit
// the stack the game has under `ulimit -s 256`.
#include <pthread.h>

#include "tests/fuzz/SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string file = fuzz::Folder().Write("tune.ogg", fuzz::Bytes(Data, Size));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto play = [](void* name) -> void* {
    fuzz::LoadAndPlay(*static_cast<const std::string*>(name));
    return nullptr;
  };
  if (pthread_create(&thread, &attr, play, &file) == 0)
    pthread_join(thread, nullptr);
  else
    fuzz::LoadAndPlay(file);
  pthread_attr_destroy(&attr);
  return 0;
}
