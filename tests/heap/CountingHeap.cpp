/*
 * Replaces the program's new and delete with versions over malloc and free that count the bytes in
 * use and their peak. The forms of new below end in Take and those of delete in Give. Both measure
 * a block by its usable size, which may exceed the request, so freeing takes off just what was
 * added.
 */
#include "tests/heap/CountingHeap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> live{0}, peak{0};
std::atomic<bool> refusing{false};

void* Take(size_t size) {
  // A request for 0 bytes still takes one, since new has to return a non-null pointer.
  void* p = refusing.load() ? nullptr : std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const size_t now = live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t high = peak.load();
  // A failed exchange reloads high, so the loop ends once another thread's peak is at least as
  // large.
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
  return p;
}

void Give(void* p) {
  if (!p) return;
  live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

namespace heap {
size_t Live() { return live.load(); }
size_t Peak() { return peak.load(); }
void ResetPeak() { peak.store(live.load()); }
void Refuse(bool Refusing) { refusing.store(Refusing); }
}  // namespace heap

void* operator new(size_t size) { return Take(size); }
void* operator new[](size_t size) { return Take(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Take(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Take(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
