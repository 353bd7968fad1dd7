// The program entry and the order of a run.
#pragma once

// Runs vek with the command line; the result is the exit status, always 0.
int run_vek(int argc, char** argv);
