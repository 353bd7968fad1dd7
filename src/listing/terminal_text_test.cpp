// Control characters of names shown on a terminal.
#include "listing/terminal_text.h"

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
        {"\xc2\xa0\xc2\x7f", "\xc2\xa0\xc2?"},        // U+00A0 stays; 0x7F after C2
        {"R\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5", "R\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5"},
        {"\x9b\xff\xc2", "\x9b\xff\xc2"},  // stray bytes: not U+0080-U+009F
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = "<";
        append_terminal_safe(out, c.text);
        EXPECT_EQ(out, "<" + c.shown);
        EXPECT_EQ(has_control_characters(c.text), c.text != c.shown);
    }
}
