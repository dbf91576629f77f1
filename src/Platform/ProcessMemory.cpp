#include "Platform/ProcessMemory.h"

#include <cstdlib> // says which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ProcessMemory {

void limitArenas()
{
#if defined(__GLIBC__)
    // Two rather than one: the walk's threads allocate at once, and a single arena would make them wait on its lock.
    static const bool limited = ::mallopt(M_ARENA_MAX, 2) == 1;
    (void)limited;
#endif
}

void releaseFreed()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace ProcessMemory
