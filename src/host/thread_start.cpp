// Helper threads with every signal blocked.
#include "host/thread_start.h"

#include <signal.h>

#include <system_error>

int host_start_thread(std::thread& t, void (*fn)(void*), void* arg) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    int rc = 0;
    try {
        t = std::thread(fn, arg);
    } catch (const std::system_error&) {
        rc = -1;  // a process limit: the caller goes on with the threads it has
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return rc;
}
