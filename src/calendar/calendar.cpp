// Date arithmetic on day numbers (the proleptic Gregorian calendar, 1 January
// of year 1 being day 1), and the splitting of option values into fields.
#include "calendar/calendar.h"

bool is_leap_year(uint32_t year) {
    if (year % 400 == 0) return true;
    return year % 4 == 0 && year % 100 != 0;
}

// Integer division gives the uneven month lengths: March is (9171 - 3007) / 100 = 61, or 31 + 30.
// Callers must correct for the real February.
uint32_t days_before_month(uint32_t month) {
    return (3057 * month - 3007) / 100;
}

uint32_t days_in_years(uint32_t years) {
    return 365 * years + years / 4 - years / 100 + years / 400;
}

int32_t day_number(int32_t year, int32_t month, int32_t day) {
    uint32_t n = days_in_years(static_cast<uint32_t>(year - 1)) +
                 days_before_month(static_cast<uint32_t>(month)) + static_cast<uint32_t>(day);
    if (month > 2) n -= is_leap_year(static_cast<uint32_t>(year)) ? 1 : 2;
    return static_cast<int32_t>(n);
}

void date_from_day_number(int32_t number, int32_t& year, int32_t& month, int32_t& day) {
    // Day numbers outside the range the conversion covers are taken as its
    // nearest end, so that no arithmetic overflows.
    if (number < 1) number = 1;
    if (number > day_number_max) number = day_number_max;
    uint32_t n = static_cast<uint32_t>(number);

    // The estimate from 146097 days in 400 years can be low but not high, so the loop only counts
    // up. Day 366 starts at year 1, whose 365 days are too few, and ends at year 2 with d = 1.
    uint32_t g = static_cast<uint32_t>(400 * number / 146097);
    while (days_in_years(g) < n) ++g;
    uint32_t d = n - days_in_years(g - 1);
    // Puts back the days February lacks, to suit the 30-day February of the month formula. In a
    // common year day 60 becomes 62, giving month 3 and day 62 - 61 = 1; in a leap year it stays
    // 60, giving 29 February.
    if (d >= 60) {
        if (!is_leap_year(g))
            d += 2;
        else if (d >= 61)
            d += 1;
    }
    uint32_t m = (100 * d + 3007) / 3057;
    year = static_cast<int32_t>(g);
    month = static_cast<int32_t>(m);
    day = static_cast<int32_t>(d - days_before_month(m));
}

int count_fields(const std::string& text, char delimiter) {
    if (text.empty()) return 0;
    int count = 0;
    for (char c : text)
        if (c == delimiter) ++count;
    if (count == 0) return 1;
    // Both "1-2" and "1-2-" have two fields.
    return text.back() == delimiter ? count : count + 1;
}

bool nth_field(const std::string& text, int n, std::string& out, char delimiter, size_t max) {
    size_t pos = 0;
    // With too few fields pos stops at the end of text, so out stays empty and the result is
    // false.
    for (int skip = 1; skip < n && pos < text.size(); ++skip) {
        size_t next = text.find(delimiter, pos);
        pos = next == std::string::npos ? text.size() : next + 1;
    }
    out.clear();
    while (pos < text.size() && text[pos] != delimiter && out.size() < max) out += text[pos++];
    return !out.empty();
}
