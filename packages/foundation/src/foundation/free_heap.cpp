/*
 * Asks glibc to release free heap memory; without glibc, does nothing.
 */
#include "foundation/free_heap.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace foundation {

void returnFreeHeap() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace foundation
