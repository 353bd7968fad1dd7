/*
 * Checks the banner, the usage text and the long options' help by capturing what they print and
 * comparing it with fixed text, line counts and widths. The console form is captured through
 * console_capture, which also counts key waits. The --help form is captured from standard output
 * and compared with a text built from the console form, so the two cannot drift apart. Each
 * capture is taken off again before its target string goes out of scope.
 */
#include "driver/usage.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "driver/long_options.h"

namespace {

// Gives the console form of the usage text and sets waits to the number of key waits met on the
// way. It ends by removing the capture, so a caller must set up its own only afterwards.
std::string captured_usage(int& waits) {
    std::string text;
    waits = 0;
    console_capture(&text, &waits);
    show_usage(0);
    console_capture(nullptr, nullptr);
    return text;
}

// The search resumes one character after each hit, so overlapping matches count as well; "\r\n"
// cannot overlap itself.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(usage, banner_has_nine_lines_the_first_names_the_version) {
    std::string text;
    console_capture(&text, nullptr);
    show_banner();
    console_capture(nullptr, nullptr);
    EXPECT_EQ(count_of(text, "\r\n"), 9u);
    EXPECT_EQ(text.rfind("Vekscan 1.1", 0), 0u);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), banner_version_line());
    // The emblem is a closed frame: every line is as wide as the top one.
    size_t start = text.find("\r\n") + 2;
    size_t width = 0;
    for (int line = 0; line < 8; ++line) {
        size_t end = text.find("\r\n", start);
        std::string row = text.substr(start, end - start);
        size_t glyphs = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a box character of
        // three bytes counts as one glyph.
        for (unsigned char c : row) glyphs += (c & 0xC0) != 0x80;
        if (line == 0) width = glyphs;
        EXPECT_EQ(glyphs, width) << row;
        EXPECT_LE(glyphs, 79u);
        start = end + 2;
    }
}

TEST(usage, text_with_two_waits) {
    int waits = 0;
    std::string text = captured_usage(waits);
    // One wait comes from the key prompt, the other follows the MORE OPTIONS line.
    EXPECT_EQ(waits, 2);
    // Banner 9 lines, 46 usage lines, two of them with an empty line behind.
    EXPECT_EQ(count_of(text, "\r\n"), 9u + 46u + 2u);
    EXPECT_NE(text.find("\r\nUsage: VEK [options] [item(s)-to-list] [options]\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("  2) \\Directory-name\\\r\n  3) Drive-letter:\\Directory-name\\file-spec"),
              std::string::npos);
    // Spelling is compared to the letter, so an edit to these usage lines must be made here too.
    EXPECT_NE(text.find("muitiple times.\r\n      E.G.  *a*dd.dat ??add.dat\r\n"
                        "  PRESS ANY KEY FOR MORE.....\r\n  OPTIONS ARE:\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("mask\r\n  MORE OPTIONS:\r\n  /OF"), std::string::npos);
    const std::string last = "             VEK E:[*add*,*zub*]/FILEe:\\data\\vek.out\r\n";
    // Nothing may follow the last example here: the pointer to the manual belongs to --help alone.
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(usage, help_goes_to_standard_output_without_waits_or_carriage_returns) {
    int waits = 0;
    std::string expected = captured_usage(waits);
    std::string console;
    waits = 0;
    console_capture(&console, &waits);
    testing::internal::CaptureStdout();
    show_usage(1);
    std::string out = testing::internal::GetCapturedStdout();
    console_capture(nullptr, nullptr);
    // The console's text less its key prompt, with the pointer to the manual
    // at the end.
    const std::string prompt = "  PRESS ANY KEY FOR MORE.....\r\n";
    // Erasing at npos would throw, so the test stops here if the prompt is not found.
    ASSERT_NE(expected.find(prompt), std::string::npos);
    expected.erase(expected.find(prompt), prompt.size());
    expected +=
        "  See man vek for /STATS, /0, /25, /50, the template codes $H and $M, -V\r\n"
        "  and the long options:\r\n";
    expected += long_options_help();
    std::string unix_lines;
    for (size_t i = 0; i < expected.size(); ++i) {
        // The same rule as in usage_put: "a\r\nb" becomes "a\nb", while a carriage return without
        // a line feed stays.
        if (expected[i] == '\r' && i + 1 < expected.size() && expected[i + 1] == '\n') continue;
        unix_lines += expected[i];
    }
    EXPECT_EQ(out, unix_lines);
    EXPECT_EQ(console, "");
    EXPECT_EQ(waits, 0);
}

TEST(usage, long_options_help_has_one_column_of_words_within_79_columns) {
    std::string text = long_options_help();
    size_t column = std::string::npos;
    size_t rows = 0;
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2, ++rows) {
        std::string row = text.substr(start, end - start);
        ASSERT_EQ(row.rfind("    --", 0), 0u) << row;
        // The first double space after the indent ends the option, and the next non-blank starts
        // its words: in "    --ab  text" the gap is at 8 and the words at 10.
        size_t words = row.find("  ", 4);
        ASSERT_NE(words, std::string::npos) << row;
        words = row.find_first_not_of(' ', words);
        // The first row sets the column that the other rows must keep.
        if (column == std::string::npos) column = words;
        EXPECT_EQ(words, column) << row;
        EXPECT_LE(row.size(), 79u) << row;
    }
    EXPECT_EQ(rows, 5u);
}

}  // namespace
