// ASCII case, the only case the program knows: the letters a to z fold to A
// to Z and every other byte (UTF-8 included) stays as it is. The comparisons
// are inline: the name test of every entry goes through them.
#pragma once

#include <string>
#include <string_view>

// c with a to z made A to Z.
inline char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A copy of text with a to z made A to Z.
std::string upper_case(std::string_view text);

// Upper-cases text where it stands.
void upper_case_in_place(std::string& text);

// 1 when a and b have the same length and differ at most in ASCII case, else 0.
inline int equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return 0;
    }
    return 1;
}

// 1 when text ends in suffix, ASCII case ignored, else 0.
inline int ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return 0;
    return equal_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}
