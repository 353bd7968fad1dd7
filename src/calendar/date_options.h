// The values of the date options /G /L /= and the age option /#.
#pragma once

#include <string>

// Stores the bound of /G, /L or /= from the whole upper-cased argument; always 0.
int parse_date_option(const std::string& argument);
// Moves g_reference_day back by the age of /# and stores age_date; always 0.
int parse_age_option(const std::string& argument);
// The echo line after the option, as printed on the console.
std::string date_option_echo(const std::string& argument);
