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

// Two different ASCII bytes that are one letter in its two cases.
bool same_ascii_letter(unsigned char x, unsigned char y) {
    return (x ^ y) == 0x20 && static_cast<unsigned char>((x | 0x20) - 'a') < 26;
}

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
    if (pattern.size() >= 2 && pattern[0] == '*') {
        // One star and then plain characters (*.C, the commonest kind) matches
        // exactly the texts that end in those characters. They are compared
        // from the end while both sides are ASCII, where a byte is a character
        // and the two stay aligned, and the pattern is read for wildcards as
        // it is compared rather than before.
        std::string_view suffix = pattern.substr(1);
        size_t n = suffix.size();
        if (text.size() >= n) {
            const char* t = text.data() + (text.size() - n);
            size_t k = n;
            for (; k > 0; --k) {
                auto y = static_cast<unsigned char>(suffix[k - 1]);
                if (y == '*' || y == '?') return match_any(text, pattern);
                auto x = static_cast<unsigned char>(t[k - 1]);
                if ((x | y) >= 0x80) break;  // folded character by character below
                if (x != y && !same_ascii_letter(x, y)) {
                    return is_plain(suffix.substr(0, k - 1)) ? 0 : match_any(text, pattern);
                }
            }
            if (k == 0) return 1;
        }
        if (is_plain(suffix)) return ends_with_folded(text, suffix);
    }
    return match_any(text, pattern);
}

int name_matches(std::string_view text, std::string_view pattern) {
    if (pattern.size() >= 2 && pattern[0] == '~') return sounds_like(text, pattern.substr(1));
    if (pattern == "*.*") return wildcard_match(text, "*");
    return wildcard_match(text, pattern);
}
