// The one name test of the program: extended wildcards, or sounds-like
// matching for patterns that begin with "~".
#pragma once

#include <string_view>

// 1 when text matches pattern, else 0. Letters compare by their simple case
// folding. With a wildcard pattern it is pure, so the read-ahead threads call
// it too (a sounds-like pattern keeps its sound code from call to call).
int name_matches(std::string_view text, std::string_view pattern);

// Whether name_matches reads pattern as a sounds-like pattern ("~" and a word).
inline bool is_sounds_like(std::string_view pattern) {
    return pattern.size() >= 2 && pattern[0] == '~';
}

// 1 when the whole text matches the whole pattern ("*" any run of characters,
// "?" one character: a UTF-8 sequence, or a byte that belongs to none).
int wildcard_match(std::string_view text, std::string_view pattern);
