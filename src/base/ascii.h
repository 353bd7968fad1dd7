// ASCII case, the only case the program knows: the letters a to z fold to A
// to Z and every other byte (UTF-8 included) stays as it is.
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
int equal_ignoring_case(std::string_view a, std::string_view b);

// 1 when text ends in suffix, ASCII case ignored, else 0.
int ends_with_ignoring_case(std::string_view text, std::string_view suffix);
