/*
 * Exact-text checks of how a listing template is prepared and then filled. Setting a template puts
 * it into g_settings.out_format, prepare_template moves the field widths from there into g_widths,
 * and build_template_line combines both with one entry. Because those settings are global and a
 * width outlives the template that brought it, the fixture resets the run state around each test
 * and the table loops reset it again before each row. Tests that need fields the shared helper
 * does not fill, such as host or member paths, build their entry themselves.
 */
#include "listing/template.h"

#include <gtest/gtest.h>

#include "base/ascii.h"
#include "base/run_state.h"
#include "console/console.h"

namespace {

// Years since 1980 go from bit 9 up, the month into bits 5 to 8 and the day into bits 0 to 4, with
// no range check. 15 March 1995 is 15 * 512 + 3 * 32 + 15 = 7791.
uint16_t pack_date(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are kept in steps of two, so an odd second is rounded down. 14:02:08 is 14 * 2048 + 2 *
// 32 + 4 = 28740.
uint16_t pack_time(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

class Template : public ::testing::Test {
   protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }

    // The format must be stored before the call, as prepare_template reads it from g_settings and
    // rewrites it there. Nothing is reset here, so a second call within one test starts from the
    // widths of the first.
    void set(const std::string& format) {
        g_settings.out_format = format;
        g_settings.template_state = 2;
        prepare_template();
    }
    // The line buffer starts with old text, so each comparison also proves that
    // build_template_line replaces what out held instead of appending to it. The entry gets
    // neither a host path nor a member path.
    std::string line(const std::string& path, const std::string& name,
                     entry_kind kind = entry_kind::found, uint64_t size = 100,
                     uint16_t date = pack_date(1995, 3, 15)) {
        file_entry e;
        e.name = name;
        e.size = size;
        e.write_date = date;
        e.write_time = pack_time(14, 2, 8);
        e.attributes = attr_archived;
        std::string out = "left over from the last line";
        build_template_line(out, path, e, kind);
        return out;
    }
};

TEST_F(Template, Examples) {
    struct row {
        const char* format;
        const char* path;
        const char* name;
        entry_kind kind;
        const char* expected;
    };
    // A positive width pads and cuts: $X3 makes DOCUMENT into DOC. A negative one only pads, and
    // its sign and digits stay as text: $N-5 turns AB into AB, three blanks and -5, but leaves
    // LONGNAME whole. $N and $X part at the last period, so ARCHIVE.TAR.GZ gives ARCHIVE.TAR and
    // GZ. $P ends in one backslash for files and directories and in two for a member.
    const row rows[] = {
        {"$N8.$X3", "E:", "README.TXT", entry_kind::found, "README  .TXT"},
        {"$N8.$X3", "E:", "LETTER.DOCUMENT", entry_kind::found, "LETTER  .DOC"},
        {"$N8.$X3", "E:", "MAKEFILE", entry_kind::found, "MAKEFILE.   "},
        {"$F12|$S", "E:", "README.TXT", entry_kind::found, "README.TXT  |     100"},
        {"$F12|$S", "E:", "AVERYLONGNAME.TXT", entry_kind::found, "AVERYLONGNAM|     100"},
        {"$N|$X", "E:", "ARCHIVE.TAR.GZ", entry_kind::found, "ARCHIVE.TAR|GZ"},
        {"$P", "E:", "README.TXT", entry_kind::found, "E:\\"},
        {"$P$F", "E:\\A.ZIP", "README.TXT", entry_kind::member, "E:\\A.ZIP\\\\README.TXT"},
        {"$P", "E:\\DOCS\\OLD", "", entry_kind::subdir, "E:\\DOCS\\OLD\\"},
        {"$N $N", "E:", "README.TXT", entry_kind::found, "README $N"},
        {"$N 12|", "E:", "README.TXT", entry_kind::found, "README       12|"},
        {"$N-5|", "E:", "AB.C", entry_kind::found, "AB   -5|"},
        {"$N-5|", "E:", "LONGNAME.C", entry_kind::found, "LONGNAME-5|"},
        {"$S $D $T $A $P$F", "E:\\DOCS", "README.TXT", entry_kind::found,
         "     100 03/15/95 14:02:08 ---A E:\\DOCS\\README.TXT"},
        {"$N.$X|$X", "E:", "NOEXT", entry_kind::found, "NOEXT.|$X"},
        {"$X4|", "E:", "NOEXT", entry_kind::found, "    |"},
        {"COST $5 $Q $", "E:", "A.B", entry_kind::found, "COST $5 $Q $"},
        {"", "E:", "README.TXT", entry_kind::found, ""},
        // What a code puts into the line is never read for codes again.
        {"$P $F", "E:\\$F", "README.TXT", entry_kind::found, "E:\\$F\\ README.TXT"},
        {"$F|$N|$X", "E:\\A.JAR", "Outer$Node.class", entry_kind::member,
         "Outer$Node.class|Outer$Node|class"},
        {"$X$N$S", "E:", "$S$D.$N", entry_kind::found, "$N$S$D     100"},
        {"$$NN", "E:", "A.B", entry_kind::found, "$AN"},
    };
    for (const row& r : rows) {
        // Without this reset the 8 and 3 of the first rows would still shape $N and $X in later
        // rows that give no width.
        reset_run_state();
        set(r.format);
        EXPECT_EQ(line(r.path, r.name, r.kind), r.expected) << r.format << " on " << r.name;
    }
}

// Widths count terminal columns: a wide character takes two, a combining mark
// none, a byte outside any UTF-8 sequence one; no character is cut in two.
TEST_F(Template, WidthsInColumns) {
    struct row {
        const char* format;
        const char* name;
        const char* expected;
    };
    // Where a wide character does not fit, a blank fills the column left over: with $N5 two
    // characters take four columns, the third needs two, and one blank completes the five. With
    // $F1 not even the first fits, so the field is a single blank.
    const row rows[] = {
        {"$N6|", "\u65e5\u672c\u8a9e.txt", "\u65e5\u672c\u8a9e|"},
        {"$N5|", "\u65e5\u672c\u8a9e.txt", "\u65e5\u672c |"},  // the third would be cut
        {"$N8|", "\u65e5\u672c\u8a9e.txt", "\u65e5\u672c\u8a9e  |"},
        {"$N4|", "Re\u0301sume\u0301.pdf", "Re\u0301su|"},
        {"$N2|", "Re\u0301sume\u0301.pdf", "Re\u0301|"},  // the mark stays with its letter
        {"$N7|", "Re\u0301sume\u0301.pdf", "Re\u0301sume\u0301 |"},
        {"$F4|", "ab\xff\xfe.c", "ab\xff\xfe|"},
        {"$X3|", "x.\xc3", "\xc3  |"},  // a lead byte with nothing after it
        {"$N-4|", "\u65e5.c", "\u65e5  -4|"},
        {"$N-4|", "\u65e5\u672c\u8a9e.c", "\u65e5\u672c\u8a9e-4|"},
        {"$F3|", "\u00fc\u00f1\u00ef\u00e7.txt", "\u00fc\u00f1\u00ef|"},
        {"$F1|", "\u65e5", " |"},
    };
    for (const row& r : rows) {
        reset_run_state();
        set(r.format);
        EXPECT_EQ(line("E:", r.name), r.expected) << r.format << " on " << r.name;
    }
}

// $H: the host path, whole, with no code inside it or across its edges taken
// for the template's own.
TEST_F(Template, HostPath) {
    struct row {
        const char* format;
        const char* path;
        const char* host;  // the entry's host_path
        const char* name;
        entry_kind kind;
        const char* expected;
    };
    // For a found file the name is joined to host with a slash; for a member or a subdirectory
    // host is already the whole path and nothing is added. In the $HP row the path ends in a
    // dollar sign that meets the template's P, yet that pair stays text and the later $P is the
    // one replaced.
    const row rows[] = {
        {"$H", "E:\\DOCS", "/t/e/docs", "README.TXT", entry_kind::found, "/t/e/docs/README.TXT"},
        {"$H", "C:", "", "HOSTS", entry_kind::found, "/HOSTS"},  // the host's root directory
        {"$H|$F", "E:\\A.ZIP", "/t/e/a.zip", "README.TXT", entry_kind::member,
         "/t/e/a.zip|README.TXT"},
        {"$H|", "E:\\DOCS", "/t/e/docs", "", entry_kind::subdir, "/t/e/docs|"},
        {"$H12|", "E:\\DOCS", "/t/e/docs", "README.TXT", entry_kind::found, "/t/e/docs/RE|"},
        {"$H12|", "E:", "/t", "A", entry_kind::found, "/t/A        |"},
        {"$H$P$F", "E:", "/e", "$P$F", entry_kind::found, "/e/$P$FE:\\$P$F"},
        {"$HP $P", "E:", "/e", "x$", entry_kind::found, "/e/x$P E:\\"},
        {"$P|$H", "E:\\$H", "/e/$H", "A", entry_kind::found, "E:\\$H\\|/e/$H/A"},
        {"$S$H", "E:", "/e", "$S", entry_kind::found, "     100/e/$S"},
    };
    for (const row& r : rows) {
        reset_run_state();
        set(r.format);
        file_entry e;
        e.name = r.name;
        e.size = 100;
        // The entry holds only a pointer to the host path, so this string has to live until the
        // line is built.
        std::string host = r.host;
        e.host_path = &host;
        std::string out;
        build_template_line(out, r.path, e, r.kind);
        EXPECT_EQ(out, r.expected) << r.format << " on " << r.name;
    }
    // Without a host path (nobody asked the walk for one) the code stays.
    set("$H|$F");
    EXPECT_EQ(line("E:", "A"), "$H|A");
}

// $M: a member's path as its archive stores it; nothing for any other entry.
TEST_F(Template, MemberPath) {
    set("$F|$M|");
    file_entry e;
    e.name = "readme.txt";
    e.member_path = "docs/readme.txt";
    std::string out;
    build_template_line(out, "E:\\A.TAR", e, entry_kind::member);
    EXPECT_EQ(out, "readme.txt|docs/readme.txt|");
    // The entry still carries its member_path here, so it is the kind passed in, not an empty
    // field, that makes $M come out as nothing.
    for (entry_kind kind : {entry_kind::found, entry_kind::subdir}) {
        build_template_line(out, "E:\\DOCS", e, kind);
        EXPECT_EQ(out, "readme.txt||");
    }
}

// The year is shown as its distance from 1900 with at least the two digits seen here: 1999 gives
// 99 and 2003 gives 103, which makes the field one column wider.
TEST_F(Template, FullDateFromTheYear2000) {
    set("$D");
    EXPECT_EQ(line("E:", "A", entry_kind::found, 1, pack_date(2003, 7, 4)), "07/04/103");
    EXPECT_EQ(line("E:", "A", entry_kind::found, 1, pack_date(1999, 12, 31)), "12/31/99");
}

// The whole template passes through upper_case before it is set, so its literal text changes along
// with the codes: "name: " is listed as "NAME: ".
TEST_F(Template, LowerCaseTemplateUpperCasedByTheCaller) {
    set(upper_case("name: $n/$x"));
    EXPECT_EQ(g_settings.out_format, "NAME: $N/$X");
    EXPECT_EQ(line("E:", "README.TXT"), "NAME: README/TXT");
}

// Long fields must not keep a later code from being replaced. The loop stops at 301 characters, 2
// for the drive and 23 times 13, and the second template has its $S behind that path and a name of
// 5000 letters.
TEST_F(Template, EveryCodeReplacedBelowALongPath) {
    std::string path = "E:";
    while (path.size() < 300) path += "\\SUBDIRECTORY";
    set("$F $P");
    EXPECT_EQ(line(path, "README.TXT"), "README.TXT " + path + "\\");

    std::string long_name(5000, 'N');
    set("$P$F $S");
    EXPECT_EQ(line(path, long_name), path + "\\" + long_name + "      100");
}

TEST_F(Template, WidthsTakenOutAtTheFirstOccurrence) {
    // The widths are listed in the order of the fields of template_widths, and those left out are
    // 0, so {0, 0, 0, 0, 12} means a host width alone.
    struct row {
        const char* format;
        const char* stored;
        template_widths widths;
    };
    // Digits directly after a code are removed from the stored template. After a blank, a tab or a
    // sign the number still counts as the width, but the text stays, so it is also printed. Only
    // the first occurrence of a code is read: "$N3 $N4" gives width 3 and keeps the 4 as text.
    const row rows[] = {
        {"$N12$X3$F4$P5", "$N$X$F$P", {12, 3, 4, 5}},
        {"$N3 $N4", "$N $N4", {3, 0, 0, 0}},
        {"$N +7", "$N +7", {7, 0, 0, 0}},
        {"$N\t9", "$N\t9", {9, 0, 0, 0}},
        {"$N-5", "$N-5", {-5, 0, 0, 0}},
        {"$N+", "$N+", {0, 0, 0, 0}},
        {"$P007", "$P", {0, 0, 0, 7}},
        {"$X0", "$X", {0, 0, 0, 0}},
        {"$H12 $H3", "$H $H3", {0, 0, 0, 0, 12}},
    };
    for (const row& r : rows) {
        reset_run_state();
        set(r.format);
        EXPECT_EQ(g_settings.out_format, r.stored) << r.format;
        EXPECT_EQ(g_widths.name_width, r.widths.name_width) << r.format;
        EXPECT_EQ(g_widths.ext_width, r.widths.ext_width) << r.format;
        EXPECT_EQ(g_widths.file_width, r.widths.file_width) << r.format;
        EXPECT_EQ(g_widths.path_width, r.widths.path_width) << r.format;
        EXPECT_EQ(g_widths.host_width, r.widths.host_width) << r.format;
    }
}

// prepare_template changes the widths of just those codes it finds, so the 5 of the first template
// survives a second one without $N.
TEST_F(Template, AbsentCodeKeepsItsWidth) {
    set("$N5");
    set("$X2");
    EXPECT_EQ(g_widths.name_width, 5);
    EXPECT_EQ(g_widths.ext_width, 2);
}

// Thirty digits exceed a 64-bit integer, so the value has to be capped while it is read. The full
// run of digits is still removed from the template, except after a sign, where the text stays and
// the cap becomes -9999.
TEST_F(Template, HugeWidthsAreHeldToTheCap) {
    set("$N1000000000000000000|");
    EXPECT_EQ(g_settings.out_format, "$N|");
    EXPECT_EQ(g_widths.name_width, 9999);
    EXPECT_EQ(line("E:", "A.B"), "A" + std::string(9998, ' ') + "|");

    set("$F" + std::string(30, '9'));
    EXPECT_EQ(g_settings.out_format, "$F");
    EXPECT_EQ(g_widths.file_width, 9999);

    set("$X-" + std::string(30, '9'));
    EXPECT_EQ(g_widths.ext_width, -9999);
    EXPECT_EQ(g_settings.out_format, "$X-" + std::string(30, '9'));
}

TEST_F(Template, DebugShowsWidthsAndTemplateThenWaits) {
    std::string console;
    int waits = 0;
    console_capture(&console, &waits);
    set("$N8.$X3 $P2");
    // Debug goes on only now, so the first template prints nothing. The second sets n to 12
    // through $F12, while fn, fx and p still show the 8, 3 and 2 left by the first.
    g_debug = 1;
    set("$F12|$S");
    // The capture points at local variables, so it must end before they go out of scope.
    console_capture(nullptr, nullptr);
    EXPECT_EQ(console, "fn=8 fx=3 n=12 p=2\nout=$F|$S=\n");
    EXPECT_EQ(waits, 1);
}

}  // namespace
