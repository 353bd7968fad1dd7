// ASCII case: the letters a to z fold to A to Z and every other byte (UTF-8
// included) stays as it is. It upper-cases what the user types and what the
// program shows, and compares the profile's own words; names on the disk are
// compared by their Unicode case folding (base/utf8.h).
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
