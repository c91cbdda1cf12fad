#pragma once
// Bytes the program holds on its heap now, for tests that look for memory
// kept after it should have gone: the sanitizer's count under
// AddressSanitizer (whose freed blocks wait in quarantine and swell the
// RSS), glibc's otherwise (which counts the freed blocks its per-thread
// caches hold as in use: small blocks only, kilobytes in all).
#include <malloc.h>

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GELTO_HEAP_COUNT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GELTO_HEAP_COUNT_ASAN 1
#endif
#ifdef GELTO_HEAP_COUNT_ASAN
// The sanitizer runtime's count (sanitizer/allocator_interface.h, which not
// every compiler installs).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

inline size_t HeapBytes() {
#ifdef GELTO_HEAP_COUNT_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}
