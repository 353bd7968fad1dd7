// Run clock, totals line and run statistics.
#pragma once

#include <cstdint>
#include <string>

// 1 start mark, 2 stop mark (both return 0); 3 returns elapsed hundredths.
int64_t run_clock(int action);

// The decimal text grouped with commas from the right.
std::string add_commas(const std::string& digits);

// Items per second as the statistics show it: items divided by the elapsed
// hundredths first, then times 100; an elapsed time under 1 counts as 1.
uint64_t items_per_second(uint64_t items, int64_t elapsed);

void print_totals();
void print_stats(int64_t elapsed);
