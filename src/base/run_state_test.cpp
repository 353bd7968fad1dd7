// The run records and the one reset that puts them, and every registered
// module's state, back.
#include "base/run_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_trace;  // what the registered resets did, in order

}  // namespace

TEST(run_state, reset_gives_start_values) {
    g_settings.totals = 1;
    g_screen.rows = 50;
    g_item.patterns[3] = "X";
    reset_run_state();
    EXPECT_EQ(g_settings.totals, 0);
    EXPECT_EQ(g_screen.rows, 25);
    EXPECT_EQ(g_item.patterns[3], "");
}

TEST(run_state, registered_resets_run_at_every_reset_in_order) {
    EXPECT_EQ(register_reset([] { g_trace += 'a'; }), 1);
    register_reset([] { g_trace += 'b'; });
    g_trace.clear();
    reset_run_state();
    EXPECT_EQ(g_trace, "ab");
    reset_run_state();
    EXPECT_EQ(g_trace, "abab");
}
