// Placeholder until this piece is built.
#include "driver/totals.h"

int64_t run_clock(int) { return 0; }
std::string add_commas(const std::string& digits) { return digits; }
void print_totals() {}
void print_stats(int64_t) {}
