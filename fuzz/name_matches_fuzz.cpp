// Fuzzes name_matches: the input, cut at the first NUL byte, is the text and
// the pattern. With the first byte's bit 0 set the pattern is made a "~"
// pattern, so the sound code sees every kind of word; otherwise the result is
// checked against a plain matcher on characters, which composes (NFC) and
// folds text and pattern its own way first. With bit 2 set, each byte of
// text and pattern picks a piece from a pool of UTF-8 characters in both
// cases and both normal forms, marks, jamo, stray and cut bytes and the
// wildcards, so that the folded, composed and multi-byte paths are met in
// every combination.
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "console/console.h"
#include "fuzz_input.h"
#include "search/metaphone.h"
#include "search/wildcard.h"

namespace {

const char* const pool[] = {
    "a",
    "A",
    "z",
    "Z",
    "k",
    "K",
    "s",
    "S",
    ".",
    "*",
    "?",
    "~",
    "\u00e9",
    "\u00c9",
    "\u03c3",
    "\u03a3",
    "\u03c2",
    "\u212a",
    "\u017f",
    "\u00df",
    "\u1e9e",
    "\u0130",
    "i",
    "\u0301",
    "\u6771",
    "\U0001F600",
    "\xff",
    "\xc3",
    "\xe2\x82",
    "\x80",
    "\xed\xa0\x80",
    "\xc0\xaf",
    "\xf4\x90\x80\x80",
    "e\u0301",
    "E\u0301",
    "\u0323",
    "\u0302",
    "\u1ec7",
    "\u212b",
    "\u00e5",
    "\u1100",
    "\u1161",
    "\u11a8",
    "\uac00",
    "\uac01",
    "\u0344",
    "\u1fd3",
    "\ufb05",
    "\ufb06",
};
constexpr size_t pool_size = sizeof(pool) / sizeof(pool[0]);

std::string from_pool(const std::string& picks) {
    std::string out;
    for (char c : picks) out += pool[static_cast<unsigned char>(c) % pool_size];
    return out;
}

// The characters of a text, decoded from the definition of UTF-8 (the
// shortest form of a code point up to U+10FFFF, no surrogate); each byte that
// starts no such sequence stands for itself, above every code point.
std::vector<char32_t> characters(const std::string& text) {
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF8 ? 0
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= least[length] && code <= 0x10FFFF &&
                !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            out.push_back(0x110000 + lead);
            i += 1;
        } else {
            out.push_back(code);
            i += length;
        }
    }
    return out;
}

// Simple case folding from utf8proc's full folding: a character that folds to
// one character folds to it; of those that fold to several, the few that
// have a simple folding of their own (the S lines of CaseFolding.txt) are
// listed, and the others stay as they are.
char32_t simple_fold(char32_t code) {
    if (code >= 0x110000) return code;
    utf8proc_int32_t out[4];
    utf8proc_int32_t boundclass = 0;
    auto count = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(code), out, 4,
                                         UTF8PROC_CASEFOLD, &boundclass);
    if (count == 1) return static_cast<char32_t>(out[0]);
    if (code == 0x1E9E) return 0xDF;
    if ((code >= 0x1F88 && code <= 0x1F8F) || (code >= 0x1F98 && code <= 0x1F9F) ||
        (code >= 0x1FA8 && code <= 0x1FAF))
        return code - 8;
    if (code == 0x1FBC || code == 0x1FCC || code == 0x1FFC) return code - 9;
    if (code == 0x1FD3) return 0x390;
    if (code == 0x1FE3) return 0x3B0;
    if (code == 0xFB05) return 0xFB06;
    return code;
}

// The characters of a text composed and folded: each run of valid UTF-8
// between stray bytes goes through utf8proc's NFC whole.
std::vector<char32_t> composed_folded(const std::string& text) {
    std::vector<char32_t> out;
    std::string run;
    const auto flush = [&] {
        if (run.empty()) return;
        utf8proc_uint8_t* nfc =
            utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(run.c_str()));
        if (!nfc) __builtin_trap();
        for (char32_t c : characters(reinterpret_cast<const char*>(nfc)))
            out.push_back(simple_fold(c));
        std::free(nfc);
        run.clear();
    };
    size_t at = 0;
    for (char32_t c : characters(text)) {
        if (c >= 0x110000) {
            flush();
            out.push_back(c);
            at += 1;
            continue;
        }
        size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        run.append(text, at, length);
        at += length;
    }
    flush();
    return out;
}

// The whole-text meaning of "*" and "?" over composed, folded characters,
// by dynamic programming.
int reference_match(const std::string& text, const std::string& pattern) {
    if (pattern == "*.*") return 1;
    std::vector<char32_t> t = composed_folded(text);
    std::vector<char32_t> p = composed_folded(pattern);
    // row[j]: the first i characters of the text match the first j of the pattern.
    std::vector<char> row(p.size() + 1, 0);
    row[0] = 1;
    for (size_t j = 1; j <= p.size(); ++j) row[j] = row[j - 1] && p[j - 1] == U'*';
    for (size_t i = 1; i <= t.size(); ++i) {
        std::vector<char> next(p.size() + 1, 0);
        for (size_t j = 1; j <= p.size(); ++j) {
            char32_t pc = p[j - 1];
            if (pc == U'*') {
                next[j] = next[j - 1] || row[j];
            } else if (pc == U'?' || pc == t[i - 1]) {
                next[j] = row[j - 1];
            }
        }
        row = next;
    }
    return row[p.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string messages;
    static int waits = 0;
    if (size == 0) return 0;
    messages.clear();
    console_capture(&messages, &waits);
    reset_run_state();
    g_debug = (data[0] >> 1) & 1;
    bool sounds = data[0] & 1;
    bool pooled = (data[0] >> 2) & 1;

    std::vector<std::string> pieces = fuzz_pieces(data + 1, size - 1, '\0');
    pieces.resize(2);
    std::string text = pooled ? from_pool(pieces[0]) : pieces[0];
    std::string pattern = pooled ? from_pool(pieces[1]) : pieces[1];
    if (sounds) pattern = "~" + pattern;

    int result = name_matches(text, pattern);
    if (result != 0 && result != 1) __builtin_trap();
    if (pattern.size() < 2 || pattern[0] != '~') {
        if (result != reference_match(text, pattern)) __builtin_trap();
    }
    if (sounds) {
        // A word always sounds like itself, once cut where the name is cut.
        std::string word = text.substr(0, text.find('.'));
        char key[sound_code_max + 1] = {};
        if (metaphone_code(word, key, 1) == 0) {
            if (key[sound_code_max] != '\0') __builtin_trap();
            if (metaphone_code(word, key, 0) != 0) __builtin_trap();
            if (name_matches(text, "~" + word) != 1) __builtin_trap();
        }
    }
    console_capture(nullptr, nullptr);
    return 0;
}
