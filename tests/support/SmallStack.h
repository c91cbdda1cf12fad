#pragma once
// Work run on a thread of a 256 KB stack, as the game's threads have under
// `ulimit -s 256` (the decoder readies a link's codebooks on the stack of the
// thread that first decodes it), waited for. False, with the work not run,
// when no such thread can be made.
#include <pthread.h>

#include <functional>

namespace smallstack {
inline constexpr size_t kStackBytes = 256 * 1024;

inline bool OnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStackBytes);
  pthread_t thread;
  auto run = [](void* w) -> void* {
    (*static_cast<const std::function<void()>*>(w))();
    return nullptr;
  };
  const bool made = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)) == 0;
  if (made) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return made;
}
}  // namespace smallstack
