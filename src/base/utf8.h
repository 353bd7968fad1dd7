// Names as UTF-8: one character at a time, its simple case folding and the
// columns a terminal gives it. A name need not be valid UTF-8: a byte that
// belongs to no valid sequence is a character of its own, which equals only
// the same byte. Every call is pure, so the read-ahead threads may use them.
//
// The ASCII cases are inline and take no table: a name without a byte above
// 0x7F costs what a byte loop costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One character of a name.
struct utf8_char {
    char32_t code;    // the code point, or utf8_stray + the byte for a stray byte
    uint32_t length;  // bytes it takes, 1 to 4
};

// Stray bytes are coded above every code point, so that none equals a character.
constexpr char32_t utf8_stray = 0x110000;

// The character of a multi-byte lead (or stray byte) at text[at].
utf8_char utf8_decode_wide(std::string_view text, size_t at);

// The character that begins at text[at], at < text.size(): a valid sequence
// (shortest form, no surrogate, at most U+10FFFF), else the byte alone.
inline utf8_char utf8_decode(std::string_view text, size_t at) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return {byte, 1};
    return utf8_decode_wide(text, at);
}

// Appends the UTF-8 of code, a code point (at most U+10FFFF, no surrogate).
inline void utf8_append(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
    } else {
        if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        }
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// Well-formed UTF-8 throughout: no byte stands alone.
inline bool utf8_valid(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        utf8_char c = utf8_decode(text, at);
        if (c.code >= utf8_stray) return false;
        at += c.length;
    }
    return true;
}

// The character that ends right before text[end], 0 < end <= text.size(),
// the same one that reading forward from the start finds there.
utf8_char utf8_decode_before(std::string_view text, size_t end);

// The simple case folding of a character above ASCII (one code point to one).
char32_t fold_wide(char32_t code);

// The simple case folding of a character (U+0041 to U+0061, U+00DC to U+00FC,
// U+03A3 and U+03C2 both to U+03C3); a stray byte stays as it is.
inline char32_t fold_char(char32_t code) {
    if (code < 0x80) return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
    return fold_wide(code);
}

// equal_folded from a and b's shared ASCII start on: both begin with the
// same character, or at the first byte where they differ.
int equal_folded_wide(std::string_view a, std::string_view b);

// 1 when a and b hold the same characters once composed (NFC) and folded by
// simple case folding, else 0: "e" and U+0301 equals U+00C9.
inline int equal_folded(std::string_view a, std::string_view b) {
    size_t i = 0;
    for (; i < a.size() && i < b.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // An ASCII character may compose with the mark after it: the
        // comparison of what is left begins with it.
        if ((x | y) >= 0x80) {
            size_t from = i > 0 ? i - 1 : 0;
            return equal_folded_wide(a.substr(from), b.substr(from));
        }
        if (x != y && fold_char(x) != fold_char(y)) {
            // Followed by ASCII on both sides, neither composes with what follows.
            bool settled = (i + 1 == a.size() || static_cast<unsigned char>(a[i + 1]) < 0x80) &&
                           (i + 1 == b.size() || static_cast<unsigned char>(b[i + 1]) < 0x80);
            if (settled) return 0;
            return equal_folded_wide(a.substr(i), b.substr(i));
        }
    }
    // When one ends first, what the other has left adds characters or
    // composes its last one into another: no composition ends in ASCII.
    return i == a.size() && i == b.size() ? 1 : 0;
}

// Where in text its end begins that holds the characters of suffix once both
// are composed and folded: a byte index at a character's start, or npos (also
// when the suffix would begin inside what composition made one character).
size_t folded_suffix_at(std::string_view text, std::string_view suffix);

// 1 when text ends in the characters of suffix once both are composed and
// folded, else 0.
inline int ends_with_folded(std::string_view text, std::string_view suffix) {
    size_t n = suffix.size();
    if (text.size() < n) return folded_suffix_at(text, suffix) != std::string_view::npos ? 1 : 0;
    const char* t = text.data() + text.size();
    const char* s = suffix.data() + n;
    // From the end, while both are ASCII, a byte is a character on each side:
    // no ASCII character composes with the one before it.
    for (size_t k = 1; k <= n; ++k) {
        unsigned char x = static_cast<unsigned char>(t[-static_cast<ptrdiff_t>(k)]);
        unsigned char y = static_cast<unsigned char>(s[-static_cast<ptrdiff_t>(k)]);
        if ((x | y) >= 0x80) {
            size_t at =
                folded_suffix_at(text.substr(0, text.size() - k + 1), suffix.substr(0, n - k + 1));
            return at != std::string_view::npos ? 1 : 0;
        }
        if (x != y && fold_char(x) != fold_char(y)) return 0;
    }
    return 1;
}

// 1 when every byte of text is below 0x80.
inline bool is_ascii(std::string_view text) {
    unsigned char any = 0;
    for (char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Columns of one character on a terminal, as the C library's wcwidth gives
// them in a UTF-8 locale: 2 for a wide one; 0 for a nonspacing or enclosing
// mark, a format character of no width and a Hangul medial or final jamo; 1
// for a spacing mark and every other one (a stray byte and a control
// character, which a terminal listing shows as "?", included).
int char_columns(char32_t code);

// The columns of the whole text.
size_t text_columns(std::string_view text);

// The bytes of the longest start of text that takes at most max_columns
// columns without cutting a character (characters of no width that follow it
// stay with it); its columns go to columns.
size_t prefix_for_columns(std::string_view text, size_t max_columns, size_t& columns);
