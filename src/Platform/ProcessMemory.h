#pragma once

// The C library's allocator keeps what is freed for later, and after the first large block (the list of a big
// library) is freed it raises the size from which blocks get pages of their own, so every later list comes from the
// arenas of the threads that built it, where freed space stays resident between the live pieces. A scan builds its
// list on several fresh threads while the last list is still in use, so each rescan would leave the process larger:
// memory kept, not lost. These two keep it in bounds; where the allocator is another, they do nothing.
namespace ProcessMemory {

// Keeps large blocks on pages of their own, which go back to the system when they are freed, and lets arenas grow
// by large steps. The settings are the whole process's: the program makes them once, at the start of main(),
// before any thread starts (libraries and tests that make a store leave the allocator as it is); calling it again
// changes nothing.
void keepLargeBlocksApart();

// Gives the memory freed in every arena back to the system: after a list the size of the library was replaced. It
// goes through every arena and takes tens of milliseconds after a large library's list, so call it on a worker.
void releaseFreed();

} // namespace ProcessMemory
