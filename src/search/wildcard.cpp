// Extended wildcards and the dispatch to sounds-like matching.
//
// The matcher walks text and pattern once, remembering only the last star it
// passed. When a segment after that star fails, the star takes one more text
// character and the segment is tried again. Each segment is thus placed at the
// leftmost text position where it fits, which gives exactly the whole-text
// meaning of "*" and "?" at a cost of at most text length times pattern length.
//
// Names and patterns are UTF-8 where they are valid. When both are ASCII, a
// byte is a character and the walk compares bytes; otherwise it steps one
// character at a time and compares case foldings.
#include "search/wildcard.h"

#include <cstddef>

#include "base/ascii.h"
#include "base/utf8.h"
#include "search/metaphone.h"

namespace {

constexpr size_t none = static_cast<size_t>(-1);

bool is_plain(std::string_view text) {
    for (char c : text) {
        if (c == '*' || c == '?') return false;
    }
    return true;
}

int match_ascii(std::string_view text, std::string_view pattern) {
    size_t t = 0;
    size_t p = 0;
    size_t star = none;  // pattern index of the last star passed
    size_t resume = 0;   // text index the last star's segment was last tried at
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(text[t]))) {
            ++p;
            ++t;
        } else if (star != none) {
            p = star + 1;
            t = ++resume;
        } else {
            return 0;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size() ? 1 : 0;
}

// The same walk, with byte indexes that always stand at a character's start.
// The pattern character last read is kept with its folding: the one after the
// last star is compared again at every text position its segment is tried at.
int match_wide(std::string_view text, std::string_view pattern) {
    size_t t = 0;
    size_t p = 0;
    size_t star = none;
    size_t resume = 0;
    size_t read_at = none;  // where pc was read in the pattern
    utf8_char pc = {0, 0};
    char32_t pc_folded = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
            continue;
        }
        if (p < pattern.size()) {
            if (p != read_at) {
                pc = utf8_decode(pattern, p);
                pc_folded = fold_char(pc.code);
                read_at = p;
            }
            utf8_char tc = utf8_decode(text, t);
            if (pattern[p] == '?' || pc.code == tc.code || pc_folded == fold_char(tc.code)) {
                p += pc.length;
                t += tc.length;
                continue;
            }
        }
        if (star == none) return 0;
        p = star + 1;
        resume += utf8_decode(text, resume).length;
        t = resume;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size() ? 1 : 0;
}

// Any other pattern. Out of line, so that the suffix test of the commonest
// patterns keeps a small frame.
[[gnu::noinline]] int match_any(std::string_view text, std::string_view pattern) {
    if (is_ascii(text) && is_ascii(pattern)) return match_ascii(text, pattern);
    return match_wide(text, pattern);
}

}  // namespace

int wildcard_match(std::string_view text, std::string_view pattern) {
    if (pattern.size() >= 2 && pattern[0] == '*' && is_plain(pattern.substr(1))) {
        // One star and then plain characters (*.C, the commonest kind) matches
        // exactly the texts that end in those characters.
        return ends_with_folded(text, pattern.substr(1));
    }
    return match_any(text, pattern);
}

int name_matches(std::string_view text, std::string_view pattern) {
    if (pattern.size() >= 2 && pattern[0] == '~') return sounds_like(text, pattern.substr(1));
    if (pattern == "*.*") return wildcard_match(text, "*");
    return wildcard_match(text, pattern);
}
