// vek: a command-line file finder.
//
// How a run flows through the folders below src/:
//
//   settings/  the profile (vek.ini) and the defaults it gives
//   driver/    the order of a run, the option pass, the items, totals and statistics
//   search/    drives, the directory walk, each entry, selection, name matching
//   walk/      the walk's engine: directory levels, the descriptor budget, the read-ahead
//   archive/   ZIP and LZH members handed to the walk's entry processing as files
//   listing/   the fixed layout, listing templates, the destination and paging
//   calendar/  day numbers and the values of the date options
//   exits/     the commands run before and after the search
//   console/   messages, key waits and the screen size
//   host/      the only code that speaks POSIX: directories, drives, terminal,
//              clocks, commands and where the program and its profile live
#include "driver/driver.h"

int main(int argc, char** argv) { return run_vek(argc, argv); }
