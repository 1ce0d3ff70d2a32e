/*
 * Replaces the allocation functions and operators of the executable it is linked into, so that a
 * call of an allocating one adds one to a single atomic counter. The memory still comes from glibc
 * through the __libc_ names, which do not lead back into the replacements. Since the forms here
 * all draw on that one allocator, every form of release can end in __libc_free. A measurement
 * reads allocationCount before and after a stretch of code and subtracts; releases leave the count
 * alone.
 */
#include "bench/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own allocator under its second names, so that the replacements can hand on to it.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);
}

namespace {

// The one piece of state of the replacements: they are global functions by their nature.
std::atomic<std::uint64_t> allocations{0};

// The argument is evaluated first, so a failed allocation (null) counts like any other. Relaxed
// order is enough because the counter guards no other data.
void* counted(void* memory) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return memory;
}

// Size 0 becomes 1, because operator new must not return null even then. Calling __libc_malloc
// rather than the malloc below keeps one new from counting twice.
void* newOrThrow(std::size_t size) {
  void* memory = counted(__libc_malloc(size == 0 ? 1 : size));
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* alignedNewOrThrow(std::size_t size, std::align_val_t alignment) {
  void* memory =
      counted(__libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size));
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

namespace veltrane::bench {

std::uint64_t allocationCount() { return allocations.load(std::memory_order_relaxed); }

}  // namespace veltrane::bench

extern "C" {

void* malloc(std::size_t size) { return counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return counted(__libc_calloc(count, size)); }
// Counts once per call, whether the block moves, grows or shrinks.
void* realloc(void* memory, std::size_t size) { return counted(__libc_realloc(memory, size)); }
void free(void* memory) { __libc_free(memory); }
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}
void* memalign(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
  void* result = counted(__libc_memalign(alignment, size));
  // Failure is told by the return value, and *memory is written only on success.
  if (result == nullptr) return ENOMEM;
  *memory = result;
  return 0;
}

}  // extern "C"

void* operator new(std::size_t size) { return newOrThrow(size); }
void* operator new[](std::size_t size) { return newOrThrow(size); }
// Returns null on failure; newOrThrow would throw out of a noexcept function and end the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted(__libc_malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted(__libc_malloc(size == 0 ? 1 : size));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return alignedNewOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return alignedNewOrThrow(size, alignment);
}
void operator delete(void* memory) noexcept { __libc_free(memory); }
void operator delete[](void* memory) noexcept { __libc_free(memory); }
void operator delete(void* memory, std::size_t) noexcept { __libc_free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { __libc_free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { __libc_free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { __libc_free(memory); }
// Size and alignment go unused: __libc_free finds the extent of a block from the block itself.
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { __libc_free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  __libc_free(memory);
}
