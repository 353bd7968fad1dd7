// UTF-8 characters: decoding with stray bytes, simple case folding, columns.
#include "base/utf8.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <random>
#include <string>

namespace {

// Each row decodes index 0 alone, so a stray lead leaves its followers for the next call: E2 82
// must yield utf8_stray + 0xE2 with length 1, not one error covering both bytes.
TEST(utf8, decodes_valid_sequences_and_takes_stray_bytes_one_at_a_time) {
    struct row {
        const char* text;
        char32_t code;
        uint32_t length;
    };
    const row rows[] = {
        {"A", U'A', 1},
        {"\u00e9x", U'\u00e9', 2},
        {"\u20ac", U'\u20ac', 3},
        {"\U0001F600", U'\U0001F600', 4},
        {"\U0010FFFF", U'\U0010FFFF', 4},
        {"\xff", utf8_stray + 0xFF, 1},
        {"\x80", utf8_stray + 0x80, 1},
        {"\xc3", utf8_stray + 0xC3, 1},              // cut short
        {"\xe2\x82", utf8_stray + 0xE2, 1},          // cut short
        {"\xc3(", utf8_stray + 0xC3, 1},             // no continuation
        {"\xc0\xaf", utf8_stray + 0xC0, 1},          // overlong
        {"\xe0\x80\xaf", utf8_stray + 0xE0, 1},      // overlong
        {"\xf0\x80\x80\xaf", utf8_stray + 0xF0, 1},  // overlong
        {"\xed\xa0\x80", utf8_stray + 0xED, 1},      // a surrogate
        {"\xf4\x90\x80\x80", utf8_stray + 0xF4, 1},  // above U+10FFFF
        {"\xf5\x80\x80\x80", utf8_stray + 0xF5, 1},
    };
    for (const row& r : rows) {
        // The view is built from a C string and ends before the terminator, so "\xc3" is a text of
        // one byte and the decoder has to stop at its size.
        utf8_char c = utf8_decode(r.text, 0);
        EXPECT_EQ(c.code, r.code) << r.text;
        EXPECT_EQ(c.length, r.length) << r.text;
    }
}

// Random bytes, mostly from the ranges that make sequences: forward decoding
// agrees with utf8proc's and backward decoding finds the same characters.
TEST(utf8, forward_and_backward_decoding_agree) {
    std::mt19937 random(21);
    // The continuation bytes sit at the edges where validity changes with the lead: E0 needs A0 to
    // BF next, ED 80 to 9F, F0 90 to BF and F4 80 to 8F. C0, F5 and FF begin no valid sequence.
    const unsigned char pool[] = {'a',  'Z',  0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                  0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        size_t size = random() % 9;
        for (size_t i = 0; i < size; ++i) text += static_cast<char>(pool[random() % sizeof pool]);
        std::vector<utf8_char> forward;
        for (size_t at = 0; at < text.size();) {
            utf8_char c = utf8_decode(text, at);
            utf8proc_int32_t code = 0;
            auto taken =
                utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                 static_cast<utf8proc_ssize_t>(text.size() - at), &code);
            if (taken > 0) {
                EXPECT_EQ(c.code, static_cast<char32_t>(code));
                EXPECT_EQ(c.length, static_cast<uint32_t>(taken));
            } else {
                // utf8proc reports an invalid sequence as a negative count, which says nothing
                // about how far to skip; the rule here is one byte, coded from utf8_stray up.
                EXPECT_EQ(c.length, 1u);
                EXPECT_GE(c.code, utf8_stray);
            }
            forward.push_back(c);
            at += c.length;
        }
        // Here i counts the characters still unmatched and falls together with end. For E2 82,
        // forward reading gives two stray bytes, so reading back from 2 must give 82 and then E2.
        for (size_t end = text.size(), i = forward.size(); end > 0; --i) {
            utf8_char c = utf8_decode_before(text, end);
            // Must stop the test before the next lines: with i at 0, forward[i - 1] would index
            // outside the vector.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(c.code, forward[i - 1].code);
            EXPECT_EQ(c.length, forward[i - 1].length);
            end -= c.length;
        }
    }
}

// Each length of sequence, at its first and last code point, decodes back.
TEST(utf8, appended_code_points_decode_back) {
    for (char32_t code : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        std::string text;
        utf8_append(text, code);
        // utf8_decode requires an index below the size, so an empty result has to end the test
        // here.
        ASSERT_FALSE(text.empty());
        utf8_char c = utf8_decode(text, 0);
        EXPECT_EQ(c.code, code);
        // Equal lengths show that everything appended is one sequence: 0x800 becomes E0 A0 80 and
        // decodes with length 3.
        EXPECT_EQ(c.length, text.size());
    }
}

TEST(utf8, simple_case_folding) {
    struct row {
        char32_t from;
        char32_t to;
    };
    // Simple folding maps one code point to one, so U+00DF stays instead of becoming "ss". It is
    // not plain lowercasing either: U+AB70 goes to the capital U+13A0, and U+212A crosses into
    // ASCII.
    const row rows[] = {
        {U'A', U'a'},
        {U'a', U'a'},
        {U'[', U'['},
        {U'\u00dc', U'\u00fc'},
        {U'\u00fc', U'\u00fc'},
        {U'\u03a3', U'\u03c3'},
        {U'\u03c2', U'\u03c3'},
        {U'\u0416', U'\u0436'},
        {U'\u00b5', U'\u03bc'},
        {U'\u212a', U'k'},
        {U'\u017f', U's'},
        {U'\u1e9e', U'\u00df'},
        {U'\u00df', U'\u00df'},
        {U'\u0130', U'\u0130'},
        {U'\u1f88', U'\u1f80'},
        {U'\u1fbc', U'\u1fb3'},
        {U'\u1fb3', U'\u1fb3'},
        {U'\uab70', U'\u13a0'},
        {U'\u13a0', U'\u13a0'},
        {U'\ufb05', U'\ufb06'},  // long s and t to s and t
        {U'\u1fd3', U'\u0390'},
        {U'\u6771', U'\u6771'},
        {U'\uff21', U'\uff41'},
        {U'\U00010400', U'\U00010428'},
        {utf8_stray + 0xC4, utf8_stray + 0xC4},
    };
    for (const row& r : rows) {
        EXPECT_EQ(fold_char(r.from), r.to) << std::hex << static_cast<uint32_t>(r.from);
    }
}

