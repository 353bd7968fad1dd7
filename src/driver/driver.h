// The program entry and the order of a run.
#pragma once

// Runs vek with the command line; the result is the run's exit status
// (base/exit_status.h). A lost listing or a closed pipe ends the run at once,
// with the same status.
int run_vek(int argc, char** argv);
