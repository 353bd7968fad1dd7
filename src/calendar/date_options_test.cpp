#include "calendar/date_options.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "calendar/calendar.h"

namespace {

std::string words(const date_bound& b) {
    return std::to_string(b.month) + "," + std::to_string(b.day) + "," +
           std::to_string(static_cast<int16_t>(b.year));
}

// Parses one option as the option pass does and gives its echo line.
std::string apply(const std::string& argument) {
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
        {"/G06-01-80", "6,1,0", "Greater or Equal to 6-1-80"},
        {"/G13-45-95", "13,45,15", "Greater or Equal to 13-45-95"},
        {"/G06-01-1994", "6,1,119", "Greater or Equal to 6-1-199"},
        {"/GAB-CD-EF", "0,0,-80", "Greater or Equal to 0-0-0"},
        {"/G--95", "0,0,15", "Greater or Equal to 0-0-95"},
        {"/L06-01-79", "6,1,-1", "Less or Equal to 6-1-79"},
        {"/G 6- 1- 95", "6,1,15", "Greater or Equal to 6-1-95"},
        {"/L01-02-207", "1,2,127", "Less or Equal to 1-2-207"},
    };
    for (const auto& c : cases) {
        reset_run_state();
        std::string echo = apply(c.argument);
        const date_bound& b = c.argument[1] == 'G'   ? g_filters.min_date
                              : c.argument[1] == 'L' ? g_filters.max_date
                                                     : g_filters.exact_date;
        EXPECT_EQ(words(b), c.stored) << c.argument;
        EXPECT_EQ(echo, std::string("Looking for file with dates ") + c.echo + "\r\n")
            << c.argument;
    }
}

TEST(date_options, malformed_values_keep_the_earlier_bound) {
    reset_run_state();
    EXPECT_EQ(apply("/G"), "Looking for file with dates Greater or Equal to 0-0-80\r\n");
    EXPECT_EQ(apply("/L"), "Looking for file with dates Less or Equal to 0-0-80\r\n");
    EXPECT_EQ(apply("/="), "Looking for file with dates Equal to 0-0-80\r\n");
    parse_date_option("/G06-01-94");
    for (const char* bad : {"/G06/01/94", "/G06-01", "/G06-01-94-12", "/G", "/G-"}) {
        EXPECT_EQ(apply(bad), "Looking for file with dates Greater or Equal to 6-1-94\r\n") << bad;
        EXPECT_EQ(words(g_filters.min_date), "6,1,14") << bad;
    }
    EXPECT_EQ(words(g_filters.max_date), "0,0,0");
    EXPECT_EQ(words(g_filters.exact_date), "0,0,0");
    EXPECT_EQ(g_filters.age_set, 0);
    // A later well-formed value replaces the bound.
    parse_date_option("/G07-04-96");
    EXPECT_EQ(words(g_filters.min_date), "7,4,16");
}

TEST(date_options, long_values_are_cut_to_the_working_buffer) {
    reset_run_state();
    // Only the first 79 characters of a value count: here the third field.
    std::string value = "06-01-94";
    std::string argument = "/G" + value + std::string(79 - value.size(), ' ') + "-12";
    parse_date_option(argument);
    EXPECT_EQ(words(g_filters.min_date), "6,1,14");
    parse_date_option("/L" + std::string(100000, '-'));
    EXPECT_EQ(words(g_filters.max_date), "0,0,0");
}

TEST(date_options, age_moves_the_reference_day_back) {
    struct {
        const char* argument;
        const char* stored;
        const char* echo;
    } cases[] = {
        {"/#30", "5,16,15", "5-16-95"},     {"/#", "6,15,15", "6-15-95"},
        {"/#0", "6,15,15", "6-15-95"},      {"/#ABC", "6,15,15", "6-15-95"},
        {"/#-17", "7,2,15", "7-2-95"},      {"/#5644", "1,1,0", "1-1-80"},  // 1 January 1980
        {"/#5645", "12,31,-1", "12-31-79"},                                 // before 1980
    };
    for (const auto& c : cases) {
        reset_run_state();
        g_reference_day = day_number(1995, 6, 15);
        std::string echo = apply(c.argument);
        EXPECT_EQ(g_filters.age_set, 1) << c.argument;
        EXPECT_EQ(words(g_filters.age_date), c.stored) << c.argument;
        EXPECT_EQ(echo, std::string("Looking for file with dates Greater or Equal to ") + c.echo +
                            "\r\n");
    }
}

TEST(date_options, ages_add_up) {
    reset_run_state();
    g_reference_day = day_number(1995, 6, 15);
    parse_age_option("/#5");
    EXPECT_EQ(apply("/#7"), "Looking for file with dates Greater or Equal to 6-3-95\r\n");
    EXPECT_EQ(g_reference_day, day_number(1995, 6, 3));
}

TEST(date_options, huge_ages_saturate) {
    reset_run_state();
    g_reference_day = day_number(1995, 6, 15);
    // Far beyond a 32-bit number: the age saturates and the reference day stops at its limit.
    parse_age_option("/#99999999999");
    EXPECT_EQ(g_reference_day, day_number(1995, 6, 15) - INT32_MAX);
    EXPECT_EQ(words(g_filters.age_date), "1,1,-1979");
    parse_age_option("/#99999999999");
    EXPECT_EQ(g_reference_day, INT32_MIN);
    EXPECT_EQ(words(g_filters.age_date), "1,1,-1979");

    reset_run_state();
    g_reference_day = day_number(1995, 6, 15);
    parse_age_option("/#-99999999999999999999");
    EXPECT_EQ(g_reference_day, INT32_MAX);
    int32_t y = 0, m = 0, d = 0;
    date_from_day_number(day_number_max, y, m, d);
    EXPECT_EQ(static_cast<int16_t>(g_filters.age_date.year), y - 1980);
    parse_age_option("/#" + std::string(100000, '9'));
    EXPECT_EQ(g_reference_day, 0);
}

}  // namespace
