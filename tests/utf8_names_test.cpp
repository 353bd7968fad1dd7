// Names as Linux holds them, UTF-8 where valid: patterns, the exclusion mask
// and start points typed in other cases, "?" as one character, template widths
// in terminal columns, and template fields that are never read for codes.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive_writer.h"
#include "vek_env.h"

namespace {

std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Names in Latin, Greek, Cyrillic and CJK, one with a combining accent and one
// with a byte that belongs to no UTF-8 sequence.
const char* const names[] = {
    "\u00fcn\u00efc\u00f8d\u00e9.txt",           // ünïcødé.txt
    "R\u00e9sum\u00e9.pdf",                      // Résumé.pdf, precomposed
    "\u03a3\u03bf\u03c6\u03af\u03b1.TXT",        // Σοφία.TXT
    "\u041c\u043e\u0441\u043a\u0432\u0430.doc",  // Москва.doc
    "\u6771\u4eac.txt",                          // 東京.txt
    "cafe\u0301.md",                             // café.md, e and a combining acute
    "bad\xff.txt",
    "plain.txt",
};

TEST(utf8_names, patterns_in_other_cases_and_question_marks) {
    vek_env env;
    for (const char* name : names) env.file(std::string("e/") + name, 1);
    env.file("e/\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac/\u03b1.txt", 1);  // Ελληνικά/α.txt
    env.map_drive('E', "e");
    struct row {
        std::vector<std::string> args;
        std::vector<std::string> names;
    };
    const row rows[] = {
        {{"E:*\u00dcN\u00cf*"}, {names[0]}},
        {{"E:*\u00fcn\u00ef*"}, {names[0]}},
        {{"E:R?SUM?.PDF"}, {names[1]}},
        {{"E:R??SUM??.PDF"}, {}},
        {{"E:\u03c3\u03bf\u03c6*"}, {names[2]}},
        {{"E:*\u038a\u0391.TXT"}, {names[2]}},  // ΊΑ
        {{"E:\u043c\u041e\u0421\u041a\u0412\u0410.*"}, {names[3]}},
        {{"E:??.TXT"}, {names[4]}},
        {{"E:CAF?.MD"}, {names[5]}},  // the accent composes with its letter
        {{"E:CAFE?.MD"}, {}},
        {{"E:BAD?.TXT"}, {names[6]}},
        {{"E:*\xff*"}, {names[6]}},
        {{"E:*.TXT", "/!*?\u00c9*"},  // the exclusion mask folds too
         {names[2], names[4], names[6], "\u03b1.txt", "plain.txt"}},
        {{"E:\\\u0395\u039b\u039b\u0397\u039d\u0399\u039a\u0386\\*.TXT"}, {"\u03b1.txt"}},
    };
    for (const row& r : rows) {
        std::vector<std::string> args = r.args;
        args.push_back("/OF$F");
        run_result res = env.run(args);
        EXPECT_EQ(res.status, 0) << r.args[0];
        std::vector<std::string> expected = r.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted_lines(res.out), expected) << r.args[0];
    }
}

