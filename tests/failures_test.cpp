// What the user named and vek could not use, end to end: said once where it
// happens, the run going on unless the request itself cannot be read, and an
// exit status a script can trust (0 done,
// 1 something could not be used, 2 an argument that is no option or no value;
// the highest wins on every way out).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "vek_env.h"

namespace {

// How often part occurs in text.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Drive E: two files, one large enough that its listing line goes out before
// the end when standard output is a pipe.
class failures : public ::testing::Test {
   protected:
    void SetUp() override {
        env.file("e/A.TXT", 1);
        env.file("e/DIR/B.TXT", 2);
        env.map_drive('E', "e");
        env.map_drive('F', "f-missing");
    }
    vek_env env;
};

TEST_F(failures, exit_status_on_every_way_out_the_highest_winning) {
    const std::vector<std::string> to_full = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    const std::vector<std::string> to_head = {"bash", "-c",
                                              "set -o pipefail; \"$0\" \"$@\" | head -c 1"};
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> wrapper;
        int status;
        const char* said;  // a message the run gives, or ""
    } cases[] = {
        {{"E:"}, {}, 0, ""},
        {{"/X", "E:"}, {}, 2, "Unknown option /X\r\n"},
        {{"Q:"}, {}, 1, "Searching drive Q:\r\nCannot search Q: (no such drive)\r\n"},
        {{"/X", "Q:"}, {}, 2, "Search not started: correct the argument(s) above.\r\n"},
        {{"/Gfoo", "Q:"}, {}, 2, "Not a valid value: /GFOO\r\n"},
        {{"E:", "/FILEnowhere/list.txt"},
         {},
         1,
         "Error opening nowhere/list.txt (No such file or directory)\r\n"},
        {{"/S", "E:", "/FILEnowhere/list.txt"},
         {},
         2,
         "Search not started: correct the argument(s) above.\r\n"},
        // A lost listing ends the run with 1 unless 2 was raised before it.
        {{"E:"}, to_full, 1, "Error writing the listing: No space left on device\r\n"},
        {{"Q:", "E:"}, to_full, 1, "Error writing the listing: No space left on device\r\n"},
        {{"/X", "E:"},
         to_full,
         2,
         "Search not started: correct the argument(s) above.\r\n"},  // nothing listed
        // A reader that leaves early ends the run quietly with what it had.
        {{"E:"}, to_head, 0, ""},
        {{"/X", "E:"}, to_head, 2, "Unknown option /X\r\n"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown + (c.wrapper.empty() ? "" : c.wrapper.back()));
        env.wrapper = c.wrapper;
        run_result r = env.run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (*c.said) {
            EXPECT_EQ(occurrences(r.err, c.said), 1u) << r.err;
        }
        EXPECT_FALSE(contains(r.err, "Cannot search E:")) << r.err;
    }
}

// A request with an unknown option, a word that begins with "-" or a value
// that is none is refused whole: every argument said where it stands, then
// nothing opened, run, searched or counted, status 2.
TEST_F(failures, a_request_that_cannot_be_read_is_refused_whole) {
    const std::string list = env.path("list.txt");
    const std::string pre_ran = env.path("pre-ran");
    run_result r = env.run({"/X", "/TOTALS", "/help", "/", "-v", "-name", "--colour", "-", "/OF$F",
                            "/STATS", "/FILE" + list, "/PRE touch " + pre_ran, "E:*.TXT"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(r.err.find("CD-ROM Drives Found=\r\n")),
              "CD-ROM Drives Found=\r\n"
              "Unknown option /X\r\n"
              "Totals will be produced.\r\n"
              "Unknown option /HELP\r\n"
              "Unknown option /\r\n"
              "Unknown option -V\r\n"
              "Unknown option -NAME\r\n"
              "Unknown option --COLOUR\r\n"
              "Unknown option -\r\n"
              "Networked drive(s) will not be searched.\r\n"
              "CD-ROM drive(s) will not be searched.\r\n"
              "Compressed files will not be searched.\r\n"
              "Search not started: correct the argument(s) above.\r\n");
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_FALSE(std::filesystem::exists(pre_ran));

    // A mistyped filter in a pipeline that deletes what it receives, or with
    // a command that deletes what is found: nothing at all is removed.
    env.wrapper = {"bash", "-c", "\"$0\" \"$@\" | xargs -0 -r rm --"};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/0", "/OF$H", "/G2026-13-01", "E:"},
          std::vector<std::string>{"/0", "/OF$H", "/GS1M", "E:"},
          std::vector<std::string>{"/0", "/OF$H", "-name", "*.TXT", "E:"},
          std::vector<std::string>{"--exec-batch=rm --", "/G2026-13-01", "E:"},
          std::vector<std::string>{"--exec=rm -- {}", "--color=sometimes", "E:"},
          std::vector<std::string>{"/GS1M", "--exec=rm", "E:"}}) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        r = env.run(args);
        EXPECT_TRUE(contains(r.err, "Search not started")) << r.err;
        EXPECT_TRUE(std::filesystem::exists(env.path("e/A.TXT")));
        EXPECT_TRUE(std::filesystem::exists(env.path("e/DIR/B.TXT")));
    }
}

