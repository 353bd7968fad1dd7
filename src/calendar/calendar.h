// Date arithmetic: day numbers (1 January of year 1 is day 1) and text fields.
#pragma once

#include <cstdint>
#include <string>

bool is_leap_year(uint32_t year);
// Days before month m in a year whose February has 30 days.
uint32_t days_before_month(uint32_t month);
// Days in the years 1 to y.
uint32_t days_in_years(uint32_t years);
int32_t day_number(int32_t year, int32_t month, int32_t day);

// The last day number the conversion back to a date covers (400 times it still
// fits a signed 32-bit number).
enum : int32_t { day_number_max = 5368709 };

// The date of a day number; numbers below 1 give 1 January of year 1, numbers
// above day_number_max the date of day_number_max.
void date_from_day_number(int32_t day_number, int32_t& year, int32_t& month, int32_t& day);

// Number of fields of text separated by delimiter (a trailing one opens none).
int count_fields(const std::string& text, char delimiter);
// Copies field n (from 1), at most max characters, into out; false when it is empty.
bool nth_field(const std::string& text, int n, std::string& out, char delimiter, size_t max);