TEST(utf8_names, template_widths_line_up_in_columns) {
    vek_env env;
    env.file("e/\u6771\u4eac.txt", 1);                    // 4 columns
    env.file("e/\u65e5\u672c\u8a9e\u6587\u66f8.txt", 1);  // 10 columns, cut to 6
    env.file("e/\u65e5\u672c\u8a9e\u6587.txt", 1);        // 8 columns: the fourth would be cut
    env.file("e/cafe\u0301.md", 1);                       // 4 columns in 5 characters
    env.file("e/Re\u0301sume\u0301s.pdf", 1);             // 7 columns, cut after the accent
    env.file("e/ab\xff.c", 1);                            // 3 columns
    env.map_drive('E', "e");
    run_result r = env.run({"E:", "/OF$N6|$X"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sorted_lines(r.out), (std::vector<std::string>{
                                       "Re\u0301sume\u0301|pdf",
                                       "ab\xff   |c",
                                       "cafe\u0301  |md",
                                       "\u65e5\u672c\u8a9e|txt",
                                       "\u65e5\u672c\u8a9e|txt",
                                       "\u6771\u4eac  |txt",
                                   }));
}

// Names stored decomposed, as a Mac writes them, are found by what a user
// types composed, and the reverse: start points, patterns, the exclusion
// mask; the listing shows each name as stored.
TEST(utf8_names, names_stored_decomposed_are_found_typed_composed) {
    vek_env env;
    env.file("e/e\u0301cole/Re\u0301sume\u0301.pdf", 1);  // école/Résumé.pdf, decomposed
    env.file("e/e\u0301cole/note.txt", 1);
    env.file("e/\u00e9t\u00e9/\u1112\u1161\u11ab.txt", 1);  // été/한.txt, jamo
    env.file("e/\u00e9t\u00e9/cafe\u0301.txt", 1);
    zip_spec zip;
    zip.members = {zip_file("inner.txt", "x")};
    env.file_with("e/e\u0301cole/U\u0308ber.zip", write_zip(zip));  // Über.zip, decomposed
    env.map_drive('E', "e");
    struct row {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {{"E:\\\u00c9COLE\\"},  // typed composed
         {"Re\u0301sume\u0301.pdf", "note.txt", "U\u0308ber.zip"}},
        {{"/IC", "E:\\\u00c9COLE\\*.TXT"}, {"note.txt", "inner.txt"}},
        {{"E:\u00dc*.ZIP"}, {"U\u0308ber.zip"}},
        {{"E:\\E\u0301T\u00c9\\*.TXT"}, {"\u1112\u1161\u11ab.txt", "cafe\u0301.txt"}},
        {{"E:R?SUM?.PDF"}, {"Re\u0301sume\u0301.pdf"}},
        {{"E:\u00e9cole\\R\u00c9SUM\u00c9.*"}, {"Re\u0301sume\u0301.pdf"}},
        {{"E:?.TXT"}, {"\u1112\u1161\u11ab.txt"}},  // one syllable
        {{"E:*.TXT", "/!CAF\u00c9.*"}, {"note.txt", "\u1112\u1161\u11ab.txt"}},
    };
    for (const row& r : rows) {
        std::vector<std::string> args = r.args;
        args.push_back("/OF$F");
        run_result res = env.run(args);
        EXPECT_EQ(res.status, 0) << r.args[0] << res.err;
        std::vector<std::string> expected = r.lines;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted_lines(res.out), expected) << r.args[0];
    }
}

// Columns as a terminal draws them: medial and final jamo take none, so a
// decomposed syllable is two columns and is never cut; a spacing mark takes one.
TEST(utf8_names, widths_of_jamo_and_spacing_marks) {
    vek_env env;
    env.file("e/\u1112\u1161\u11ab\u1100\u116e\u11a8\u110b\u1165.txt", 1);  // 한국어, 6 columns
    env.file("e/\u092d\u093e\u0930\u0924.txt", 1);  // भारत: the vowel sign is a column
    env.map_drive('E', "e");
    run_result r = env.run({"E:", "/OF$N8|$N"});
    EXPECT_EQ(r.status, 0);
    run_result cut = env.run({"E:", "/OF$N3|"});
    EXPECT_EQ(sorted_lines(r.out), (std::vector<std::string>{
                                       "\u092d\u093e\u0930\u0924    |$N",
                                       "\u1112\u1161\u11ab\u1100\u116e\u11a8\u110b\u1165  |$N",
                                   }));
    EXPECT_EQ(sorted_lines(cut.out), (std::vector<std::string>{
                                         "\u092d\u093e\u0930|",
                                         "\u1112\u1161\u11ab |",  // the second syllable is wide
                                     }));
}

TEST(utf8_names, template_fields_are_never_read_for_codes) {
    vek_env env;
    zip_spec zip;
    zip.members = {zip_file("com/example/Outer$Node.class", "x"), zip_file("$P$S.$N", "")};
    env.file_with("e/lib.zip", write_zip(zip));
    env.file("e/$F/$X.txt", 3);
    env.map_drive('E', "e");
    run_result r = env.run({"/IC", "E:", "/OF$F|$N|$X|$P"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sorted_lines(r.out),
              (std::vector<std::string>{"$P$S.$N|$P$S|$N|E:\\lib.zip\\\\", "$X.txt|$X|txt|E:\\$F\\",
                                        "Outer$Node.class|Outer$Node|class|E:\\lib.zip\\\\",
                                        "lib.zip|lib|zip|E:\\"}));
}

}  // namespace