// Standard error into a file or a pipe holds Linux lines: not one "\r".
TEST_F(failures, messages_into_a_log_end_in_line_feeds) {
    run_result r = env.run({"/TOTALS", "/STATS", "/X", "Q:"});
    ASSERT_FALSE(r.err_bytes.empty());
    EXPECT_EQ(r.err_bytes.find('\r'), std::string::npos) << r.err_bytes;
    EXPECT_TRUE(contains(r.err_bytes, "Totals will be produced.\nUnknown option /X\n"));
    const std::string log = env.path("log");
    env.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" 2>'" + log + "'"};
    r = env.run({"/TOTALS", "/STATS", "/PAUSE", "E:", "Q:"});
    std::string logged = read_file(log);
    EXPECT_TRUE(contains(logged, "Searching drive E:\n")) << logged;
    EXPECT_TRUE(contains(logged, "Cannot search Q: (no such drive)\n")) << logged;
    EXPECT_EQ(logged.find('\r'), std::string::npos) << logged;
}

// An item is said to be unsearchable only when none of its drives can be
// searched; then each of its paths says why, right after its drive line.
TEST_F(failures, items_that_cannot_be_searched_on_any_drive) {
    env.file("g/OTHER/C.TXT", 1);
    env.map_drive('G', "g");
    const struct {
        const char* item;
        int status;
        size_t messages;  // "Cannot search" lines
        const char* said;
    } cases[] = {
        {"E:\\DIR\\", 0, 0, ""},
        {"EG:\\DIR\\", 0, 0, ""},  // missing on G: only: normal for several drives
        {"GE:\\DIR\\", 0, 0, ""},
        {"GQ:\\DIR\\", 1, 2,
         "Searching drive G:\r\nCannot search G:\\DIR (No such file or directory)\r\n"
         "Searching drive Q:\r\nCannot search Q:\\DIR (no such drive)\r\n"},
        {"F:", 1, 1, "Searching drive F:\r\nCannot search F: (no such drive)\r\n"},
        {"C:\\nonexistent\\*.txt", 1, 1, "Cannot search C:\\NONEXISTENT (no such drive)\r\n"},
        {"E:\\A.TXT\\", 1, 1, "Cannot search E:\\A.TXT (Not a directory)\r\n"},
        // A start point with a drive of its own has no drive line.
        {"E:G:\\DIR\\X", 1, 1,
         "Drives E will be searched.\r\nCannot search G:\\DIR (No such file or directory)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        run_result r = env.run({c.item});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(occurrences(r.err, "Cannot search"), c.messages) << r.err;
        EXPECT_TRUE(contains(r.err, c.said)) << r.err;
    }
    // One item that cannot be searched among others that can: 1 all the same.
    run_result r = env.run({"E:*.TXT", "F:"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(split_lines(r.out).size(), 2u);
}

TEST_F(failures, a_profile_that_cannot_be_read_is_said_and_the_run_goes_on) {
    env.write_profile();
    const std::string profile =
        std::filesystem::canonical(env.program()).parent_path().string() + "/vek.ini";
    ASSERT_EQ(chmod(profile.c_str(), 0), 0);
    if (!env.as_unprivileged_user()) GTEST_SKIP() << "no way to run as an unprivileged user";
    run_result r = env.run({"/NOLIST"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Cannot read the profile " + profile + " (Permission denied)\r\n", 0), 0u)
        << r.err;
    // Nothing of the profile is known: the drives come from the mount table.
    EXPECT_TRUE(contains(r.err, "File list will not be produced.\r\n"));
    EXPECT_FALSE(contains(r.err, "Local  Drives Found=E"));
}

TEST_F(failures, a_profile_that_is_a_directory_is_said) {
    env.no_profile = true;
    std::filesystem::create_directory(env.bin_dir + "/vek.ini");
    const std::string profile =
        std::filesystem::canonical(env.program()).parent_path().string() + "/vek.ini";
    run_result r = env.run({"/NOLIST"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Cannot read the profile " + profile + " (Is a directory)\r\n", 0), 0u)
        << r.err;
    EXPECT_TRUE(contains(r.err, "File list will not be produced.\r\n"));
}

// Directories that cannot be searched met during the walk: counted and listed
// as ever, said only with show-errors=1, and the status stays 0 either way.
TEST_F(failures, directories_met_in_the_walk_that_cannot_be_searched) {
    env.file("e/LOCKED/IN.TXT", 1);
    env.file("e/READ_ONLY/IN.TXT", 1);
    ASSERT_EQ(chmod(env.path("e/LOCKED").c_str(), 0), 0);
    ASSERT_EQ(chmod(env.path("e/READ_ONLY").c_str(), 0444), 0);
    if (!env.as_unprivileged_user()) GTEST_SKIP() << "no way to run as an unprivileged user";
    run_result quiet = env.run({"/+D", "/TOTALS", "E:"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_FALSE(contains(quiet.err, "Cannot search")) << quiet.err;
    EXPECT_TRUE(contains(quiet.out, "E:\\LOCKED\\\n"));
    EXPECT_TRUE(contains(quiet.out, "E:\\READ_ONLY\\\n"));
    EXPECT_FALSE(contains(quiet.out, "IN.TXT"));

    env.profile_text = "[defaults]\nshow-errors=1\n";
    run_result said = env.run({"/+D", "/TOTALS", "E:"});
    EXPECT_EQ(said.status, 0);
    EXPECT_EQ(said.out, quiet.out);
    EXPECT_EQ(occurrences(said.err, "Cannot search E:\\LOCKED (Permission denied)\r\n"), 1u)
        << said.err;
    EXPECT_EQ(occurrences(said.err, "Cannot search E:\\READ_ONLY (Permission denied)\r\n"), 1u);
    EXPECT_EQ(occurrences(said.err, "Cannot search"), 2u);
}

// Values as people type them today, through a whole run: what they select, and
// that a value that is none is said, and the request refused with 2.
TEST_F(failures, values_select_what_they_mean) {
    env.file("s/MAY.TXT", 102399, "2024-05-31 12:00:00");
    env.file("s/JUNE.TXT", 102400, "2024-06-01 00:00:00");
    env.file("s/OLD.TXT", 1, "1999-12-31 00:00:00");
    env.map_drive('S', "s");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> listed;
        int status;
    } cases[] = {
        {{"/G06-01-2024"}, {"JUNE.TXT"}, 0},
        {{"/G06-01-24"}, {"JUNE.TXT"}, 0},
        {{"/L12-31-99"}, {"OLD.TXT"}, 0},
        {{"/SG100K"}, {"JUNE.TXT"}, 0},
        {{"/SL100K", "/SG2"}, {"JUNE.TXT", "MAY.TXT"}, 0},
        {{"/W6"}, {"JUNE.TXT"}, 0},           // 1 June 2024 was a Saturday
        {{"/G2024-06-01"}, {"JUNE.TXT"}, 0},  // a four-digit first field: year first
        {{"/L1999-12-31"}, {"OLD.TXT"}, 0},
        // A value that is none refuses the whole request: nothing is listed.
        {{"/Gfoo"}, {}, 2},
        {{"/G06-01-2024", "/G13-45-124"}, {}, 2},
        {{"/G2024-31-12"}, {}, 2},
        {{"/SG100Q"}, {}, 2},
        {{"/W7"}, {}, 2},
        {{"/#-1"}, {}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"/OF$F", "S:"});
        SCOPED_TRACE(c.args.back());
        run_result r = env.run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(lines_sorted(r.out), c.listed);
        EXPECT_EQ(occurrences(r.err, "Not a valid value: "), c.status == 2 ? 1u : 0u) << r.err;
    }
}

}  // namespace
