// The GNU long options: --name or --name=value, read anywhere on the command
// line by the option pass, each a row of one table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether a long option takes a value after "=".
enum class long_value {
    none,      // --name only
    optional,  // --name or --name=value
    required,  // --name=value
};

struct long_option {
    const char* name;  // without the leading "--"
    long_value value;
    const char* documented;  // as the usage text names it: --skip-dir=PATTERN
    const char* help;        // what it does, in a few words
    // Applies the option; false when value is none that it takes (nothing is
    // stored then). has_value: the argument held an "=".
    bool (*apply)(std::string_view value, bool has_value);
};

// The row of the table whose name the argument spells ("--name" or
// "--name=..."), or null; value receives what follows the "=".
const long_option* find_long_option(std::string_view arg, std::string_view& value, bool& has_value);

// Takes the argument when it is a long option of the table: true, with the
// option applied, or said as "Not a valid value" when its value is none (the
// run then ends before the search, status 2). false for any other argument,
// which the option pass reads as it reads every other.
bool take_long_option(const std::string& typed);

// Whether the argument is one of the table's long options, which the option
// pass took: no item.
bool is_long_option(std::string_view arg);

// The lines of --help that name the long options, a line each:
// "    --skip-dir=PATTERN    ...\r\n".
std::string long_options_help();
