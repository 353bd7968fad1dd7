/*
 * Checks how a long option is split into name and value, and what taking one does to the run. One
 * test looks up a table of spellings through find_long_option and is_long_option and changes no
 * run state. The other passes arguments to take_long_option with the console captured, so it
 * resets the run state first and again at the end.
 */
#include "driver/long_options.h"

#include <gtest/gtest.h>

#include "base/run_state.h"
#include "console/console.h"

namespace {

struct spelled {
    const char* arg;
    bool found;
    const char* value;
    bool has_value;
};

TEST(long_options, names_are_read_whole_with_or_without_a_value) {
    const spelled cases[] = {
        {"--skip-dir=node_modules", true, "node_modules", true},
        {"--skip-dir=a=b", true, "a=b", true},  // the first "=" ends the name
        {"--skip-dir=", true, "", true},
        {"--skip-dir", true, "", false},
        {"--skip-dirs=x", false, "", false},
        {"--skip", false, "", false},  // no abbreviations
        {"--SKIP-DIR=x", false, "", false},
        {"-skip-dir=x", false, "", false},
        {"---skip-dir=x", false, "", false},
        {"skip-dir=x", false, "", false},
        {"--", false, "", false},
        {"/skip-dir=x", false, "", false},
    };
    for (const spelled& c : cases) {
        SCOPED_TRACE(c.arg);
        std::string_view value;
        bool has_value = false;
        const long_option* option = find_long_option(c.arg, value, has_value);
        EXPECT_EQ(option != nullptr, c.found);
        EXPECT_EQ(is_long_option(c.arg), c.found);
        // A miss returns null before value and has_value are written, so there is nothing to
        // compare.
        if (!option) continue;
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(has_value, c.has_value);
    }
}

TEST(long_options, skip_dir_adds_a_pattern_each_time_and_refuses_paths) {
    reset_run_state();
    std::string text;
    console_capture(&text, nullptr);
    EXPECT_TRUE(take_long_option("--skip-dir=node_modules"));
    EXPECT_TRUE(take_long_option("--skip-dir=.Git"));
    // True means taken, not accepted: a refused value still belongs to the option, so the option
    // pass does not go on to call it unknown.
    EXPECT_TRUE(take_long_option("--skip-dir=a/b"));
    EXPECT_TRUE(take_long_option("--skip-dir"));
    // The table spells it "color", so this is no row and prints nothing.
    EXPECT_FALSE(take_long_option("--colour"));
    console_capture(nullptr, nullptr);
    EXPECT_EQ(g_settings.skip_dirs, (std::vector<std::string>{"node_modules", ".Git"}));
    EXPECT_EQ(text, "Not a valid value: --skip-dir=a/b\r\nNot a valid value: --skip-dir\r\n");
    reset_run_state();
    EXPECT_TRUE(g_settings.skip_dirs.empty());
}

}  // namespace
