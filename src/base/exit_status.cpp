/*
 * Holds the status as a running maximum; its initializer registers a reset, so reset_run_state()
 * returns it to exit_done.
 */
#include "base/exit_status.h"

#include "base/run_state.h"

namespace {

int g_exit_status = exit_done;

[[maybe_unused]] const int registered = register_reset([] { g_exit_status = exit_done; });

}  // namespace

int raise_exit_status(int status) {
    if (status > g_exit_status) g_exit_status = status;
    return g_exit_status;
}

int exit_status() {
    return g_exit_status;
}
