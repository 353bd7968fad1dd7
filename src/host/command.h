// Runs one user command through the command processor.
#pragma once

#include <string>

// COMSPEC /c text; else CMD.EXE on PATH; else /bin/sh -c text. Waits for it;
// returns its exit status, non-zero when a signal ended it, -1 when it could not start.
int host_run_command(const std::string& text);
