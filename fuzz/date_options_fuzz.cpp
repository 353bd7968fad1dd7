// Fuzzes the date-value parsing: the input, after a first byte that picks the
// option, is the value of /G, /L, /= or /#. The stored bounds, the echo line and
// the field helpers are exercised on it, and the day-number conversion on the
// numbers the input spells.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/run_state.h"
#include "calendar/calendar.h"
#include "calendar/date_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    reset_run_state();
    g_reference_day = 728459;  // 15 June 1995

    static const char* prefixes[] = {"/G", "/L", "/=", "/#"};
    std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string argument = prefixes[data[0] & 3] + value;
    if (data[0] & 3) {
        // A value taken as a date is one: a real day of 1980-2107.
        const date_bound& b = argument[1] == 'L' ? g_filters.max_date : g_filters.exact_date;
        if (parse_date_option(argument) == 0 &&
            (b.month < 1 || b.month > 12 || b.day < 1 || b.day > 31 || b.year > 127))
            __builtin_trap();
    } else {
        parse_age_option(argument);
    }
    std::string echo = date_option_echo(argument);
    if (echo.size() > 200) __builtin_trap();

    // A second age moves the reference day on from where the first left it.
    parse_age_option(argument);
    date_option_echo("/#");

    int fields = count_fields(value, '-');
    for (int n = 0; n <= fields + 1 && n < 64; ++n) {
        std::string out;
        bool any = nth_field(value, n, out, '-', 3);
        if (out.size() > 3 || any != !out.empty()) __builtin_trap();
    }

    // Every day number converts to a date whose day number is the same, within
    // the range the conversion covers.
    if (size >= 5) {
        int32_t n = static_cast<int32_t>(static_cast<uint32_t>(data[1]) << 24 |
                                         static_cast<uint32_t>(data[2]) << 16 |
                                         static_cast<uint32_t>(data[3]) << 8 | data[4]);
        int32_t year = 0, month = 0, day = 0;
        date_from_day_number(n, year, month, day);
        if (n >= 1 && n <= day_number_max && day_number(year, month, day) != n) __builtin_trap();
    }
    return 0;
}