TEST(utf8, folded_comparisons) {
    EXPECT_EQ(equal_folded("\u00dcNI.TXT", "\u00fcni.txt"), 1);
    EXPECT_EQ(equal_folded("k", "\u212a"), 1);  // one byte against three
    EXPECT_EQ(equal_folded("\u00e9", "\u00c9x"), 0);
    // Stray bytes have no case, though C4 and E4 would be a letter pair in Latin-1.
    EXPECT_EQ(equal_folded("\xc4", "\xe4"), 0);
    EXPECT_EQ(equal_folded("AB", "ab"), 1);
    EXPECT_EQ(equal_folded("", ""), 1);
    EXPECT_EQ(equal_folded("A", ""), 0);
    EXPECT_EQ(ends_with_folded("data.zip", ".ZIP"), 1);
    // A text with fewer bytes than the suffix still goes to folded_suffix_at, because byte counts
    // do not settle it: "k" is one byte and U+212A three.
    EXPECT_EQ(ends_with_folded("ZIP", ".ZIP"), 0);
    EXPECT_EQ(ends_with_folded("a.zip.txt", ".ZIP"), 0);
    // Z and M match as ASCII; at the third byte from the end AA meets K, and folded_suffix_at gets
    // "x." with U+212A against ".K".
    EXPECT_EQ(ends_with_folded("x.\u212aMZ", ".KMZ"), 1);
    EXPECT_EQ(ends_with_folded("\u00e9", "\xa9"), 0);  // a sequence's last byte
    EXPECT_EQ(ends_with_folded("\xa9", "\xa9"), 1);
    EXPECT_EQ(ends_with_folded("\u00c9T\u00c9", "\u00e9t\u00e9"), 1);
    // Composed before they are folded: a name stored decomposed equals it typed composed.
    EXPECT_EQ(equal_folded("e\u0301cole", "\u00c9COLE"), 1);
    // The first difference is at index 3, "e" against C3, and the comparison restarts one byte
    // earlier, at "f".
    EXPECT_EQ(equal_folded("cafe\u0301", "CAF\u00c9"), 1);
    EXPECT_EQ(equal_folded("cafe", "cafe\u0301"), 0);
    EXPECT_EQ(equal_folded("cafe\u0301", "cafe\u0300"), 0);
    EXPECT_EQ(equal_folded("\u212b", "\u00e5"), 1);
    EXPECT_EQ(ends_with_folded("Re\u0301sume\u0301", "\u00c9"), 1);
    EXPECT_EQ(ends_with_folded("R\u00e9sum\u00e9", "E\u0301"), 1);
    EXPECT_EQ(ends_with_folded("Re\u0301sume\u0301", "E"), 0);
    // The result is a byte index into the text as stored, where each U+0301 takes two bytes, not a
    // place in the composed form.
    EXPECT_EQ(folded_suffix_at("Re\u0301sume\u0301.zip", ".ZIP"), 10u);
    EXPECT_EQ(folded_suffix_at("Re\u0301sume\u0301", "M\u00c9"), 6u);
    // A mark that composition kept apart from its letter begins no character of the text.
    EXPECT_EQ(folded_suffix_at("e\u0301\u0323", "\u0301"), std::string_view::npos);
    // U+1EBF decomposes to "e", U+0302 and U+0301, but the text holds it as one character, and a
    // suffix cannot begin inside it.
    EXPECT_EQ(folded_suffix_at("\u1ebf", "\u0301"), std::string_view::npos);
}

TEST(utf8, columns) {
    struct row {
        const char* text;
        size_t columns;
    };
    const row rows[] = {
        {"", 0},           {"abc", 3},      {"\u65e5\u672c", 4},
        {"e\u0301", 1},    {"\xff\xfe", 2}, {"\u00e9\u0416\u03a3", 3},
        {"\U0001F600", 2}, {"\u200b", 0},   {"\u0085", 1},  // a control character shows as "?"
        {"\t", 1},
    };
    for (const row& r : rows) EXPECT_EQ(text_columns(r.text), r.columns) << r.text;

    size_t columns = 0;
    // The second character would need columns 3 and 4, so only the first fits: three bytes, and
    // columns reports the 2 used, not the 3 allowed.
    EXPECT_EQ(prefix_for_columns("\u65e5\u672c", 3, columns), 3u);
    EXPECT_EQ(columns, 2u);
    EXPECT_EQ(prefix_for_columns("ae\u0301\u0302b", 2, columns), 6u);  // the marks stay
    EXPECT_EQ(columns, 2u);
    EXPECT_EQ(prefix_for_columns("abc", 0, columns), 0u);
    // A limit beyond the text returns its whole size, the stray C3 counting as one byte and one
    // column.
    EXPECT_EQ(prefix_for_columns("ab\xc3", 5, columns), 3u);
    EXPECT_EQ(columns, 3u);
}

}  // namespace
