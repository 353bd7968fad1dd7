// vek: a command-line file finder.
//
// How a run flows through the folders below src/ (doc/DESIGN.md draws the
// layers; each folder calls only those below it in src/layers.txt):
//
//   settings/  the profile (vek.ini): the run settings and the drive table
//   driver/    the order of a run, the option pass, the items, user commands,
//              totals and statistics
//   search/    drives, the directory walk, each entry, selection, name matching
//   walk/      the walk's engine: directory levels, the descriptor budget, the read-ahead
//   archive/   ZIP and LZH members handed to the walk's sink as files
//   listing/   the fixed layout, listing templates, the destination and paging
//   calendar/  day numbers and the values of the date options
//   console/   messages, key waits and the screen size
//   host/      the only code that speaks POSIX: directories, drives, terminal,
//              clocks, processors, commands and where the program and its
//              profile live
//   base/      the run's shared records and their one reset, ASCII case,
//              names as UTF-8 and decimal numbers, under everything
#include "driver/driver.h"

int main(int argc, char** argv) {
    return run_vek(argc, argv);
}
