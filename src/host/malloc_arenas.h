// How many heaps the C library's allocator keeps for the program's threads.
#pragma once

// Fixes the allocator's number of heaps (arenas) before `threads` threads
// beside the main one first allocate. Called before any of them starts.
void host_fix_malloc_arenas(int threads);
