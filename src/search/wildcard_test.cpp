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
        {"[A].TXT", "[A].*", 1},
        {"A~B", "A~B", 1},
        {"A?C", "A?C", 1},
        {"TEXT", "TEX", 0},
        {"TEX", "TEXT", 0},
        // Only ASCII letters fold; other bytes compare exactly.
        {"\xe4.TXT", "\xc4.TXT", 0},
        {"\xe4.TXT", "\xe4.TXT", 1},
        {"[", "{", 0},
        {"@", "`", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name_matches(c.text, c.pattern), c.expected) << c.text << " vs " << c.pattern;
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
