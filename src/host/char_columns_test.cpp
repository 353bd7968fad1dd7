// Columns of characters against the C library's wcwidth in a UTF-8 locale,
// which terminals follow: every character it gives a width.
#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include "base/utf8.h"

namespace {

// The calling thread in a UTF-8 locale while it lives.
struct utf8_ctype {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    locale_t before = made ? uselocale(made) : static_cast<locale_t>(0);
    ~utf8_ctype() {
        if (!made) return;
        uselocale(before);
        freelocale(made);
    }
};

TEST(char_columns, as_wcwidth_gives_them) {
    utf8_ctype locale;
    if (!locale.made) GTEST_SKIP() << "no C.UTF-8 locale";
    int compared = 0;
    for (char32_t c = 0x20; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        int expected = wcwidth(static_cast<wchar_t>(c));
        if (expected < 0) continue;  // not printable there (control, unassigned)
        ++compared;
        ASSERT_EQ(char_columns(c), expected) << std::hex << static_cast<uint32_t>(c);
    }
    EXPECT_GT(compared, 100000);
}

// The classes where a table of widths most often differs from a terminal's.
TEST(char_columns, marks_jamo_and_prefix_marks) {
    struct row {
        char32_t code;
        int columns;
    };
    const row rows[] = {
        {0x0301, 0},  // a nonspacing mark
        {0x20DD, 0},  // an enclosing mark
        {0x200B, 0},  // a zero-width format character
        {0x00AD, 1},  // the soft hyphen shows
        {0x1161, 0},  // a Hangul medial jamo
        {0x11A8, 0},  // a final jamo
        {0xD7B0, 0},  // an extended medial jamo
        {0x1100, 2},  // a leading jamo is wide
        {0x093E, 1},  // a spacing mark (Devanagari vowel sign AA)
        {0x0903, 1},
        {0x302E, 2},  // a spacing mark of a wide script
        {0x0600, 1},  // an Arabic mark written before a number
        {0x110BD, 1},
        {0xAC00, 2},
        {0x0085, 1},  // a control character shows as "?"
        {utf8_stray + 0xFF, 1},
    };
    for (const row& r : rows) {
        EXPECT_EQ(char_columns(r.code), r.columns) << std::hex << static_cast<uint32_t>(r.code);
    }
}

}  // namespace
