// Run clock, totals line and run statistics.
#pragma once

#include <cstdint>
#include <string>

// 1 start mark, 2 stop mark (both return 0); 3 returns elapsed hundredths.
int64_t run_clock(int action);

// The decimal text grouped with commas from the right.
std::string add_commas(const std::string& digits);

void print_totals();
void print_stats(int64_t elapsed);
