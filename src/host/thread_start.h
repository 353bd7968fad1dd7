// Starting a helper thread that never takes the process's signals.
#pragma once

#include <thread>

// Starts fn(arg) in t with every signal blocked, so that signals reach the
// thread that started it: 0, or -1 when the system gives no thread.
int host_start_thread(std::thread& t, void (*fn)(void*), void* arg);
