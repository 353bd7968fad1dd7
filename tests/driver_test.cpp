// The order of a run and its messages: drive lists, state lines, the listing
// file, the user commands, totals and statistics, --help and --version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vek_env.h"

namespace {

// Runs the program against a small mapped tree and checks what it writes and in what order, with
// the listing on standard output and the messages on standard error. Every test builds its own
// driver_env, so drive E holds one 100-byte file before the program starts. A test then changes
// the profile, environment or wrapper and calls run, or opens a pty_session where a terminal
// matters. Such changes stay in force for later runs of the same test, so each must be made before
// the run it is meant for.
struct driver_env : vek_env {
    driver_env() {
        file("tree/DOCS/README.TXT", 100, "1995-03-15 14:02:08");
        map_drive('E', "tree");
    }
};

// The size is right-aligned in eight columns, so 100 has five blanks before it. Comparing the
// whole output with this line also proves that nothing else was listed.
const char* const readme_line = "     100 03/15/95 14:02:08 ---- E:\\DOCS\\README.TXT\n";

}  // namespace

TEST(driver, no_argument_prints_usage_and_nothing_else) {
    driver_env env;
    run_result r = env.run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "Usage: VEK [options] [item(s)-to-list] [options]\r\n"));
    EXPECT_FALSE(contains(r.err, "Drives Found"));
    EXPECT_FALSE(contains(r.err, "be searched."));
}

