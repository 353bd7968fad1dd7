// The values of the date options /G, /L, /= and of the age option /#.
//
// A value is read whole and checked; one that is not a date (or an age) stores
// nothing. A bound's year word counts from 1980 and is kept in 16 bits: a date
// option's year is 1980-2107, so its word is 0 (no bound) to 127. An age can
// reach back before 1980; that year is stored as a negative word (two's
// complement), and everything that reads a bound takes the word as signed:
// such a bound lies before every packed date, so it keeps every entry, and the
// echo shows the year it reached.
#include "calendar/date_options.h"

#include <cstdint>
#include <cstdio>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/run_state.h"
#include "calendar/calendar.h"

namespace {

std::string option_value(const std::string& argument) {
    if (argument.size() <= 2) return {};
    return argument.substr(2);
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

// One field of a date: leading blanks, then digits only, and nothing after them.
bool date_field(std::string_view field, typed_number& n) {
    return scan_typed_number(field, n) && n.sign == 0 && n.end == field.size();
}

int32_t days_in_month(int32_t year, int32_t month) {
    static const int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(static_cast<uint32_t>(year))) return 29;
    return days[month - 1];
}

}  // namespace

int read_date_value(std::string_view value, date_bound& bound) {
    size_t first = value.find('-');
    size_t second = first == std::string_view::npos ? first : value.find('-', first + 1);
    if (second == std::string_view::npos || value.find('-', second + 1) != std::string_view::npos)
        return -1;
    typed_number fields[3];
    if (!date_field(value.substr(0, first), fields[0]) ||
        !date_field(value.substr(first + 1, second - first - 1), fields[1]) ||
        !date_field(value.substr(second + 1), fields[2])) {
        return -1;
    }
    // Month, day, year; a first field of four digits is a year written first,
    // year, month, day, as ISO 8601 and every Linux tool writes a date.
    bool iso = fields[0].digits >= 4;
    const typed_number& month = fields[iso ? 1 : 0];
    const typed_number& day = fields[iso ? 2 : 1];
    const typed_number& year = fields[iso ? 0 : 2];
    // Four digits or more are the year itself; one or two below 80 are this
    // century's; any other count from 1900 (94 is 1994, 105 is 2005).
    uint64_t full_year = year.magnitude;
    if (year.digits <= 2 && year.magnitude < 80) {
        full_year += 2000;
    } else if (year.digits < 4) {
        full_year += 1900;
    }
    if (full_year < 1980 || full_year > 2107) return -1;
    if (month.magnitude < 1 || month.magnitude > 12) return -1;
    int32_t y = static_cast<int32_t>(full_year);
    int32_t m = static_cast<int32_t>(month.magnitude);
    if (day.magnitude < 1 || day.magnitude > static_cast<uint64_t>(days_in_month(y, m))) return -1;
    bound.month = static_cast<uint16_t>(m);
    bound.day = static_cast<uint16_t>(day.magnitude);
    bound.year = static_cast<uint16_t>(y - 1980);
    return 0;
}

int parse_date_option(const std::string& argument) {
    date_bound* bound = bound_for(option_letter(argument));
    if (!bound || bound == &g_filters.age_date) return -1;
    return read_date_value(option_value(argument), *bound);
}

int parse_age_option(const std::string& argument) {
    // Nothing (blanks at most) is today; else a number of days, "+" allowed.
    std::string value = option_value(argument);
    int32_t age = 0;
    if (value.find_first_not_of(" \t\n\v\f\r") != std::string::npos) {
        typed_number n;
        if (!scan_typed_number(value, n) || n.sign == '-' || n.end != value.size()) return -1;
        age = n.magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n.magnitude);
    }
    int64_t moved = static_cast<int64_t>(g_reference_day) - age;
    if (moved < INT32_MIN) moved = INT32_MIN;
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
