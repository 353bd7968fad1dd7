// The values of the date options /G, /L, /= and of the age option /#.
//
// A bound's year word counts from 1980 and is kept in 16 bits. A year before
// 1980 is stored as a negative word (two's complement), and everything that
// reads a bound takes the word as signed: such a bound lies before every packed
// date, so /G and /# before 1980 keep every entry, /L and /= keep none, and the
// echo shows the year as it was typed.
#include "calendar/date_options.h"

#include <cstdint>
#include <cstdio>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/run_state.h"
#include "calendar/calendar.h"

namespace {

// The working buffers of the option values hold 80 bytes: longer values are
// cut to their first 79 characters.
enum { value_max = 79 };

std::string option_value(const std::string& argument) {
    if (argument.size() <= 2) return {};
    return argument.substr(2, value_max);
}

char option_letter(const std::string& argument) {
    if (argument.size() < 2) return 0;
    return ascii_upper(argument[1]);
}

date_bound* bound_for(char letter) {
    switch (letter) {
        case 'G':
            return &g_filters.min_date;
        case 'L':
            return &g_filters.max_date;
        case '=':
            return &g_filters.exact_date;
        case '#':
            return &g_filters.age_date;
        default:
            return nullptr;
    }
}

}  // namespace

int parse_date_option(const std::string& argument) {
    std::string value = option_value(argument);
    if (count_fields(value, '-') != 3) return 0;
    date_bound* bound = bound_for(option_letter(argument));
    if (!bound || bound == &g_filters.age_date) return 0;
    std::string field;
    nth_field(value, 1, field, '-', 3);
    int32_t month = read_decimal32(field);
    nth_field(value, 2, field, '-', 3);
    int32_t day = read_decimal32(field);
    nth_field(value, 3, field, '-', 3);
    int32_t year = read_decimal32(field);
    bound->month = static_cast<uint16_t>(month);
    bound->day = static_cast<uint16_t>(day);
    bound->year = static_cast<uint16_t>(year - 80);
    return 0;
}

int parse_age_option(const std::string& argument) {
    int32_t age = read_decimal32(option_value(argument));
    int64_t moved = static_cast<int64_t>(g_reference_day) - age;
    if (moved < INT32_MIN) moved = INT32_MIN;
    if (moved > INT32_MAX) moved = INT32_MAX;
    g_reference_day = static_cast<int32_t>(moved);

    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    date_from_day_number(g_reference_day, year, month, day);
    g_filters.age_date.month = static_cast<uint16_t>(month);
    g_filters.age_date.day = static_cast<uint16_t>(day);
    g_filters.age_date.year = static_cast<uint16_t>(year - 1980);
    g_filters.age_set = 1;
    return 0;
}

std::string date_option_echo(const std::string& argument) {
    char letter = option_letter(argument);
    const date_bound* bound = bound_for(letter);
    if (!bound) return {};
    const char* relation = letter == 'L'   ? "Less or Equal to"
                           : letter == '=' ? "Equal to"
                                           : "Greater or Equal to";
    char line[128];
    std::snprintf(line, sizeof line, "Looking for file with dates %s %u-%u-%d\r\n", relation,
                  static_cast<unsigned>(bound->month), static_cast<unsigned>(bound->day),
                  static_cast<int16_t>(bound->year) + 80);
    return line;
}
