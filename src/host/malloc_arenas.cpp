// The allocator's arena limit and its heaps' growth, set through mallopt.
#include "host/malloc_arenas.h"

#include <malloc.h>

#include <mutex>

void host_fix_malloc_arenas(int threads) {
    // Without a limit, the allocator asks the system how many processors are
    // online when a thread's first allocation makes it add an arena, and it
    // does so by opening files under /sys or /proc: descriptors outside the
    // walk's budget, taken at any moment while the walk works at the edge of
    // the open-file limit, so that an open of the walk's own could fail. With
    // the limit fixed it asks nothing. One arena for each thread and one for
    // the main thread keeps the threads from sharing a heap's lock, as the
    // allocator's default would on a machine with this many processors. The
    // allocator reads the limit once, when it first adds an arena: only the
    // first call sets it.
    static std::once_flag fixed;
    std::call_once(fixed, [threads] { mallopt(M_ARENA_MAX, threads < 1 ? 2 : threads + 1); });
}

void host_return_large_blocks(unsigned long bytes) {
    mallopt(M_MMAP_THRESHOLD, bytes > 0x7fffffffUL ? 0x7fffffff : static_cast<int>(bytes));
}

void host_grow_heaps_in_steps(unsigned long bytes) {
    // Each growth of a thread's heap changes the process's memory map, under
    // a lock every other thread's page faults wait for.
    mallopt(M_TOP_PAD, bytes > 0x7fffffffUL ? 0x7fffffff : static_cast<int>(bytes));
}
