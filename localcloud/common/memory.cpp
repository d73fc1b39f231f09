#include "common/memory.hpp"

// Any header of the C library defines __GLIBC__; without one first the checks
// below would leave both functions empty.
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lc {

void map_large_blocks_apart() {
#if defined(__GLIBC__)
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void return_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

} // namespace lc
