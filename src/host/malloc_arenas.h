// How many heaps the C library's allocator keeps for the program's threads,
// and how it grows them.
#pragma once

// Fixes the allocator's number of heaps (arenas) before `threads` threads
// beside the main one first allocate. Called before any of them starts.
void host_fix_malloc_arenas(int threads);

// Grows every heap by at least bytes beyond what an allocation needs, and
// keeps as much free at its top, rather than a page at a time. Called before
// the threads it is for start allocating; it holds for the rest of the run.
void host_grow_heaps_in_steps(unsigned long bytes);

// Makes every allocation of at least bytes a mapping of its own, given back
// to the system when it is freed: the allocator otherwise keeps such blocks
// in each thread's heap once one was freed, so that every reading thread
// would go on holding the largest it ever used. Holds for the rest of the run.
void host_return_large_blocks(unsigned long bytes);
