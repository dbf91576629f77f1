#include "Platform/ProcessMemory.h"

#include <cstdlib> // says which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ProcessMemory {

void keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // The allocator's own starting value; set once, it no longer moves.
    static const bool fixed = ::mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1
                              // An arena that must grow grows by this much at once: each growth and each shrink
                              // is a system call that stops every thread of the process that touches new memory,
                              // and a scan's walkers otherwise grow their arenas by small steps dozens of times.
                              // Each arena keeps at most this much free at its end.
                              && ::mallopt(M_TOP_PAD, 4 * 1024 * 1024) == 1;
    (void)fixed;
#endif
}

void releaseFreed()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace ProcessMemory
