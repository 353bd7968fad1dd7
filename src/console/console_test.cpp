/*
 * Checks console output and key waits with messages redirected into a string, then the fallbacks
 * used when no terminal is attached.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "host/terminal.h"

namespace {

TEST(console, capture_takes_the_bytes_exactly_and_counts_waits) {
    std::string text;
    int waits = 0;
    console_capture(&text, &waits);
    console_write("Searching drive %s\r\n", "E:");
    console_write("%d-%d\n", 6, 94);
    console_write("%s", std::string(2000, 'x').c_str());  // longer than any fixed buffer
    EXPECT_EQ(wait_key(), 0);
    EXPECT_EQ(wait_key(), 0);
    // Capture holds pointers to the local text and waits, so it must end before they go out of
    // scope.
    console_capture(nullptr, nullptr);
    EXPECT_EQ(text, "Searching drive E:\r\n6-94\n" + std::string(2000, 'x'));
    EXPECT_EQ(waits, 2);
}

TEST(console, without_a_terminal_no_wait_and_the_standard_geometry) {
    terminal_attach(-1);
    EXPECT_EQ(wait_key(), -1);
    screen_geometry g;
    // Starts from wrong sizes to show that the defaults are really written.
    g.rows = 3;
    g.columns = 3;
    read_screen_geometry(g);
    EXPECT_EQ(g.rows, 25);
    EXPECT_EQ(g.columns, 80);
    set_text_mode(1);
}

}  // namespace
