// The one reset reaches the state every module keeps between entries and runs.
#include <gtest/gtest.h>

#include "base/run_state.h"
#include "driver/options.h"
#include "driver/totals.h"
#include "listing/destination.h"
#include "listing/template.h"
#include "search/drives.h"
#include "search/metaphone.h"
#include "search/select.h"

TEST(run_reset, puts_back_every_module_state) {
    reset_run_state();
    run_clock(2);  // a stop mark long after the start mark of 0
    ASSERT_GT(run_clock(3), 0);
    g_widths.name_width = 7;
    g_page_lines = 12;
    g_sound_key[0] = 'S';
    g_pattx = 3;
    g_template_args = {2, 4};
    g_local_drives_found = "C";
    g_lan_drives_found = "L";
    g_cdrom_drives_found = "R";

    reset_run_state();
    EXPECT_EQ(g_widths.name_width, 0);
    EXPECT_EQ(g_page_lines, 0);
    EXPECT_STREQ(g_sound_key, "");
    EXPECT_EQ(g_pattx, 0);
    EXPECT_TRUE(g_template_args.empty());
    EXPECT_EQ(g_local_drives_found + g_lan_drives_found + g_cdrom_drives_found, "");
    EXPECT_EQ(run_clock(3), 0);
}
