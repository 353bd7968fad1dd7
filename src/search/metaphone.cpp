// Sounds-like codes: the Metaphone variant the program has always used.
//
// The word is reduced to its ASCII letters in upper case (at most 255), the
// start rules rewrite its first letters, and one pass over the positions
// appends at most seven code letters. Every rule looks at most four positions
// back and three ahead; a position outside the kept word, or one whose letter a
// start rule dropped, holds no letter: it is no vowel, equal to no letter, does
// not silence an H and does not keep a GH from giving F.
#include "search/metaphone.h"

#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/run_state.h"
#include "console/console.h"

char g_sound_key[sound_code_max + 1] = {};

namespace {

[[maybe_unused]] const int registered =
    register_reset([] { std::memset(g_sound_key, 0, sizeof g_sound_key); });

enum { kept_max = 255 };

// Letter classes, one bit each; a letter may belong to several.
enum : unsigned {
    cls_vowel = 1,       // A E I O U
    cls_self = 2,        // F J L M N R: code as themselves
    cls_h_silencer = 4,  // C G P S T: silence a following H
    cls_front = 8,       // E I Y: front vowels
    cls_gh_block = 16,   // B D H: keep a later GH from giving F
};

const unsigned letter_classes[26] = {
    cls_vowel,              // A
    cls_gh_block,           // B
    cls_h_silencer,         // C
    cls_gh_block,           // D
    cls_vowel | cls_front,  // E
    cls_self,               // F
    cls_h_silencer,         // G
    cls_gh_block,           // H
    cls_vowel | cls_front,  // I
    cls_self,               // J
    0,                      // K
    cls_self,               // L
    cls_self,               // M
    cls_self,               // N
    cls_vowel,              // O
    cls_h_silencer,         // P
    0,                      // Q
    cls_self,               // R
    cls_h_silencer,         // S
    cls_h_silencer,         // T
    cls_vowel,              // U
    0,                      // V
    0,                      // W
    0,                      // X
    cls_front,              // Y
    0,                      // Z
};

// The kept word after the start rules; 0 marks a position without a letter.
struct kept_word {
    char letters[kept_max] = {};
    int length = 0;  // positions 0 .. length-1; length is the position after the last

