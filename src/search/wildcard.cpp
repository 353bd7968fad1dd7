// Extended wildcards and the dispatch to sounds-like matching.
//
// The matcher walks text and pattern once, remembering only the last star it
// passed. When a segment after that star fails, the star takes one more text
// character and the segment is tried again. Each segment is thus placed at the
// leftmost text position where it fits, which gives exactly the whole-text
// meaning of "*" and "?" at a cost of at most text length times pattern length.
//
// Names and patterns are UTF-8 where they are valid. When both are ASCII, a
// byte is a character and the walk compares bytes; otherwise it walks their
// composed, folded forms (base/utf8_compose.h), where "?" is one composed
// character, so that a name stored decomposed matches a pattern typed
// composed, and the reverse.
#include "search/wildcard.h"

#include <cstddef>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "base/utf8_compose.h"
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

// The walk over units of text and pattern (bytes of ASCII texts, or the code
// points of composed forms); same says whether a pattern unit other than a
// wildcard takes a text unit.
template <typename Units, typename Same>
int match_units(const Units& text, const Units& pattern, Same same) {
    size_t t = 0;
    size_t p = 0;
    size_t star = none;  // pattern index of the last star passed
    size_t resume = 0;   // text index the last star's segment was last tried at
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], text[t]))) {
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

int match_ascii(std::string_view text, std::string_view pattern) {
    return match_units(text, pattern,
                       [](char p, char t) { return ascii_upper(p) == ascii_upper(t); });
}

// Composed, folded forms, where a code point is a character.
int match_form(const std::vector<char32_t>& text, const std::vector<char32_t>& pattern) {
    return match_units(text, pattern, [](char32_t p, char32_t t) { return p == t; });
}

// A pattern's form, with the number of characters a text needs to match it.
struct pattern_form {
    std::string pattern;
    std::vector<char32_t> form;
    size_t fixed = 0;   // characters other than "*"
    bool star = false;  // whether it holds a "*"
};

// The forms one thread last used. A name is composed once for all the
// patterns it is tested against, and only once one of them could match it
// by its length; each pattern is composed once.
struct form_cache {
    std::string text;
    size_t least = 0;  // form_length_of(text).least, once measured
    bool measured = false;
    bool composed = false;
    std::vector<char32_t> form;
    pattern_form patterns[16];
    size_t next_slot = 0;
};

form_cache& cache() {
    thread_local form_cache forms;
    return forms;
}

const pattern_form& form_of_pattern(form_cache& forms, std::string_view pattern) {
    for (const pattern_form& known : forms.patterns) {
        if (!known.form.empty() && known.pattern == pattern) return known;
    }
    pattern_form& slot = forms.patterns[forms.next_slot];
    forms.next_slot = (forms.next_slot + 1) % (sizeof forms.patterns / sizeof forms.patterns[0]);
    slot.pattern.assign(pattern);
    compose_folded(pattern, slot.form);
    slot.fixed = 0;
    slot.star = false;
    for (char32_t c : slot.form) {
        if (c == U'*') {
            slot.star = true;
        } else {
            ++slot.fixed;
        }
    }
    return slot;
}

// Whether the pattern ends in an ASCII character other than a wildcard and
// the text in a character whose composed form is not ASCII.
[[gnu::noinline]] bool ends_apart(std::string_view text, std::string_view pattern) {
    if (text.empty()) return false;
    auto last = static_cast<unsigned char>(pattern.back());
    if (last >= 0x80 || last == '*' || last == '?') return false;
    return static_cast<unsigned char>(text.back()) >= 0x80 && !form_may_end_in_ascii(text);
}

// Text or pattern holds a byte above 0x7F: both are compared in their forms.
int match_composed(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return text.empty() ? 1 : 0;
    form_cache& forms = cache();
    const pattern_form& p = form_of_pattern(forms, pattern);
    if (forms.text.size() != text.size() || forms.text != text) {
        forms.text.assign(text);
        forms.measured = false;
        forms.composed = false;
    }
    if (!forms.composed) {
        // No form has more characters than its text has bytes; the least it
        // can have matters only to a pattern without a star.
        if (p.fixed > text.size()) return 0;
        if (!p.star) {
            if (!forms.measured) {
                forms.least = form_length_of(text).least;
                forms.measured = true;
            }
            if (p.fixed < forms.least) return 0;
        }
        // A pattern that ends in an ASCII letter and a text that ends in
        // another script (*.C and a name without extension): no need to compose.
        if (ends_apart(text, pattern)) return 0;
        compose_folded(text, forms.form);
        forms.composed = true;
    }
    if (p.star ? forms.form.size() < p.fixed : forms.form.size() != p.fixed) return 0;
    return match_form(forms.form, p.form);
}

// Any other pattern, and a star and a plain suffix that the ASCII loop below
// could not decide. Out of line, so that the loop keeps a small frame.
[[gnu::noinline]] int match_any(std::string_view text, std::string_view pattern) {
    if (is_ascii(text) && is_ascii(pattern)) {
        // One star and then plain characters matches exactly the texts that
        // end in those characters, after case folding.
        if (pattern.size() >= 2 && pattern[0] == '*' && is_plain(pattern.substr(1)))
            return ends_with_folded(text, pattern.substr(1));
        return match_ascii(text, pattern);
    }
    return match_composed(text, pattern);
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
        // The pattern ends in an ASCII character and the text in another
        // script (*.C and a name without extension): decided without
        // composing the text when its form cannot end in ASCII.
        if (ends_apart(text, pattern)) return 0;
    } else if (pattern.size() == 1 && pattern[0] == '*') {
        return 1;  // a lone star matches every text without reading it
    }
    return match_any(text, pattern);
}

int name_matches(std::string_view text, std::string_view pattern) {
    if (is_sounds_like(pattern)) return sounds_like(text, pattern.substr(1));
    if (pattern == "*.*") return 1;
    return wildcard_match(text, pattern);
}
