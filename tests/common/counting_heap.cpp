/*
 * Replaces the global operator new and delete with versions built on malloc and free, and adds up
 * the bytes requested through them. The total never goes down when memory is freed, so a test
 * reads it before and after a stretch of work and takes the difference.
 */
#include "tests/common/counting_heap.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_allocated{0};

void* Allocate(std::size_t n) {
  g_allocated += n;
  // malloc(0) may return null, which would be taken here for exhausted memory, so an empty request
  // asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace pik_test {
std::size_t AllocatedBytes() { return g_allocated.load(); }
}  // namespace pik_test

// GCC sees free() inside operator delete as a mismatch; it is the pair of
// the malloc() in operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
