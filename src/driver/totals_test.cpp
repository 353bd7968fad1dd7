// Comma grouping, the rate formula, the run clock and the two reports.
#include "driver/totals.h"

#include <gtest/gtest.h>

#include "base/run_state.h"
#include "console/console.h"

namespace {

// A comma goes in before index i when the digits left, size minus i, are a multiple of three. In
// "12345" that holds only at i = 2, where three are left. The i > 0 condition keeps "123456" from
// starting with a comma, and the last row is the largest uint64_t.
TEST(add_commas, groups_from_the_right) {
    const struct {
        const char* digits;
        const char* grouped;
    } rows[] = {
        {"", ""},
        {"0", "0"},
        {"999", "999"},
        {"1000", "1,000"},
        {"12345", "12,345"},
        {"123456", "123,456"},
        {"1234567", "1,234,567"},
        {"18446744073709551615", "18,446,744,073,709,551,615"},
    };
    for (const auto& r : rows) EXPECT_EQ(add_commas(r.digits), r.grouped) << r.digits;
}

// Integer division drops the remainder before the multiplication: 2500 / 1200 is 2, so the rate is
// 200 and not 208, and 150 / 200 is 0.
TEST(items_per_second, divides_first_then_multiplies) {
    const struct {
        uint64_t items;
        int64_t elapsed;
        uint64_t rate;
    } rows[] = {
        {2500, 1200, 200}, {150, 200, 0}, {200, 200, 100},
        {0, 0, 0},         {7, 0, 700},  // shorter than one hundredth counts as one
        {7, -5, 700},                    // never divides by a negative time either
    };
    for (const auto& r : rows) {
        EXPECT_EQ(items_per_second(r.items, r.elapsed), r.rate) << r.items << "/" << r.elapsed;
    }
}

// Both marks may fall in the same hundredth, so zero has to pass; the monotonic clock rules out
// less. Actions 0 and 4 reach the default branch.
TEST(run_clock, elapsed_is_stop_minus_start_and_never_negative) {
    EXPECT_EQ(run_clock(1), 0);
    EXPECT_EQ(run_clock(2), 0);
    EXPECT_GE(run_clock(3), 0);
    EXPECT_EQ(run_clock(0), 0);
    EXPECT_EQ(run_clock(4), 0);
}

// The capture holds pointers to this fixture's members, so TearDown must detach it before they are
// destroyed. Resetting on both sides keeps counts and settings from leaking between tests.
class reports : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_run_state();
        console_capture(&text, &waits);
    }
    void TearDown() override {
        console_capture(nullptr, nullptr);
        reset_run_state();
    }
    std::string text;
    int waits = 0;
};

TEST_F(reports, totals_line_holds_64_bit_counts) {
    print_totals();
    EXPECT_EQ(text, "\nTotal Files Found = 0 Size=0\r\n");
    text.clear();
    // Both values exceed 32 bits, so a narrower type or format would show. Only the size is
    // grouped with commas.
    g_stats.files_found = 5000000000u;
    g_stats.total_size = 6000000000000u;
    print_totals();
    EXPECT_EQ(text, "\nTotal Files Found = 5000000000 Size=6,000,000,000,000\r\n");
}

TEST_F(reports, statistics_on_the_screen_wait_for_a_key_first) {
    g_stats.dirs_processed = 500;
    g_stats.files_processed = 2000;
    // 500 + 2000 items over 1200 hundredths: 2500 / 1200 = 2, times 100 is 200.
    print_stats(1200);
    EXPECT_EQ(text,
              "Press any key to see Stats.\r\n"
              "Execution time was 1200 hundredths of seconds.\r\n"
              "500 Directories processed and 2000 Files processed.\r\n"
              "Approximately 200 Items Processed per second.\r\n");
    EXPECT_EQ(waits, 1);
}

TEST_F(reports, statistics_with_a_listing_file_do_not_wait) {
    // A nonzero output_to_file skips both the prompt and wait_key.
    g_settings.output_to_file = 1;
    g_stats.files_processed = 3;
    // Zero elapsed is printed as it is but counts as one hundredth in the rate: 3 / 1 * 100 = 300.
    print_stats(0);
    EXPECT_EQ(text,
              "Execution time was 0 hundredths of seconds.\r\n"
              "0 Directories processed and 3 Files processed.\r\n"
              "Approximately 300 Items Processed per second.\r\n");
    EXPECT_EQ(waits, 0);
}

}  // namespace
