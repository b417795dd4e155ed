#pragma once

// What the process holds on its heap, for tests that check that doing the
// same thing again and again holds no more memory (a cache keyed by
// something new each time grows without end).

#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of what is allocated (its allocator takes
// the place of malloc's, so mallinfo2 would tell nothing).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace testing_support {

// The bytes allocated and not yet freed.
inline std::size_t heldHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 heap = ::mallinfo2();
  return heap.uordblks + heap.hblkhd;
#endif
}

// How much more the heap holds after `times` runs of `fn` than before them
// (`fn` runs a few times first, so that what it makes once is made).
inline long long heldGrowthOver(int times, const std::function<void()>& fn) {
  for (int i = 0; i < 3; ++i) fn();
  const auto before = static_cast<long long>(heldHeapBytes());
  for (int i = 0; i < times; ++i) fn();
  return static_cast<long long>(heldHeapBytes()) - before;
}

}  // namespace testing_support
