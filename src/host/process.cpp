/*
 * Gives SIGPIPE a handler that does nothing, for the whole process.
 */
#include "host/process.h"

#include <signal.h>

namespace {

void on_broken_pipe(int) {}

}  // namespace

void host_catch_broken_pipe() {
    struct sigaction action{};
    action.sa_handler = on_broken_pipe;
    sigemptyset(&action.sa_mask);
    // Restartable system calls that the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}
