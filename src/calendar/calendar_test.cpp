/*
 * Checks the conversion between calendar dates and day numbers, where 1 January of year 1 is day
 * 1, and the splitting of text into fields at a separator. Dates are turned into numbers and back,
 * first for known pairs and then for an unbroken run of days. The conversions keep no state, so
 * the tests can run in any order.
 */
#include "calendar/calendar.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(calendar, leap_years) {
    EXPECT_TRUE(is_leap_year(1996));
    EXPECT_TRUE(is_leap_year(2000));
    EXPECT_TRUE(is_leap_year(2400));
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_FALSE(is_leap_year(2100));
    EXPECT_FALSE(is_leap_year(1995));
}

// February counts as 30 days here, so March starts at 31 + 30 = 61 and later months are too high
// by one or two days until the caller corrects for the real February.
TEST(calendar, days_before_month_counts_a_thirty_day_february) {
    const uint32_t expected[] = {0, 31, 61, 92, 122, 153, 183, 214, 245, 275, 306, 336};
    for (uint32_t m = 1; m <= 12; ++m) EXPECT_EQ(days_before_month(m), expected[m - 1]) << m;
    // The argument is the number of complete years: 400 of them hold 400 * 365 + 97 leap days =
    // 146097.
    EXPECT_EQ(days_in_years(0), 0u);
    EXPECT_EQ(days_in_years(1), 365u);
    EXPECT_EQ(days_in_years(400), 146097u);
}

TEST(calendar, day_numbers) {
    struct {
        int32_t year, month, day, number;
    } cases[] = {
        {1, 1, 1, 1},          {1980, 1, 1, 722815}, {1995, 6, 15, 728459},
        {2000, 2, 29, 730179}, {2000, 3, 1, 730180}, {2024, 12, 31, 739251},
        {1, 12, 31, 365},      {4, 12, 31, 1461},    {1900, 3, 1, 693655},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(day_number(c.year, c.month, c.day), c.number)
            << c.year << '-' << c.month << '-' << c.day;
        int32_t y = 0, m = 0, d = 0;
        date_from_day_number(c.number, y, m, d);
        // Packs the date into one number, 1995-6-15 becoming 19950615, so one check covers all
        // three parts.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day) << c.number;
    }
}

TEST(calendar, round_trip_of_every_date_to_2999) {
    const int32_t month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int32_t expected = 0;
    for (int32_t year = 1; year <= 2999; ++year) {
        for (int32_t month = 1; month <= 12; ++month) {
            int32_t days = month_days[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
            for (int32_t day = 1; day <= days; ++day) {
                // Counted independently of the code under test: each existing date must be exactly
                // one more than the date before, across month ends and leap days too.
                ++expected;
                int32_t n = day_number(year, month, day);
                ASSERT_EQ(n, expected) << year << '-' << month << '-' << day;
                int32_t y = 0, m = 0, d = 0;
                date_from_day_number(n, y, m, d);
                ASSERT_TRUE(y == year && m == month && d == day)
                    << n << " gave " << y << '-' << m << '-' << d;
            }
        }
    }
}

TEST(calendar, day_numbers_out_of_range_are_clamped) {
    int32_t y = 0, m = 0, d = 0;
    for (int32_t n : {0, -1, -730000, INT32_MIN}) {
        date_from_day_number(n, y, m, d);
        EXPECT_TRUE(y == 1 && m == 1 && d == 1) << n;
    }
    int32_t ty = 0, tm = 0, td = 0;
    date_from_day_number(day_number_max, ty, tm, td);
    EXPECT_EQ(day_number(ty, tm, td), day_number_max);
    // y, m and d still hold 1-1-1 from the first loop, so a call that stored nothing would not
    // pass as clamping.
    for (int32_t n : {day_number_max + 1, INT32_MAX}) {
        date_from_day_number(n, y, m, d);
        EXPECT_TRUE(y == ty && m == tm && d == td) << n;
    }
}

// A separator at the end opens no further field, so "1-2-" has two, while empty fields before a
// separator count: "--95" has three.
TEST(calendar, count_fields) {
    struct {
        const char* text;
        int fields;
    } cases[] = {
        {"", 0},     {"1", 1}, {"1-2-3", 3}, {"1-2-3-", 3}, {"1-2-", 2},
        {"--95", 3}, {"-", 1}, {"1--3", 3},  {"-2-3", 3},   {"06/01/94", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(count_fields(c.text, '-'), c.fields) << '"' << c.text << '"';
}

TEST(calendar, nth_field) {
    struct {
        const char* text;
        int n;
        size_t max;
        const char* field;
    } cases[] = {
        {"A-BB-CCCC", 3, 3, "CCC"}, {"A-BB-CCCC", 1, 3, "A"}, {"A-BB-CCCC", 2, 3, "BB"},
        {"1-2", 3, 3, ""},          {"--95", 3, 3, "95"},     {"--95", 1, 3, ""},
        {"--95", 2, 3, ""},         {"", 1, 3, ""},           {"1-2-3", 4, 3, ""},
        {"12345", 1, 80, "12345"},
    };
    for (const auto& c : cases) {
        // The old text must be gone even when the field is absent or empty; both cases give an
        // empty result and false.
        std::string out = "stale";
        bool got = nth_field(c.text, c.n, out, '-', c.max);
        EXPECT_EQ(out, c.field) << c.text << " #" << c.n;
        EXPECT_EQ(got, *c.field != 0) << c.text << " #" << c.n;
    }
}

}  // namespace
