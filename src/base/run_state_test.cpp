#include <gtest/gtest.h>

#include "base/run_state.h"

TEST(run_state, reset_gives_start_values) {
    g_settings.totals = 1;
    reset_run_state();
    EXPECT_EQ(g_settings.totals, 0);
    EXPECT_EQ(g_screen.rows, 25);
}
