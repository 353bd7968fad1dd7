#include "search/wildcard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/run_state.h"

namespace {

struct wildcard_case {
    const char* text;
    const char* pattern;
    int expected;
};

TEST(name_matches, table) {
    const wildcard_case cases[] = {
        {"README.TXT", "*.TXT", 1},
        {"readme.txt", "*.TXT", 1},
        {"README.TXT", "*.txt", 1},
        {"README.TXTX", "*.TXT", 0},
        {"README", "*.*", 1},
        {"README.TXT", "*.*", 1},
        {"", "*.*", 1},
        {"README.TXT", "R*.*", 1},
        {"README", "R*.*", 0},
        {"A.B.C", "*.C", 1},
        {"a.c", "*.C", 1},
        {".C", "*.C", 1},
        {"C", "*.C", 0},
        {"A.CC", "*.C", 0},
        {"B", "*AB", 0},
        {"AB", "*AB", 1},
        {"\xe4", "*\xc4", 0},
        {"A", "A?", 0},
        {"AB", "A?", 1},
        {"", "?*", 0},
        {"X", "?*", 1},
        {"AB", "A**B", 1},
        {"ABCBC", "A*BC", 1},
        {"ABCBD", "A*BC", 0},
        {"MISSISSIPPI", "M*SS*PI", 1},
        {"MISSISSIPPI", "M*SS*PP", 0},
        {"", "", 1},
        {"A", "", 0},
        {"", "*", 1},
        {"ANYTHING.AT.ALL", "*", 1},
        {"~", "~", 1},
        {"A", "~", 0},
        {"X.ZIP", "*.ZIP", 1},
        {"x.Zip", "*.ZIP", 1},
        {"X.ZIPPED", "*.ZIP", 0},
        // A star first, then a wildcard met only once the end was compared.
        {"XAYB", "*A?B", 1},
        {"XAYC", "*A?B", 0},
        {"XAYZB", "*A*B", 1},
        {"AB", "*?AB", 0},
        {"CAB", "*?AB", 1},
        {"[A].TXT", "[A].*", 1},
        {"A~B", "A~B", 1},
        {"A?C", "A?C", 1},
        {"TEXT", "TEX", 0},
        {"TEX", "TEXT", 0},
        // Bytes outside any UTF-8 sequence compare exactly, and "?" takes one.
        {"\xe4.TXT", "\xc4.TXT", 0},
        {"\xe4.TXT", "\xe4.TXT", 1},
        {"\xe4.TXT", "?.TXT", 1},
        {"\xe2\x82.TXT", "?.TXT", 0},  // a cut sequence is two stray bytes
        {"\xe2\x82.TXT", "??.TXT", 1},
        {"\xc0\xaf", "?", 0},        // an overlong form is no sequence
        {"\xed\xa0\x80", "???", 1},  // nor is a surrogate
        {"[", "{", 0},
        {"@", "`", 0},
        // UTF-8 letters fold by simple case folding, on both sides.
        {"\u00fcn\u00efc\u00f8d\u00e9.txt", "*\u00dcN\u00cf*", 1},
        {"\u00dcN\u00cfC\u00d8D\u00c9.TXT", "*\u00fcn\u00ef*", 1},
        {"R\u00e9sum\u00e9.pdf", "R?SUM?.PDF", 1},
        {"R\u00e9sum\u00e9.pdf", "R??SUM??.PDF", 0},  // ? is a character, not a byte
        {"\u03a3\u03bf\u03c6\u03af\u03b1", "\u03c3\u039f\u03a6*", 1},
        {"\u03bb\u03cc\u03b3\u03bf\u03c2", "*\u039f\u03a3", 1},  // final sigma
        {"\u041c\u043e\u0441\u043a\u0432\u0430.doc", "\u043c\u041e*.DOC", 1},
        {"\u6771\u4eac.txt", "??.TXT", 1},
        {"\u6771\u4eac.txt", "?.TXT", 0},
        {"e\u0301.c", "?.C", 1},  // one composed character
        {"e\u0301.c", "??.C", 0},
        {"\xff\u0301.c", "??.C", 1},    // a stray byte composes with nothing
        {"Stra\u00dfe", "STRASSE", 0},  // simple folding: no one-to-two mappings
        {"STRA\u1e9eE", "stra\u00dfe", 1},
        {"\u0130", "i", 0},
        {"\u212a.C", "K.C", 1},  // the Kelvin sign folds to k
        {"X.\u212a", "*.K", 1},
        {"X.K", "*.\u212a", 1},
        {"X.\u017f", "*.S", 1},
        {"\u00e9", "*\xa9", 0},  // the last byte of a sequence is no character
        {"a\u00e9b", "*\u00c9*", 1},
        {"\u00e9\u00e9x\u00e9", "*\u00c9X?", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name_matches(c.text, c.pattern), c.expected) << c.text << " vs " << c.pattern;
}

// Names stored composed and decomposed, against patterns typed either way:
// each row gives both forms of its text and of its pattern, and every one of
// the four pairs must give the result.
TEST(name_matches, names_and_patterns_in_either_normal_form) {
    struct row {
        const char* text_nfc;
        const char* text_nfd;
        const char* pattern_nfc;
        const char* pattern_nfd;
        int expected;
    };
    const row rows[] = {
        // Latin: Résumé.pdf
        {"R\u00e9sum\u00e9.pdf", "Re\u0301sume\u0301.pdf", "R?SUM?.PDF", "R?SUM?.PDF", 1},
        {"R\u00e9sum\u00e9.pdf", "Re\u0301sume\u0301.pdf", "R??SUM??.PDF", "R??SUM??.PDF", 0},
        {"R\u00e9sum\u00e9.pdf", "Re\u0301sume\u0301.pdf", "R\u00c9SUM\u00c9.PDF",
         "RE\u0301SUME\u0301.PDF", 1},
        {"R\u00e9sum\u00e9.pdf", "Re\u0301sume\u0301.pdf", "*\u00c9.PDF", "*E\u0301.PDF", 1},
        {"R\u00e9sum\u00e9.pdf", "Re\u0301sume\u0301.pdf", "*E.PDF", "*E.PDF", 0},
        {"R\u00e9sum\u00e9.pdf", "Re\u0301sume\u0301.pdf", "*\u00c8*", "*E\u0300*", 0},
        // Greek with tonos: Ελληνικά
        {"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac",
         "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03b1\u0301",
         "\u0395\u039b\u039b\u0397\u039d\u0399\u039a\u0386",
         "\u0395\u039b\u039b\u0397\u039d\u0399\u039a\u0391\u0301", 1},
        {"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac",
         "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03b1\u0301", "????????", "????????", 1},
        {"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac",
         "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03b1\u0301", "*\u0391", "*\u0391", 0},
        // Vietnamese with two marks on one letter: Việt, the marks in either order
        {"Vi\u1ec7t", "Vie\u0323\u0302t", "VI?T", "VI?T", 1},
        {"Vi\u1ec7t", "Vie\u0302\u0323t", "VI\u1ec6T", "VIE\u0323\u0302T", 1},
        {"Vi\u1ec7t", "Vie\u0323\u0302t", "VI???T", "VI???T", 0},
        {"Vi\u1ec7t", "Vie\u0323\u0302t", "*\u00ca*", "*E\u0302*", 0},
        // Korean syllables, and the jamo they are made of: 한국어
        {"\ud55c\uad6d\uc5b4", "\u1112\u1161\u11ab\u1100\u116e\u11a8\u110b\u1165", "???", "???", 1},
        {"\ud55c\uad6d\uc5b4", "\u1112\u1161\u11ab\u1100\u116e\u11a8\u110b\u1165", "????????",
         "????????", 0},
        {"\ud55c\uad6d\uc5b4", "\u1112\u1161\u11ab\u1100\u116e\u11a8\u110b\u1165", "\ud55c*",
         "\u1112\u1161\u11ab*", 1},
        {"\ud55c\uad6d\uc5b4", "\u1112\u1161\u11ab\u1100\u116e\u11a8\u110b\u1165", "\ud558*",
         "\u1112\u1161*", 0},               // 하 is not the start of 한
        {"\u1100", "\u1100", "?", "?", 1},  // a leading jamo alone stays one character
        {"\uac00", "\u1100\u1161", "\uac00", "\u1100\u1161", 1},
        // A singleton: the Angstrom sign is composed to the letter Å
        {"\u00c5.txt", "\u212b.txt", "\u00e5.TXT", "a\u030a.TXT", 1},
        {"\u00c5.txt", "\u212b.txt", "?.TXT", "?.TXT", 1},
        {"\u00c5.txt", "\u212b.txt", "\u212b.TXT", "\u212b.TXT", 1},
    };
    for (const row& r : rows) {
        for (const char* text : {r.text_nfc, r.text_nfd}) {
            for (const char* pattern : {r.pattern_nfc, r.pattern_nfd}) {
                EXPECT_EQ(name_matches(text, pattern), r.expected) << text << " vs " << pattern;
            }
        }
    }
}

TEST(name_matches, tilde_pattern_is_sounds_like_not_wildcard) {
    reset_run_state();
    EXPECT_EQ(name_matches("SMYTHE.TXT", "~SMITH"), 1);
    EXPECT_EQ(name_matches("smith.doc", "~smith"), 1);
    // The star is dropped like every non-letter: SM*TH codes as SMTH (SMO),
    // and SMALLTH, which the wildcard SM*TH would take, codes SMLO.
    EXPECT_EQ(name_matches("SMITH", "~SM*TH"), 1);
    EXPECT_EQ(name_matches("SMALLTH", "~SM*TH"), 0);
}

TEST(wildcard_match, star_dot_star_is_literal_here) {
    // Only name_matches gives "*.*" the meaning of "*".
    EXPECT_EQ(wildcard_match("README", "*.*"), 0);
    EXPECT_EQ(wildcard_match("README.", "*.*"), 1);
}

TEST(wildcard_match, texts_longer_than_a_name) {
    std::string text(5000, 'A');
    text += ".TXT";
    EXPECT_EQ(wildcard_match(text, "*.TXT"), 1);
    EXPECT_EQ(wildcard_match(text, "A*A?TXT"), 1);
    EXPECT_EQ(wildcard_match(text, "*B*"), 0);
}

TEST(wildcard_match, pathological_pattern_stays_polynomial) {
    // With backtracking over every star this takes exponential time.
    std::string run(20000, 'A');
    EXPECT_EQ(wildcard_match(run, "*A*A*A*A*A*A*B"), 0);
    EXPECT_EQ(wildcard_match(run + "B", "*A*A*A*A*A*A*B"), 1);
    EXPECT_EQ(wildcard_match(run, "*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*?*B"),
              0);
}

// The whole-text meaning of "*" and "?", by dynamic programming over prefixes.
int reference_match(const std::string& text, const std::string& pattern) {
    std::vector<std::vector<char>> ok(text.size() + 1, std::vector<char>(pattern.size() + 1, 0));
    ok[0][0] = 1;
    for (size_t j = 1; j <= pattern.size(); ++j) ok[0][j] = pattern[j - 1] == '*' && ok[0][j - 1];
    for (size_t i = 1; i <= text.size(); ++i) {
        for (size_t j = 1; j <= pattern.size(); ++j) {
            char p = pattern[j - 1];
            if (p == '*')
                ok[i][j] = ok[i][j - 1] || ok[i - 1][j];
            else
                ok[i][j] = ok[i - 1][j - 1] && (p == '?' || p == text[i - 1] ||
                                                (p >= 'a' && p <= 'z' && p - 32 == text[i - 1]) ||
                                                (p >= 'A' && p <= 'Z' && p + 32 == text[i - 1]));
        }
    }
    return ok[text.size()][pattern.size()];
}

TEST(wildcard_match, agrees_with_reference_matcher) {
    std::mt19937 rng(12345);
    const std::string text_chars = "abAB?*";
    const std::string pattern_chars = "aAbB**??";
    auto make = [&](const std::string& alphabet, size_t max_len) {
        std::string s(rng() % (max_len + 1), ' ');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        return s;
    };
    int matches = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text = make(text_chars, 10);
        std::string pattern = make(pattern_chars, 7);
        int expected = reference_match(text, pattern);
        matches += expected;
        ASSERT_EQ(wildcard_match(text, pattern), expected)
            << '"' << text << "\" vs \"" << pattern << '"';
    }
    // Both outcomes must be well represented for the comparison to mean much.
    EXPECT_GT(matches, 500);
    EXPECT_LT(matches, 4500);
}

}  // namespace
