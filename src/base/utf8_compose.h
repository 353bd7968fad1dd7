// The form in which names are compared ignoring case: Unicode canonical
// composition (NFC), then simple case folding, one code point per character.
// A name stored decomposed ("e" and U+0301) and one stored composed (U+00E9)
// have the same form. A byte that belongs to no valid sequence is a character
// of its own (utf8_stray + the byte) and breaks composition: the valid runs on
// either side of it are composed apart.
//
// Every call is pure, so the read-ahead threads may use them; the table of
// the characters that composition may change is built by the first caller
// that meets one, whatever its thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Marks a character of the form that does not begin where a character of the
// text begins (a mark that composition kept apart from its base, for one).
constexpr uint32_t form_no_start = UINT32_MAX;

// The composed, folded form of text into form (cleared first). With starts
// given, starts[i] is the byte index in text where the character form[i]
// comes from, or form_no_start.
void compose_folded(std::string_view text, std::vector<char32_t>& form,
                    std::vector<uint32_t>* starts = nullptr);

// Whether the last character of text's form may be below 0x80. Only a text
// that ends in ASCII, or in one of the few characters that composition or
// folding turn into ASCII (U+212A to "k", U+017F to "s"), can end so.
bool form_may_end_in_ascii(std::string_view text);

// Bounds of the number of characters in the form of text, read from its
// bytes alone: no form has more characters than the text has bytes, and
// every byte below 0x80 and every character from U+0080 to U+02FF stays a
// character of its own.
struct form_length_bounds {
    size_t least;
    size_t most;
};
form_length_bounds form_length_of(std::string_view text);
