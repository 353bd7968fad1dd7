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

// Any other pattern, and a star and a plain suffix that the ASCII loop below
// could not decide. Out of line, so that the loop keeps a small frame.
[[gnu::noinline]] int match_any(std::string_view text, std::string_view pattern) {
    // One star and then plain characters matches exactly the texts that end
    // in those characters, after case folding.
    if (pattern.size() >= 2 && pattern[0] == '*' && is_plain(pattern.substr(1)))
        return ends_with_folded(text, pattern.substr(1));
    if (is_ascii(text) && is_ascii(pattern)) return match_ascii(text, pattern);
    return match_wide(text, pattern);
}

// A star and then suffix (*.C, the commonest kind of pattern): 1 or 0 when the
// text's end decides it, -1 when it is for match_any. Compared from the end
// while both sides are ASCII, where a byte is a character and the two stay
// aligned; the suffix is read for wildcards as it is compared.
inline int match_plain_suffix(std::string_view text, std::string_view suffix) {
    size_t n = suffix.size();
    if (text.size() < n) return -1;
    const char* t = text.data() + (text.size() - n);
    for (size_t k = n; k > 0; --k) {
        auto y = static_cast<unsigned char>(suffix[k - 1]);
        if (y == '*' || y == '?') return -1;
        auto x = static_cast<unsigned char>(t[k - 1]);
        if ((x | y) >= 0x80) return -1;
        if (x != y && !same_ascii_letter(x, y)) return is_plain(suffix.substr(0, k - 1)) ? 0 : -1;
    }
    return 1;
}

}  // namespace

int wildcard_match(std::string_view text, std::string_view pattern) {
    if (pattern.size() >= 2 && pattern[0] == '*') {
        int matched = match_plain_suffix(text, pattern.substr(1));
        if (matched >= 0) return matched;
    }
    return match_any(text, pattern);
}

int name_matches(std::string_view text, std::string_view pattern) {
    if (is_sounds_like(pattern)) return sounds_like(text, pattern.substr(1));
    if (pattern == "*.*") return wildcard_match(text, "*");
    return wildcard_match(text, pattern);
}
