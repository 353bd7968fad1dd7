#include "calendar/date_options.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "calendar/calendar.h"

namespace {

std::string words(const date_bound& b) {
    // The year word is unsigned in storage; the cast shows years before 1980 as negative, so 1979,
    // stored as 65535, reads as -1.
    return std::to_string(b.month) + "," + std::to_string(b.day) + "," +
           std::to_string(static_cast<int16_t>(b.year));
}

// Parses one option as the option pass does and gives its echo line.
std::string apply(const std::string& argument) {
    // The parse result is dropped on purpose: the echo shows the bound as it stands afterwards,
    // whether or not the value was accepted.
    if (argument[1] == '#')
        parse_age_option(argument);
    else
        parse_date_option(argument);
    return date_option_echo(argument);
}

TEST(date_options, bounds_and_echoes) {
    struct {
        const char* argument;
        const char* stored;  // month, day, signed year word of the bound the option sets
        const char* echo;
    } cases[] = {
        {"/G06-01-94", "6,1,14", "Greater or Equal to 6-1-94"},
        {"/L06-05-94", "6,5,14", "Less or Equal to 6-5-94"},
        {"/=12-25-105", "12,25,25", "Equal to 12-25-105"},
        {"/G06-01-80", "6,1,0", "Greater or Equal to 6-1-80"},  // 1980: no bound
        {"/G1-1-080", "1,1,0", "Greater or Equal to 1-1-80"},   // three digits count from 1900
        {"/G06-01-1994", "6,1,14", "Greater or Equal to 6-1-94"},
        {"/G06-01-2024", "6,1,44", "Greater or Equal to 6-1-124"},
        {"/G06-01-24", "6,1,44", "Greater or Equal to 6-1-124"},  // two digits below 80
        {"/G6-1-5", "6,1,25", "Greater or Equal to 6-1-105"},
        {"/L06-01-79", "6,1,99", "Less or Equal to 6-1-179"},
        {"/G 6- 1- 95", "6,1,15", "Greater or Equal to 6-1-95"},
        {"/L01-02-207", "1,2,127", "Less or Equal to 1-2-207"},
        {"/L12-31-2107", "12,31,127", "Less or Equal to 12-31-207"},
        {"/=02-29-2024", "2,29,44", "Equal to 2-29-124"},
        {"/=02-29-2000", "2,29,20", "Equal to 2-29-100"},
        {"/G04-30-001980", "4,30,0", "Greater or Equal to 4-30-80"},
        // A four-digit first field is the year: year, month, day.
        {"/G2026-12-01", "12,1,46", "Greater or Equal to 12-1-126"},
        {"/L1994-6-5", "6,5,14", "Less or Equal to 6-5-94"},
        {"/=2024-02-29", "2,29,44", "Equal to 2-29-124"},
        {"/G 1995- 3-15", "3,15,15", "Greater or Equal to 3-15-95"},
    };
    for (const auto& c : cases) {
        reset_run_state();
        const date_bound& b = c.argument[1] == 'G'   ? g_filters.min_date
                              : c.argument[1] == 'L' ? g_filters.max_date
                                                     : g_filters.exact_date;
        EXPECT_EQ(parse_date_option(c.argument), 0) << c.argument;
        EXPECT_EQ(words(b), c.stored) << c.argument;
        EXPECT_EQ(date_option_echo(c.argument),
                  std::string("Looking for file with dates ") + c.echo + "\r\n")
            << c.argument;
    }
}

TEST(date_options, values_that_are_no_date_keep_the_earlier_bound) {
    reset_run_state();
    EXPECT_EQ(apply("/G"), "Looking for file with dates Greater or Equal to 0-0-80\r\n");
    EXPECT_EQ(apply("/L"), "Looking for file with dates Less or Equal to 0-0-80\r\n");
    EXPECT_EQ(apply("/="), "Looking for file with dates Equal to 0-0-80\r\n");
    parse_date_option("/G06-01-94");
    const char* const bad[] = {
        "/G06/01/94",
        "/G06-01",
        "/G06-01-94-12",
        "/G",
        "/G-",
        "/G6-1-95-",
        "/G--95",
        "/GAB-CD-EF",
        "/G+6-1-95",
        "/G6 -1-95",
        "/G06-01-95 ",
        "/G6-1-9x",
        "/G13-45-95",    // no month 13
        "/G00-10-95",    // no month 0
        "/G04-31-95",    // April has 30 days
        "/G02-29-2023",  // not a leap year
        "/G02-30-2024",  // a leap year's February has 29
        "/G06-00-95",    // no day 0
        "/G06-01-1979",  // before the first packed date
        "/G06-01-2108",  // after the last
        "/G06-01-208",   // 2108
        "/G06-01-0024",  // four digits are the year itself
        "/G06-01-99999999999999999999999",
        "/G2026-13-01",  // year first: no month 13
        "/G2026-02-30",
        "/G1979-12-31",
        "/G0094-06-01",  // four digits: the year 94 itself
        "/G12026-01-01",
        "/G01-12-2026-",
    };
    for (const char* argument : bad) {
        EXPECT_EQ(parse_date_option(argument), -1) << argument;
        EXPECT_EQ(date_option_echo(argument),
                  "Looking for file with dates Greater or Equal to 6-1-94\r\n")
            << argument;
        EXPECT_EQ(words(g_filters.min_date), "6,1,14") << argument;
    }
    EXPECT_EQ(words(g_filters.max_date), "0,0,0");
    EXPECT_EQ(words(g_filters.exact_date), "0,0,0");
    EXPECT_EQ(g_filters.age_set, 0);
    // A later date replaces the bound.
    parse_date_option("/G07-04-96");
    EXPECT_EQ(words(g_filters.min_date), "7,4,16");
}

TEST(date_options, long_values_are_read_whole) {
    reset_run_state();
    // What stands past the 79th character still belongs to the value.
    std::string value = "06-01-94";
    // Blanks fill the value up to 79 characters, so the third "-" stands just beyond them; a date
    // has exactly two, and the value is refused.
    EXPECT_EQ(parse_date_option("/G" + value + std::string(79 - value.size(), ' ') + "-12"), -1);
    EXPECT_EQ(parse_date_option("/L" + std::string(100000, '-')), -1);
    // Blanks before a field are skipped however many there are, so this is still 1 June 1994.
    EXPECT_EQ(parse_date_option("/L" + std::string(100000, ' ') + "6-1-94"), 0);
    EXPECT_EQ(words(g_filters.min_date), "0,0,0");
    EXPECT_EQ(words(g_filters.max_date), "6,1,14");
}

// 15 June 1995 is day 728459. Taking off 5644 gives 722815, which is 1 January 1980 with year word
// 0; one day more gives 31 December 1979 with year word -1. An age of nothing or only blanks
// leaves the day as it is.
TEST(date_options, age_moves_the_reference_day_back) {
    struct {
        const char* argument;
        const char* stored;
        const char* echo;
    } cases[] = {
        {"/#30", "5,16,15", "5-16-95"},     {"/#", "6,15,15", "6-15-95"},
        {"/#0", "6,15,15", "6-15-95"},      {"/#+30", "5,16,15", "5-16-95"},
        {"/# 1", "6,14,15", "6-14-95"},     {"/#  ", "6,15,15", "6-15-95"},
        {"/#5644", "1,1,0", "1-1-80"},       // 1 January 1980
        {"/#5645", "12,31,-1", "12-31-79"},  // before 1980
    };
    for (const auto& c : cases) {
        reset_run_state();
        // Set again for each case, since a successful parse moves it and the next age would
        // otherwise count from the moved day.
        g_reference_day = day_number(1995, 6, 15);
        EXPECT_EQ(parse_age_option(c.argument), 0) << c.argument;
        EXPECT_EQ(g_filters.age_set, 1) << c.argument;
        EXPECT_EQ(words(g_filters.age_date), c.stored) << c.argument;
        EXPECT_EQ(
            date_option_echo(c.argument),
            std::string("Looking for file with dates Greater or Equal to ") + c.echo + "\r\n");
    }
}

// A minus sign is refused even before 0, and so are a "+" without digits and a blank after the
// number.
TEST(date_options, values_that_are_no_age_move_nothing) {
    for (const char* argument : {"/#ABC", "/#-17", "/#-0", "/#5D", "/#1.5", "/#+", "/#3 "}) {
        reset_run_state();
        g_reference_day = day_number(1995, 6, 15);
        EXPECT_EQ(parse_age_option(argument), -1) << argument;
        EXPECT_EQ(g_reference_day, day_number(1995, 6, 15)) << argument;
        EXPECT_EQ(g_filters.age_set, 0) << argument;
        // Parses the refused value a second time; age_date is still all zero, which echoes as
        // 0-0-80.
        EXPECT_EQ(apply(argument), "Looking for file with dates Greater or Equal to 0-0-80\r\n");
    }
}

TEST(date_options, ages_add_up) {
    reset_run_state();
    g_reference_day = day_number(1995, 6, 15);
    parse_age_option("/#5");
    // The second age counts from the day the first one left: 15 June less 5 is 10 June, less 7
    // more is 3 June.
    EXPECT_EQ(apply("/#7"), "Looking for file with dates Greater or Equal to 6-3-95\r\n");
    EXPECT_EQ(g_reference_day, day_number(1995, 6, 3));
}

TEST(date_options, huge_ages_saturate) {
    reset_run_state();
    g_reference_day = day_number(1995, 6, 15);
    // Far beyond a 32-bit number: the age saturates and the reference day stops at its limit.
    parse_age_option("/#99999999999");
    // The age is cut to INT32_MAX; 728459 less that is still just above INT32_MIN, so this first
    // step needs no limit on the day.
    EXPECT_EQ(g_reference_day, day_number(1995, 6, 15) - INT32_MAX);
    // Day numbers below 1 convert to 1 January of year 1, so the year word is 1 - 1980 = -1979.
    EXPECT_EQ(words(g_filters.age_date), "1,1,-1979");
    // This second step would pass below INT32_MIN. The subtraction is done in 64 bits and then
    // limited, so it stops there instead of overflowing.
    parse_age_option("/#99999999999");
    EXPECT_EQ(g_reference_day, INT32_MIN);
    EXPECT_EQ(words(g_filters.age_date), "1,1,-1979");

    // A negative age is none, however long.
    EXPECT_EQ(parse_age_option("/#-99999999999999999999"), -1);
    EXPECT_EQ(g_reference_day, INT32_MIN);
    reset_run_state();
    g_reference_day = day_number(1995, 6, 15);
    EXPECT_EQ(parse_age_option("/#" + std::string(100000, '9')), 0);
    EXPECT_EQ(g_reference_day, day_number(1995, 6, 15) - INT32_MAX);
}

}  // namespace
