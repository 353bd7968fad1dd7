// Helper threads that never take the process's signals.
#pragma once

#include <cstdint>

struct host_thread {
    uint64_t id = 0;  // the system's handle
    bool started = false;
};

// Starts fn(arg) with every signal blocked, so that signals reach the thread
// that started it: 0, or -1 when the system gives no thread.
int host_start_thread(host_thread& thread, void (*fn)(void*), void* arg);

// Waits until a started thread has ended.
void host_join_thread(host_thread& thread);

// Gives the calling thread a table of descriptors of its own, which holds
// standard input, output and error and nothing else: its opens and closes
// then wait for no other thread's, and the open-file limit counts in it
// apart. False when the system refuses (the thread then shares the
// process's table as before).
bool host_own_descriptors();
