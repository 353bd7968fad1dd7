// Command-line options end to end: echo lines, filters, templates, toggles.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "days_ago.h"
#include "vek_env.h"

namespace {

// The listing lines in sorted order (the walk's order is the directory's own).
std::vector<std::string> sorted_lines(const std::string& text) {
    // Lines are sorted by byte value and none is dropped. Duplicates and empty lines stay, so two
    // directories printed as empty names come out as two empty strings at the front.
    std::vector<std::string> lines = split_lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Drive E: a small tree with sizes around 1000 bytes, one file above 4 GiB,
// one read-only file, dates in 1995 and 1996 and one from yesterday.
class options_e2e : public ::testing::Test {
   protected:
    // Runs before each test on a fresh fixture. The sizes 999, 1000 and 1001 lie on both sides of
    // a bound of 1000, so inclusive and exclusive comparisons would give different lists. BIG.DAT
    // exceeds 4,294,967,296 bytes; cut to 32 bits its size would read as 705,032,704 and the
    // bounds above 4 GiB would miss it.
    void SetUp() override {
        env.file("e/A.TXT", 999, "1995-03-15 14:02:08");   // a Wednesday
        env.file("e/B.TXT", 1000, "1995-06-13 09:00:00");  // a Tuesday
        env.file("e/C.DOC", 1001, "1995-07-01 10:00:00", 0444);
        env.file("e/SUB/BIG.DAT", 5000000000u, "1996-05-20 08:00:00");
        env.file("e/SUB/OLD.BAK", 10, "1995-06-15 23:59:58");
        // This date moves with the clock, so the age cases hold on whatever day the test runs. A
        // case with a lower date bound needs an upper bound or a narrower pattern to keep this
        // file out.
        env.file("e/DOCS/NEW.TXT", 20, days_ago(1));
        env.map_drive('E', "e");
    }
    // The names listed for the options and items, sorted.
    std::vector<std::string> names(std::vector<std::string> args) {
        // The vector is this function's own copy, so the insert leaves the caller's row intact for
        // its failure message. The status check below is an EXPECT because gtest's ASSERT macros
        // cannot be used in a function that returns a value.
        args.insert(args.begin(), "/OF$F");
        run_result r = env.run(args);
        EXPECT_EQ(r.status, 0);
        return sorted_lines(r.out);
    }
    vek_env env;
};

using names_list = std::vector<std::string>;

TEST_F(options_e2e, echo_lines_in_order_and_unmatched_options_said_where_they_stand) {
    // Accepted and unknown options are mixed so that the messages reveal the order of handling.
    // /PAUSE is known but /P is not, so a shortened name is refused. /# without a number counts as
    // an age of zero days and echoes today's date as the lower bound.
    run_result r = env.run({"/totals", "/Zrh", "/X", "/SL100K", "/S", "/G06-01-94", "/PAUSE",
                            "/nolist", "/DO", "/+D", "/L12-31-95", "/=6-14-95", "/#", "/P", "E:"});
    time_t now = time(nullptr);
    struct tm today {};
    gmtime_r(&now, &today);
    char age_echo[80];
    // tm_mon counts from 0 and needs the 1 added; tm_year counts from 1900 and is printed as it
    // is, because the echo shows the year that way: 2005 appears as 105.
    snprintf(age_echo, sizeof age_echo,
             "Looking for file with dates Greater or Equal to %d-%d-%d\r\n", today.tm_mon + 1,
             today.tm_mday, today.tm_year);
    EXPECT_EQ(r.status, 2);
    const std::string expected =
        "Totals will be produced.\r\n"
        "Looking for files with attrs of RH\r\n"
        "Unknown option /X\r\n"
        "Look for files with sizes Less than or Equal to 100K.\r\n"
        "Unknown option /S\r\n"
        "Looking for file with dates Greater or Equal to 6-1-94\r\n"
        "Pause on screen full.\r\n"
        "File list will not be produced.\r\n"
        "Only directories will be listed.\r\n"
        "Directory will also be listed.\r\n"
        "Looking for file with dates Less or Equal to 12-31-95\r\n"
        "Looking for file with dates Equal to 6-14-95\r\n" +
        std::string(age_echo) + "Unknown option /P\r\n";
    // One contiguous string is searched for, from the line before the first echo to the line after
    // the last. An extra, missing or misplaced message anywhere between them makes the search
    // fail.
    const std::string drives_then_options =
        "CD-ROM Drives Found=\r\n" + expected + "Networked drive(s) will not be searched.\r\n";
    EXPECT_NE(r.err.find(drives_then_options), std::string::npos) << r.err;
}

TEST_F(options_e2e, malformed_dates_are_said_and_echo_the_bound_in_force) {
    // A malformed date leaves the earlier bound alone, so the second /G still echoes 6-1-94. No /L
    // bound was set before /Lxx, so its echo shows the unset value 0-0-80. The refused argument is
    // quoted in upper case.
    run_result r = env.run({"/G06-01-94", "/G06/02/94", "/Lxx", "/OF$F", "E:"});
    EXPECT_NE(r.err.find("Greater or Equal to 6-1-94\r\n"
                         "Not a valid value: /G06/02/94\r\n"
                         "Looking for file with dates Greater or Equal to 6-1-94\r\n"
                         "Not a valid value: /LXX\r\n"
                         "Looking for file with dates Less or Equal to 0-0-80\r\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 2);
}

TEST_F(options_e2e, filters_select_through_their_options) {
    // Filters combine, so a file must pass all of a row's options, and size and date bounds
    // include their own value. K is 1024 bytes, so 1001 passes /SL1K; 4G and 5G are 4,294,967,296
    // and 5,368,709,120, with BIG.DAT's 5,000,000,000 between them. The 20-digit bound is the
    // largest unsigned 64-bit number. Weekdays count from Sunday as 0. /#0 leaves out yesterday's
    // file.
    const struct {
        std::vector<std::string> args;
        names_list listed;
    } cases[] = {
        {{"/SL1000", "/SG1000", "E:"}, {"B.TXT"}},
        {{"/sl999", "E:"}, {"A.TXT", "NEW.TXT", "OLD.BAK"}},
        {{"/SL100", "E:"}, {"NEW.TXT", "OLD.BAK"}},
        {{"/SL1K", "/SG1000", "E:"}, {"B.TXT", "C.DOC"}},  // 1,024 bytes
        {{"/SG5000000000", "E:"}, {"BIG.DAT"}},            // bounds above 4 GiB
        {{"/SG4999999999", "/SL5000000000", "E:"}, {"BIG.DAT"}},
        {{"/SG4G", "/SL5G", "E:"}, {"BIG.DAT"}},
        {{"/SL18446744073709551615", "E:*.DAT"}, {"BIG.DAT"}},
        {{"/G06-15-95", "/L12-31-95", "E:"}, {"C.DOC", "OLD.BAK"}},
        {{"/G06-15-95", "E:*.DAT"}, {"BIG.DAT"}},  // a later year with a smaller month
        {{"/=06-13-95", "E:"}, {"B.TXT"}},
        {{"/W3", "/SG999", "/SL1001", "E:"}, {"A.TXT"}},  // 15 March 1995 was a Wednesday
        {{"/W6", "/SG999", "/SL1001", "E:"}, {"C.DOC"}},
        {{"/W0", "/SG999", "/SL1001", "E:"}, {}},
        {{"/zr", "E:"}, {"C.DOC"}},
        {{"/ZH", "E:"}, {}},
        {{"/!*.BAK", "E:SUB\\"}, {"BIG.DAT"}},
        {{"/!*.t?t", "E:[*.TXT,*.DOC]"}, {"C.DOC"}},
        {{"/#7", "E:"}, {"NEW.TXT"}},
        {{"/#0", "E:"}, {}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(names(c.args), c.listed) << shown;
    }
}

TEST_F(options_e2e, with_dirs_matches_the_subdirectory_path) {
    // With /+D a directory is compared by its whole path, E:\DOCS. The leading star covers the
    // drive and backslash; without it, DOCS matches nothing and the output is empty.
    run_result r = env.run({"/+D", "E:*DOCS"});
    ASSERT_EQ(split_lines(r.out).size(), 1u) << r.out;
    EXPECT_NE(r.out.find("E:\\DOCS"), std::string::npos) << r.out;
    EXPECT_EQ(env.run({"/+D", "E:DOCS"}).out, "");
}

TEST_F(options_e2e, with_dirs_and_every_name_lists_every_subdirectory) {
    // $F is empty for a directory, so DOCS and SUB each give an empty line, and these sort ahead
    // of the six file names.
    run_result r = env.run({"/+D", "/OF$F", "E:*.*"});
    EXPECT_EQ(sorted_lines(r.out),
              (names_list{"", "", "A.TXT", "B.TXT", "BIG.DAT", "C.DOC", "NEW.TXT", "OLD.BAK"}));
}

TEST_F(options_e2e, archive_members_drop_under_any_attribute_mask) {
    zip_spec zip;
    zip.members.push_back(zip_file("INNER.TXT", "abc"));
    // The archive itself is read-only, so /ZR keeps PACK.ZIP and what disappears is its member.
    // The first run, without the mask, shows that INNER.TXT is otherwise found.
    env.file_with("e/PACK.ZIP", write_zip(zip), "1995-03-15 14:02:08", 0444);
    EXPECT_EQ(names({"/IC", "E:[PACK.ZIP,INNER.TXT]"}), (names_list{"INNER.TXT", "PACK.ZIP"}));
    EXPECT_EQ(names({"/IC", "/ZR", "E:[PACK.ZIP,INNER.TXT]"}), (names_list{"PACK.ZIP"}));
}

TEST_F(options_e2e, directories_only) {
    run_result r = env.run({"/DO", "E:"});
    EXPECT_EQ(sorted_lines(r.out), (names_list{"E:\\DOCS\\ ", "E:\\SUB\\ "}));
}

TEST_F(options_e2e, template_in_the_next_argument_is_neither_option_nor_item) {
    // A bare /OF takes the following argument as its template, here the name without its
    // extension. Had $n been read as an item, a second "Drives" line would appear and the first
    // and last positions would differ.
    run_result r = env.run({"/OF", "$n", "E:SUB\\"});
    EXPECT_EQ(sorted_lines(r.out), (names_list{"BIG", "OLD"}));
    EXPECT_EQ(r.err.find("\r\nDrives "), r.err.rfind("\r\nDrives "));  // one item only

    // Even an argument that starts with a slash is taken as the template. It is printed literally,
    // once for the single matching file.
    r = env.run({"/OF", "/T", "E:*.DOC"});
    EXPECT_EQ(r.out, "/T\n");
    EXPECT_EQ(r.err.find("Totals"), std::string::npos);
}

TEST_F(options_e2e, network_toggle_against_the_profile) {
    // The profile turns network drives on, so one /NET turns them off and a second turns them on
    // again. The CD-ROM and compressed settings have no key here and start off, so one toggle
    // enables each.
    env.profile_text = "[defaults]\nnetwork-drives=1\n";
    run_result once = env.run({"/NET", "E:*.DOC"});
    EXPECT_NE(once.err.find("Networked drive(s) will not be searched.\r\n"), std::string::npos);
    run_result twice = env.run({"/NET", "/net", "E:*.DOC"});
    EXPECT_NE(twice.err.find("Networked drive(s) will be searched.\r\n"), std::string::npos);
    run_result cd = env.run({"/CD", "/IC", "E:*.DOC"});
    EXPECT_NE(cd.err.find("CD-ROM drive(s) will be searched.\r\n"
                          "Compressed files will be searched.\r\n"),
              std::string::npos);
}

TEST_F(options_e2e, listing_file_name_keeps_its_case) {
    run_result r = env.run({"/FILELists.out", "/OF$F", "E:*.DOC"});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Listing will go to Lists.out\r\n"), std::string::npos);
    // A relative listing name ends up under the test's own directory. If the file were missing,
    // the stream would yield nothing and the comparison below would fail.
    std::ifstream listing(env.path("Lists.out"));
    std::stringstream content;
    content << listing.rdbuf();
    EXPECT_EQ(content.str(), "C.DOC\n");
}

TEST_F(options_e2e, second_file_option_switches_back_to_a_file) {
    // With a file already set by the profile, the first /FILE returns to standard output and its
    // name x is not used. The second one selects a file again, this time under its own name.
    env.profile_text = "[defaults]\noutput-file=profile.lst\n";
    run_result back = env.run({"/FILEx", "/OF$F", "E:*.DOC"});
    EXPECT_EQ(back.out, "C.DOC\n");
    EXPECT_EQ(back.err.find("Listing will go to"), std::string::npos);
    run_result again = env.run({"/FILEx", "/fileY.lst", "/OF$F", "E:*.DOC"});
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err.find("Listing will go to Y.lst\r\n"), std::string::npos);
}

TEST_F(options_e2e, text_mode_options_restore_at_the_end) {
    for (const char* mode : {"/25", "/50X"}) {
        run_result r = env.run({mode, "/OF$F", "E:*.DOC"});
        EXPECT_EQ(r.out, "C.DOC\n");
        const std::string end = "Press any key to continue.\r\n";
        // This must stop the test when it fails: the subtraction below would wrap around for a
        // shorter text and substr would throw.
        ASSERT_GE(r.err.size(), end.size());
        EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end) << mode;
    }
    EXPECT_EQ(env.run({"/5", "E:*.DOC"}).err.find("Press any key to continue."), std::string::npos);
}

TEST_F(options_e2e, huge_and_odd_arguments_never_break_the_run) {
    // Ten thousand nines overflow every built-in integer type, so the parser has to notice the
    // overflow instead of storing a wrapped number.
    std::string long_digits(10000, '9');
    run_result r =
        env.run({"/SL" + long_digits, "/W-1", "/W" + long_digits, "/Z" + std::string(10000, 'q'),
                 "/" + std::string(10000, 'X'), "/OF$F", "E:*.DOC"});
    // Each is said and stores nothing, and the request is refused.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The unknown option is quoted at its full length, which rules out a fixed-size message buffer
    // that cuts it.
    EXPECT_TRUE(contains(r.err, "Unknown option /" + std::string(10000, 'X') + "\r\n"));
}

}  // namespace
