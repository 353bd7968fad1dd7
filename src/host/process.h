// Process-wide set-up of the host.
#pragma once

// A write to a closed pipe then fails with EPIPE instead of killing the
// process, so the listing can end the run quietly with status 0. Commands
// started later get the default disposition back (a handler is not inherited).
void host_catch_broken_pipe();
