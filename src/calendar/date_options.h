// The values of the date options /G /L /= and the age option /#.
#pragma once

#include <string>
#include <string_view>

#include "base/run_state.h"

// Reads a date value whole: month, day and year joined by "-", each digits
// only after optional leading blanks; a year of four or more digits is that
// year, one or two digits below 80 are 2000-2079, any other counts from 1900.
// The date must lie in 1980-2107 and exist. 0 with bound set (year word
// counted from 1980), or -1 with bound untouched.
int read_date_value(std::string_view value, date_bound& bound);
// Stores the bound of /G, /L or /= from the whole upper-cased argument: 0, or
// -1 when the value is no date and nothing was stored.
int parse_date_option(const std::string& argument);
// Moves g_reference_day back by the age of /# (none: today) and stores
// age_date: 0, or -1 when the value is no age (a negative one, or not a
// number) and nothing was moved or stored.
int parse_age_option(const std::string& argument);
// The echo line after the option, as printed on the console.
std::string date_option_echo(const std::string& argument);
