// Control characters and stray bytes shown on a terminal.
#include "base/terminal_text.h"

#include <gtest/gtest.h>

TEST(terminal_text, control_characters_show_as_one_question_mark_each) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"", ""},
        {"\x1b[2J", "?[2J"},
        {"a\tb\nc\rd", "a?b?c?d"},
        {std::string("\x01\x1f\x7f", 3), "???"},
        {" ~", " ~"},                                 // 0x20 and 0x7E are printable
        {"\xc2\x80x\xc2\x9b[2J\xc2\x9f", "?x?[2J?"},  // U+0080, U+009B (CSI), U+009F
        {"\xc2\xa0\xc2\x7f", "\xc2\xa0??"},           // U+00A0 stays; a lone C2, then 0x7F
        {"R\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5", "R\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5"},
        // Bytes outside a valid sequence, 8-bit C1 controls among them.
        {"\x9b\xff\xc2", "???"},
        {"caf\xe9 \x80\x9f.txt", "caf? ??.txt"},
        {"\xe6\x97 \xed\xa0\x80 \xf0\x9f\x98\x80", "?? ??? \xf0\x9f\x98\x80"},  // cut, surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = "<";
        append_terminal_safe(out, c.text);
        EXPECT_EQ(out, "<" + c.shown);
        EXPECT_EQ(unsafe_on_terminal(c.text), c.text != c.shown);
    }
}

TEST(terminal_text, line_ends_kept_for_whole_messages) {
    std::string out;
    append_terminal_safe(out, "Cannot search E:\\\x1b]0;x\x07 (denied)\r\n\n", true);
    EXPECT_EQ(out, "Cannot search E:\\?]0;x? (denied)\r\n\n");
    EXPECT_FALSE(unsafe_on_terminal("Drives E will be searched.\r\n", true));
    EXPECT_TRUE(unsafe_on_terminal("Drives E will be searched.\r\n"));
}
