#include "search/metaphone.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "console/console.h"
#include "search/wildcard.h"

namespace {

std::string code_of(const std::string& word) {
    char key[sound_code_max + 1] = "unset";
    if (metaphone_code(word, key, 1) != 0) return "(none)";
    return key;
}

struct code_case {
    const char* word;
    const char* code;
};

TEST(metaphone_code, table) {
    const code_case cases[] = {
        {"SMITH", "SMO"},
        {"SMYTHE", "SMO"},
        {"JOHNSON", "JNSN"},
        {"JONSON", "JNSN"},
        {"CATHERINE", "KORN"},
        {"KATHRYN", "KORN"},
        {"STEPHEN", "STFN"},
        {"STEVEN", "STFN"},
        {"PHONE", "FN"},
        {"FONE", "FN"},
        {"MOORE", "MR"},
        {"MOHR", "MR"},
        {"SMITHTXT", "SMOTKT"},
        {"SMITH.TXT", "SMOTKT"},
        {"WHITE", "WT"},
        {"XAVIER", "SFR"},
        {"AERO", "ER"},
        {"PNEUMONIA", "NMN"},
        {"DOCUMENTATION", "TKMNTXN"},
        {"DOCUMENTATIONS", "TKMNTXN"},
        {"MEYER", "MYR"},
        {"MEIER", "MR"},
        {"LAMB", "LM"},
        {"DUMB", "TM"},
        {"THUMB", "OM"},
        {"SIGN", "SN"},
        {"REIGN", "RN"},
        {"SIGNAL", "SKNL"},
        {"SIGNED", "SNT"},
        {"DESIGNED", "TSNT"},
        {"AXE", "AKE"},
        {"TAXI", "TKI"},
        {"MAXIMUM", "MKIMM"},
        {"FOX", "FK"},
        {"FOK", "FK"},
        {"ACCENT", "AKSNT"},
        {"CHRIS", "KRS"},
        {"CHARLES", "XRLS"},
        {"SCHOOL", "SKL"},
        // Further letter rules.
        {"SCIENCE", "SNS"},  // SCI: the C gives nothing
        {"CIAO", "X"},       // CIA
        {"MATCH", "MX"},     // TCH: the T gives nothing
        {"NATION", "NXN"},   // TIO
        {"SHIP", "XP"},      // SH
        {"MISSION", "MSN"},  // the second S is a double letter: SIO never applies
        {"EDGE", "EJ"},      // DGE: D gives J, the G is weak
        {"GIGGLE", "KKL"},   // GI before a G gives K, GG counts once
        {"GEM", "JM"},
        {"GUM", "KM"},
        {"LAUGH", "LF"},   // GH after a vowel: F
        {"BOUGHT", "BT"},  // B three before the G keeps GH from giving F
        {"HAOUGH", "H"},   // so does H four before
        {"DEBT", "TBT"},
        {"BACK", "BK"},  // CK: the K gives nothing
        {"QUEEN", "KN"},
        {"ZOO", "S"},
        {"YES", "YS"},
        {"TRY", "TR"},  // Y before no vowel gives nothing
        {"WAX", "WK"},
        {"OX", "OK"},
        {"GNOME", "NM"},
        {"KNIGHT", "NFT"},  // no letter where the dropped K stood
        {"NIGHT", "NFT"},
        {"HARRY", "HR"},  // no letter before the H: it is sounded
        {"UGH", "UF"},
        {"WRITE", "RT"},
        {"AHA", "AH"},  // H between vowels sounds
        {"OHM", "OM"},  // H after a vowel, before a consonant: silent
        {"A", "A"},
        {"W", ""},
        {"a1b2c3", "ABK"},
        {"123", "(none)"},
        {"", "(none)"},
        {"\xc4\xd6", "(none)"},
    };
    for (const auto& c : cases) EXPECT_EQ(code_of(c.word), c.code) << c.word;
}

TEST(metaphone_code, compare_mode_and_key) {
    char key[sound_code_max + 1] = "SMO";
    EXPECT_EQ(metaphone_code("SMYTHE", key, 0), 0);
    EXPECT_EQ(metaphone_code("SMITHS", key, 0), -1);  // SMOS is longer than the key
    EXPECT_EQ(metaphone_code("SM", key, 0), -1);      // SM is shorter
    EXPECT_EQ(metaphone_code("123", key, 0), -1);
    EXPECT_STREQ(key, "SMO");
    EXPECT_EQ(metaphone_code("", key, 1), -1);
    EXPECT_STREQ(key, "SMO");  // nothing is stored without a letter
}

TEST(metaphone_code, long_words_are_cut) {
    // Only the first 255 letters enter the kept word, whatever the length.
    std::string word(100000, 'B');
    EXPECT_EQ(code_of(word), "B");
    std::string mixed;
    for (int i = 0; i < 3000; ++i) mixed += "XA.";
    EXPECT_EQ(code_of(mixed), "SKAKAKA");
}

TEST(sounds_like, examples) {
    reset_run_state();
    struct {
        const char* text;
        const char* pattern;
        int expected;
    } cases[] = {
        {"SMYTHE.TXT", "~SMITH", 1},
        {"SMITH.DOC", "~SMITH", 1},
        {"SMITH.BAK.TXT", "~SMITH", 1},
        {"JONSON", "~JOHNSON", 1},
        {"KATHRYN", "~CATHERINE", 1},
        {"STEVEN", "~STEPHEN", 1},
        {"FONE", "~PHONE", 1},
        {"MOHR", "~MOORE", 1},
        {"SMITH.TXT", "~SMITH.TXT", 0},
        {"SMITHTXT", "~SMITH.TXT", 1},
        {"123.TXT", "~SMITH", 0},
        {"MEIER", "~MEYER", 0},
        {"DOCUMENTATIONS", "~DOCUMENTATION", 1},
        {"KNIGHT", "~NIGHT", 1},
        // A subdirectory's full path: cut at its first period, drive letter coded.
        {"E:\\SMITH", "~ESMITH", 1},
        {"E:\\SMITH", "~SMITH", 0},
        {"E:\\DOCS.OLD\\SMITH", "~EDOCS", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name_matches(c.text, c.pattern), c.expected) << c.text << " vs " << c.pattern;
}

TEST(sounds_like, pattern_without_letters_matches_nothing) {
    reset_run_state();
    EXPECT_EQ(name_matches("SMITH", "~SMITH"), 1);
    EXPECT_STREQ(g_sound_key, "SMO");
    // The key of the earlier pattern stays, but is not used for this one.
    EXPECT_EQ(name_matches("SMITH", "~123"), 0);
    EXPECT_EQ(name_matches("W", "~*"), 0);
    EXPECT_STREQ(g_sound_key, "SMO");
}

TEST(sounds_like, debug_lines) {
    reset_run_state();
    std::string captured;
    int waits = 0;
    console_capture(&captured, &waits);
    g_debug = 1;
    EXPECT_EQ(name_matches("SMYTHE.TXT", "~SMITH"), 1);
    EXPECT_EQ(name_matches("123", "~SMITH"), 0);
    g_debug = 0;
    EXPECT_EQ(name_matches("JONES", "~SMITH"), 0);
    console_capture(nullptr, nullptr);
    EXPECT_EQ(captured, "meta-rc1=0\nmeta-rc2=0\nmeta-rc1=0\nmeta-rc2=-1\n");
    EXPECT_EQ(waits, 0);
}

}  // namespace
