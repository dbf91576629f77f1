#pragma once

// The C library's allocator gives each thread that allocates an arena of its own (up to eight per processor) and
// keeps what is freed there for later. A scan builds its list of plug-ins on several fresh threads while the last
// list is still in use, so each rescan would leave the arenas larger: memory kept, not lost. These two keep it in
// bounds; where the allocator is another, they do nothing.
namespace ProcessMemory {

// Few arenas for the whole process, so that each rescan reuses what the last one freed. Affects only threads that
// allocate afterwards: call it before the work threads start; calling it again changes nothing.
void limitArenas();

// Gives the memory freed in every arena back to the system: after a list the size of the library was replaced.
void releaseFreed();

} // namespace ProcessMemory
