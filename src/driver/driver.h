// The program entry and the order of a run.
#pragma once

// Runs vek with the command line; the result is the exit status: 0, or 1 when
// standard output could not be written (a lost listing ends the run with 1 at once).
int run_vek(int argc, char** argv);