    char at(int pos) const { return (pos >= 0 && pos < length) ? letters[pos] : 0; }
    bool is(int pos, unsigned cls) const {
        char c = at(pos);
        return c != 0 && (letter_classes[c - 'A'] & cls) != 0;
    }
};

// Fills the kept word; returns the position where coding starts, -1 without letters.
int build_kept_word(std::string_view word, kept_word& w) {
    for (char c : word) {
        if (w.length == kept_max) break;
        c = ascii_upper(c);
        if (c >= 'A' && c <= 'Z') w.letters[w.length++] = c;
    }
    if (w.length == 0) return -1;
    char first = w.letters[0];
    char second = w.at(1);
    if ((first == 'A' && second == 'E') ||
        ((first == 'G' || first == 'K' || first == 'P') && second == 'N') ||
        (first == 'W' && second == 'R')) {
        w.letters[0] = 0;
        return 1;
    }
    if (first == 'W' && second == 'H') {
        w.letters[0] = 0;
        w.letters[1] = 'W';
        return 1;
    }
    if (first == 'X') w.letters[0] = 'S';
    return 0;
}

// The G rule: what a G at pos appends, 0 for nothing.
char code_g(const kept_word& w, int pos) {
    char next = w.at(pos + 1);
    bool weak = (next == 'H' && !w.is(pos + 2, cls_vowel)) ||
                (next == 'N' && pos + 1 == w.length - 1) ||
                (next == 'N' && w.at(pos + 2) == 'E' && w.at(pos + 3) == 'D') ||
                (w.at(pos - 1) == 'D' && w.is(pos + 1, cls_front));
    if (weak) {
        if (next == 'H' && !w.is(pos - 3, cls_gh_block) && w.at(pos - 4) != 'H') return 'F';
        return 0;
    }
    if (w.is(pos + 1, cls_front) && w.at(pos + 2) != 'G') return 'J';
    return 'K';
}

// What the letter at pos appends by its rule, 0 for nothing; sets x_flag for X.
char code_letter(const kept_word& w, int pos, int start, bool& x_flag) {
    char before = w.at(pos - 1);
    char next = w.at(pos + 1);
    char after_next = w.at(pos + 2);
    switch (w.at(pos)) {
        case 'B':
            return (pos == w.length - 1 && before == 'M') ? 0 : 'B';
        case 'C':
            if (before == 'S' && w.is(pos + 1, cls_front)) return 0;
            if (next == 'I' && after_next == 'A') return 'X';
            if (w.is(pos + 1, cls_front)) return 'S';
            if (next == 'H') {
                if ((pos == start && !w.is(pos + 2, cls_vowel)) || before == 'S') return 'K';
                return 'X';
            }
            return 'K';
        case 'D':
            return (next == 'G' && w.is(pos + 2, cls_front)) ? 'J' : 'T';
        case 'G':
            return code_g(w, pos);
        case 'H':
            if (w.is(pos - 1, cls_h_silencer)) return 0;
            if (w.is(pos - 1, cls_vowel) && !w.is(pos + 1, cls_vowel)) return 0;
            return 'H';
        case 'K':
            return before == 'C' ? 0 : 'K';
        case 'P':
            return next == 'H' ? 'F' : 'P';
        case 'Q':
            return 'K';
        case 'S':
            if (next == 'H' || (next == 'I' && (after_next == 'O' || after_next == 'A')))
                return 'X';
            return 'S';
        case 'T':
            if (next == 'I' && (after_next == 'O' || after_next == 'A')) return 'X';
            if (next == 'H') return 'O';
            if (next == 'C' && after_next == 'H') return 0;
            return 'T';
        case 'V':
            return 'F';
        case 'W':
        case 'Y':
            return w.is(pos + 1, cls_vowel) ? w.at(pos) : 0;
        case 'X':
            x_flag = true;
            return 'K';
        case 'Z':
            return 'S';
        default:  // vowels after the start, and positions without a letter
            return 0;
    }
}

}  // namespace

int metaphone_code(std::string_view word, char* key, int generate) {
    kept_word w;
    int start = build_kept_word(word, w);
    if (start < 0) return -1;

    char code[sound_code_max + 1] = {};
    int length = 0;
    bool x_flag = false;
    for (int pos = start; pos <= w.length && length < sound_code_max; ++pos) {
        char c = w.at(pos);
        char out = 0;
        if (x_flag) {
            x_flag = false;  // the letter after an X is taken over unchanged
            out = c;
        } else if (c != 0 && c == w.at(pos - 1) && c != 'C') {
            out = 0;  // double letters count once
        } else if (w.is(pos, cls_self) || (pos == start && w.is(pos, cls_vowel))) {
            out = c;
        } else {
            out = code_letter(w, pos, start, x_flag);
        }
        if (out != 0) code[length++] = out;
    }
    code[length] = 0;

    if (generate) {
        std::memcpy(key, code, static_cast<size_t>(length) + 1);
        return 0;
    }
    return std::strcmp(code, key) == 0 ? 0 : -1;
}

int sounds_like(std::string_view text, std::string_view remainder) {
    int rc1 = metaphone_code(remainder, g_sound_key, 1);
    std::string_view name = text.substr(0, text.find('.'));
    int rc2 = metaphone_code(name, g_sound_key, 0);
    if (g_debug) {
        console_write("meta-rc1=%d\n", rc1);
        console_write("meta-rc2=%d\n", rc2);
    }
    // A remainder without any letter has no code of its own; it matches nothing
    // rather than reusing the key an earlier pattern left behind.
    return (rc1 == 0 && rc2 == 0) ? 1 : 0;
}
