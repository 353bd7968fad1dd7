// The iconv wrapper: code page 932 as the C library ships it, and the safe
// failures that leave the text to the caller.
#include "host/charset.h"

#include <gtest/gtest.h>

namespace {

TEST(charset, converts_code_page_932_to_utf8) {
    charset_converter cp932{"CP932"};
    std::string out;
    // ASCII as it is, "\" included; a second byte 0x5C or a-z is part of its
    // character; half-width katakana are single bytes.
    ASSERT_TRUE(charset_to_utf8(cp932, "a\\b~\x95\x5C\x83\x63\x82\x61\xB1", out));
    EXPECT_EQ(out, "a\\b~\xE8\xA1\xA8\xE3\x83\x84\xEF\xBC\xA2\xEF\xBD\xB1");  // a\b~表ツＢｱ
    ASSERT_TRUE(charset_to_utf8(cp932, "", out));
    EXPECT_EQ(out, "");
    charset_converter_close(cp932);
}

TEST(charset, fails_safe_and_leaves_the_text_alone) {
    charset_converter cp932{"CP932"};
    std::string out = "kept";
    EXPECT_FALSE(charset_to_utf8(cp932, "\x85\x40", out));  // an unassigned code
    EXPECT_FALSE(charset_to_utf8(cp932, "ab\x95", out));    // a character cut short
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(charset_to_utf8(cp932, "ok", out));  // the descriptor still works
    EXPECT_EQ(out, "ok");
    charset_converter_close(cp932);

    charset_converter missing{"NO-SUCH-CHARSET-ANYWHERE"};
    EXPECT_FALSE(charset_to_utf8(missing, "ab", out));
    EXPECT_TRUE(missing.unavailable);
    EXPECT_EQ(out, "ok");
    charset_converter_close(missing);
}

}  // namespace
