// Commands run before and after the search.
#pragma once

#include <string>

// Runs the command through the command processor and waits; returns its exit
// status, -1 when it could not be started. Prints nothing.
int run_user_exit(const std::string& command);