TEST(driver, only_options_run_every_step_but_the_search) {
    driver_env env;
    run_result r = env.run({"/TOTALS"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The whole text is compared, so a new, missing or reordered message fails here. Drive E is
    // mapped, yet no line says it will be searched and the total stays 0.
    EXPECT_EQ(r.err,
              "Local  Drives Found=E\r\n"
              "Lan    Drives Found=\r\n"
              "CD-ROM Drives Found=\r\n"
              "Totals will be produced.\r\n"
              "Networked drive(s) will not be searched.\r\n"
              "CD-ROM drive(s) will not be searched.\r\n"
              "Compressed files will not be searched.\r\n"
              "\r\nTotal Files Found = 0 Size=0\r\n");
}

TEST(driver, state_lines_follow_the_settings) {
    driver_env env;
    // With network-drives=1 set here, /NET must end in "will not be searched", while /CD, which
    // has no profile entry, must end in "will be searched". No option touches compressed-search,
    // so its line comes from the profile alone.
    env.profile_text = "[defaults]\nnetwork-drives=1\ncompressed-search=3\n";
    run_result r = env.run({"/CD", "/NET"});
    EXPECT_TRUE(contains(r.err,
                         "Networked drive(s) will not be searched.\r\n"
                         "CD-ROM drive(s) will be searched.\r\n"
                         "Compressed files will be searched.\r\n"))
        << r.err;
}

TEST(driver, listing_file_holds_the_listing_and_statistics_follow_without_a_wait) {
    driver_env env;
    run_result r = env.run({"E:", "/FILEout.lst"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(env.path("out.lst")), readme_line);
    EXPECT_TRUE(contains(r.err, "Listing will go to out.lst\r\n"));
    // /STATS is not given: a listing that goes to a file brings the statistics with it. The one
    // directory is DOCS; the start directory is not counted.
    EXPECT_TRUE(contains(r.err, "1 Directories processed and 1 Files processed.\r\n"));
    EXPECT_FALSE(contains(r.err, "Press any key"));
}

TEST(driver, listing_file_on_a_drive_finds_directories_ignoring_case) {
    driver_env env;
    env.dir("out/Lists");
    env.map_drive('F', "out");
    // LISTS must find the existing directory Lists, while the new file keeps the case typed,
    // Run.Lst. The message repeats the path as typed, not as found on disk.
    run_result r = env.run({"E:", "/FILEf:\\LISTS\\Run.Lst"});
    EXPECT_TRUE(contains(r.err, "Listing will go to f:\\LISTS\\Run.Lst\r\n")) << r.err;
    EXPECT_EQ(read_file(env.path("out/Lists/Run.Lst")), readme_line);
}

TEST(driver, listing_file_that_cannot_be_opened_falls_back_to_stdout_with_status_1) {
    driver_env env;
    // The listing must not be lost when its file fails to open: the search still runs and only the
    // status tells of the failure.
    run_result r = env.run({"E:", "/FILEno/such/dir/x.lst"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, readme_line);
    EXPECT_TRUE(contains(r.err,
                         "Error opening no/such/dir/x.lst (No such file or directory)\r\n"
                         "Listing will go to STDOUT.\r\n"));
    EXPECT_FALSE(contains(r.err, "Directories processed"));  // statistics only with /STATS
    r = env.run({"E:", "/FILEQ:\\x.lst"});                   // a drive that is not mapped
    EXPECT_TRUE(contains(
        r.err,
        "Error opening Q:\\x.lst (No such file or directory)\r\nListing will go to STDOUT.\r\n"));
    EXPECT_EQ(r.out, readme_line);
    EXPECT_EQ(r.status, 1);
}

TEST(driver, user_commands_run_around_the_search) {
    driver_env env;
    // The redirection and the semicolon need a shell, unlike the commands of --exec. The exit code
    // 3 must be reported but must not stop the search.
    env.profile_text = "[user-exits]\npre-cmd=echo pre-ran >&2; exit 3\n";
    run_result r = env.run({"E:", "/TOTALS", "/POSTecho post-ran >&2; false"});
    // The commands' own lines and the messages as they reach a log.
    std::string err = r.err_bytes;
    size_t state = err.find("Compressed files will not be searched.\n");
    size_t pre = err.find("pre-ran\n");
    size_t pre_msg =
        err.find("PRE-COMMAND echo pre-ran >&2; exit 3 ENDED with a non zero return code\n");
    size_t drives = err.find("Drives E will be searched.");
    size_t totals = err.find("Total Files Found = 1 Size=100");
    size_t post = err.find("post-ran\n");
    size_t post_msg =
        err.find("POST-COMMAND echo post-ran >&2; false ENDED with a non zero return code\n");
    ASSERT_NE(state, std::string::npos) << err;
    EXPECT_LT(state, pre) << err;
    EXPECT_LT(pre, pre_msg) << err;
    EXPECT_LT(pre_msg, drives) << err;
    EXPECT_LT(drives, totals) << err;
    EXPECT_LT(totals, post) << err;
    EXPECT_LT(post, post_msg) << err;
    // A failed find gives npos, the largest size_t, so each comparison above fails if its left
    // side is missing. post_msg stands only on the right, where npos would pass, and so needs this
    // check of its own.
    EXPECT_NE(post_msg, std::string::npos) << err;
    EXPECT_EQ(r.out, readme_line);
    // Both commands failed, yet the status stays 0: their return codes are reported, not passed
    // on.
    EXPECT_EQ(r.status, 0);
}

TEST(driver, post_command_reads_the_closed_listing_file) {
    driver_env env;
    // The listing goes to out.lst, so r.out holds only what cat prints. If the file were still
    // open with lines in its buffer, cat would miss them.
    run_result r = env.run({"E:", "/FILEout.lst", "/POSTcat out.lst"});
    EXPECT_EQ(r.out, readme_line);  // what cat printed
}

TEST(driver, debug_start_up_lines) {
    driver_env env;
    // The value 0 still turns the diagnostics on: it is the variable's presence that counts, not
    // its value.
    env.env["VEK_DEBUG"] = "0";
    run_result r = env.run({"/X"});
    // Cuts the messages before the first drive line, leaving just the start-up lines. The path is
    // made canonical because the program prints its own with links resolved.
    EXPECT_EQ(r.err.substr(0, r.err.find("Local")),
              "Screen rows = 25\r\nargv0 = " + std::filesystem::canonical(env.program()).string() +
                  "\r\n");
    env.env["VEK_DEBUG"] = "\x01unset";
    env.env["vek_debug"] = "1";      // only the exact name counts
    env.env["DEBUG"] = "express:*";  // set by other programs: no diagnostics, no key waits
    r = env.run({"/X"});
    EXPECT_FALSE(contains(r.err, "Screen rows"));
}

TEST(driver, help_and_version_on_stdout) {
    driver_env env;
    env.no_profile = true;  // with no drive map, a search would walk the whole machine
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        // The E: after the option must have no effect, since help or version as first argument
        // ends the run before any search.
        run_result r = env.run({help, "E:"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Vekscan 1.1", 0), 0u);
        EXPECT_TRUE(contains(r.out, "  MORE OPTIONS:\n"));
        // Help asked for on standard output has plain line feeds, while the usage text on standard
        // error has carriage returns too.
        EXPECT_FALSE(contains(r.out, "\r"));
        EXPECT_FALSE(contains(r.out, "PRESS ANY KEY")) << "nothing waits for one";
        EXPECT_TRUE(contains(r.out, "vek.out\n  See man vek for /STATS, /0, /25, /50, "));
    }
    for (const char* version : {"--version", "-V"}) {
        SCOPED_TRACE(version);
        run_result r = env.run({version, "E:"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "Vekscan 1.1 - the vek file finder for Linux\n");
    }
    // Anywhere else they are unknown options, and nothing is searched.
    env.no_profile = false;
    for (const char* item : {"--version", "-h"}) {
        run_result r = env.run({"E:", item});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The message shows the option in capitals. The second character tells the two items
        // apart: h for -h, a hyphen for --version.
        EXPECT_TRUE(contains(
            r.err, std::string("Unknown option ") + (item[1] == 'h' ? "-H" : "--VERSION") + "\r\n"))
            << r.err;
        EXPECT_FALSE(contains(r.err, "Searching drive")) << r.err;
    }
}

TEST(driver, help_that_cannot_be_written_ends_with_status_1) {
    driver_env env;
    // The shell takes the word after the script as $0, here the program, and the rest as $@.
    // Through exec the program replaces the shell, so the status is its own; /dev/full makes its
    // writes fail with "No space left on device".
    env.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    for (const char* first : {"-h", "--version"}) {
        run_result r = env.run({first});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error writing to standard output: No space left on device\r\n");
    }
}

TEST(driver, usage_waits_twice_under_a_terminal) {
    driver_env env;
    pty_session s(env, {});
    ASSERT_TRUE(s.expect("PRESS ANY KEY FOR MORE....."));
    // The next part must stay away for 300 ms; a wait that did not block would let it through at
    // once.
    EXPECT_FALSE(s.expect("OPTIONS ARE:", std::chrono::milliseconds(300)));
    s.send("x");
    ASSERT_TRUE(s.expect("MORE OPTIONS:"));
    EXPECT_FALSE(s.expect("/OF", std::chrono::milliseconds(300)));
    s.send("x");
    EXPECT_TRUE(s.expect("Examples:"));
    EXPECT_EQ(s.finish(), 0);
}

TEST(driver, redirected_listing_holds_no_message_under_a_terminal) {
    driver_env env;
    std::string listing = env.path("listing.txt");
    // The last argument sends the listing to a file while the messages stay on the terminal, so
    // any message that strayed to standard output would break the equality below.
    pty_session s(env, {"E:", "/TOTALS"}, 25, 80, listing);
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(read_file(listing), readme_line);
    EXPECT_TRUE(contains(s.output(), "Searching drive E:"));
    EXPECT_TRUE(contains(s.output(), "Total Files Found = 1 Size=100"));
}

TEST(driver, run_without_a_terminal_never_waits) {
    driver_env env;
    for (int i = 0; i < 60; ++i) env.file("tree/many/f" + std::to_string(i), 1);
    env.env["VEK_DEBUG"] = "1";
    // Every key wait of a run: start-up diagnostics, each item, paging, the
    // statistics and the end after /50. None may block without a terminal.
    run_result r = env.run({"E:", "/PAUSE", "/STATS", "/50"});
    EXPECT_EQ(r.status, 0);
    // The 60 small files and README.TXT make 61 lines, well over the 25 rows assumed without a
    // terminal, so paging has its chance to wait.
    EXPECT_EQ(split_lines(r.out).size(), 61u);
    EXPECT_TRUE(contains(r.err, "Press any key to see Stats.\r\n"));
    EXPECT_TRUE(contains(r.err, "Press any key to continue.\r\n"));
}

TEST(driver, listing_comes_before_the_totals_in_one_pipe) {
    driver_env env;
    // Both streams share one pipe here. Standard output to a pipe is normally held in a buffer, so
    // the listing must be flushed before the totals are written or it would land after them.
    env.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    run_result r = env.run({"/TOTALS", "E:"});
    size_t line = r.out.find(readme_line);
    size_t totals = r.out.find("\nTotal Files Found = 1 Size=100\n");
    ASSERT_NE(line, std::string::npos) << r.out;
    ASSERT_NE(totals, std::string::npos) << r.out;
    EXPECT_LT(line, totals);
}
