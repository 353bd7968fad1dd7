// The composed, folded form: against utf8proc's composition of whole texts,
// with the places its characters come from and the bounds of its length.
#include "base/utf8_compose.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdlib>
#include <random>
#include <string>

#include "base/utf8.h"

namespace {

// utf8proc's NFC of a valid text, folded character by character.
std::vector<char32_t> composed_whole(const std::string& text) {
    utf8proc_uint8_t* out = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
    std::vector<char32_t> form;
    std::string composed(reinterpret_cast<char*>(out));
    std::free(out);
    for (size_t at = 0; at < composed.size();) {
        utf8_char c = utf8_decode(composed, at);
        form.push_back(fold_char(c.code));
        at += c.length;
    }
    return form;
}

// The UTF-8 of a code point.
std::string encoded(char32_t code) {
    utf8proc_uint8_t bytes[4];
    auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code), bytes);
    return std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
}

TEST(compose_folded, agrees_with_composing_the_whole_text) {
    // Bases, marks of several classes in both orders, jamo, singletons,
    // characters excluded from composition and others whose decomposition
    // begins with a mark.
    const char* const pool[] = {
        "a",          "E",          "e",      "\u00e9", "\u0301", "\u0323", "\u0302", "\u0308",
        "\u031b",     "o",          "\u1ec7", "\u03b1", "\u0391", "\u0386", "\u0344", "\u0340",
        "\u0958",     "\u0915",     "\u093c", "\u1100", "\u1161", "\u11a8", "\uac00", "\ud55c",
        "\u212b",     "\u212a",     "\u2126", "\u0f73", "\u0f71", "\u0f72", "\u0cca", "\u0cc6",
        "\u0cc2",     "\u0cd5",     "\u3099", "\u304b", "\u0b47", "\u0b3e", "\u0b57", "\U0001d15e",
        "\U00011099", "\U000110ba", "\u6771", "\u0345", "\u1f00", "\u05bc", "\u05e9", ".",
    };
    std::mt19937 random(31);
    std::vector<char32_t> form;
    std::vector<uint32_t> starts;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        size_t count = random() % 8;
        for (size_t i = 0; i < count; ++i) text += pool[random() % std::size(pool)];
        compose_folded(text, form, &starts);
        ASSERT_EQ(form, composed_whole(text)) << text;
        ASSERT_EQ(starts.size(), form.size());
        for (uint32_t at : starts) {
            if (at == form_no_start) continue;
            ASSERT_LT(at, text.size());
            ASSERT_NE(static_cast<unsigned char>(text[at]) & 0xC0, 0x80) << text;
        }
        form_length_bounds bounds = form_length_of(text);
        ASSERT_LE(bounds.least, form.size()) << text;
        ASSERT_GE(bounds.most, form.size()) << text;
    }
}

TEST(compose_folded, stray_bytes_stand_alone_and_break_composition) {
    std::vector<char32_t> form;
    compose_folded("e\xff\u0301", form);
    EXPECT_EQ(form, (std::vector<char32_t>{U'e', utf8_stray + 0xFF, U'\u0301'}));
    compose_folded("\xc3\u00c9", form);
    EXPECT_EQ(form, (std::vector<char32_t>{utf8_stray + 0xC3, U'\u00e9'}));
    compose_folded("", form);
    EXPECT_TRUE(form.empty());
}

// Every character alone, and every canonical decomposition, composes as
// utf8proc composes it whole: the table of what composition may do misses no
// character. Only the characters that may compose or fold into ASCII are said
// to, and the bounds of the form's length hold: no character composes into
// more characters than its bytes, and every one below U+0300 stays one
// character, also when a mark follows it.
TEST(compose_folded, every_character_composes_as_nfc_does_within_its_bounds) {
    std::vector<char32_t> form;
    const auto check = [&](const std::string& text, char32_t c) {
        compose_folded(text, form);
        ASSERT_EQ(form, composed_whole(text)) << std::hex << static_cast<uint32_t>(c);
        if (form.back() < 0x80) {
            ASSERT_TRUE(form_may_end_in_ascii(text)) << std::hex << static_cast<uint32_t>(c);
        }
        form_length_bounds bounds = form_length_of(text);
        ASSERT_LE(form.size(), bounds.most) << std::hex << static_cast<uint32_t>(c);
        ASSERT_GE(form.size(), bounds.least) << std::hex << static_cast<uint32_t>(c);
    };
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string alone = encoded(c);
        check(alone, c);
        if (c < 0x300) {
            compose_folded(alone + "\u0334", form);
            ASSERT_EQ(form.size(), 2u) << std::hex << static_cast<uint32_t>(c);
        }
        utf8proc_int32_t parts[8];
        utf8proc_int32_t boundclass = 0;
        auto count = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), parts, 8,
                                             UTF8PROC_DECOMPOSE, &boundclass);
        if (count < 2) continue;
        std::string decomposed;
        for (utf8proc_ssize_t i = 0; i < count; ++i)
            decomposed += encoded(static_cast<char32_t>(parts[i]));
        check(decomposed, c);
    }
}

}  // namespace
