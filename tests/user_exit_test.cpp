// Pre- and post-commands end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vek_env.h"

namespace {

// Runs vek end to end with commands taken from /PRE and /POST or from the [user-exits] profile
// keys, then checks the two output streams, the exit status and the files the commands leave
// behind. googletest builds a new fixture for each test, so changes to the environment, profile or
// wrapper end with that test. Within a test they must be made before env.run, and they stay in
// force for later runs.
class user_exit_e2e : public ::testing::Test {
   protected:
    void SetUp() override {
        env.file("e/A.TXT", 10);
        env.file("e/B.TXT", 20);
        env.map_drive('E', "e");
        env.env["COMSPEC"] = "\x01unset";  // the system shell runs the commands
    }
    bool has(const run_result& r, const std::string& text) {
        return r.err.find(text) != std::string::npos;
    }
    vek_env env;
};

TEST_F(user_exit_e2e, listing_file_is_empty_before_and_complete_after) {
    env.profile_text =
        "[user-exits]\n"
        "pre-cmd=wc -c < Out.lst > Before.txt\n"
        "post-cmd=cp Out.lst After.txt\n";
    run_result r = env.run({"/FILEOut.lst", "/OF$F", "E:*.TXT"});
    // "COMMAND" occurs in the failure reports, so its absence means that neither command was
    // reported as failed.
    EXPECT_EQ(r.err.find("COMMAND"), std::string::npos) << r.err;
    // Reading through "<" makes wc print the bare count. A missing Out.lst would fail the
    // redirection and leave no "0", so the listing file must already exist, empty, when the
    // pre-command runs.
    EXPECT_EQ(read_file(env.path("Before.txt")), "0\n");
    std::string after = read_file(env.path("After.txt"));
    EXPECT_EQ(after, read_file(env.path("Out.lst")));
    // Directory order belongs to the file system, so either order passes.
    EXPECT_TRUE(after == "A.TXT\nB.TXT\n" || after == "B.TXT\nA.TXT\n") << after;
}

TEST_F(user_exit_e2e, failing_post_command_reports_and_statistics_follow) {
    run_result r = env.run({"/POSTexit 1", "/STATS", "E:*.TXT"});
    EXPECT_EQ(r.status, 0);
    // One unbroken string pins the order: the failure report, then the prompt, then the
    // statistics.
    EXPECT_TRUE(has(r,
                    "POST-COMMAND exit 1 ENDED with a non zero return code\r\n"
                    "Press any key to see Stats.\r\n"
                    "Execution time was "))
        << r.err;
}

TEST_F(user_exit_e2e, failing_pre_command_reports_and_the_search_goes_on) {
    run_result r = env.run({"/PREfalse", "/OF$F", "E:A.TXT"});
    // The match starts with the tail of the preceding message, which fixes the report's place
    // between the two "searched" lines.
    EXPECT_TRUE(has(r,
                    "be searched.\r\nPRE-COMMAND false ENDED with a non zero return code\r\n"
                    "Drives E will be searched.\r\n"))
        << r.err;
    EXPECT_EQ(r.out, "A.TXT\n");
}

TEST_F(user_exit_e2e, command_output_in_order_with_the_listing) {
    run_result r = env.run({"/PREecho Before", "/POSTecho After", "/OF$F", "E:A.TXT"});
    // Commands and listing share standard output, so listing text still held in a buffer when the
    // post-command starts would come out after "After".
    EXPECT_EQ(r.out, "Before\nA.TXT\nAfter\n");
}

TEST_F(user_exit_e2e, commands_keep_their_case_and_blanks) {
    run_result r = env.run({"/PREtouch Mixed.Case", "/postmkdir Two\\ Words", "E:A.TXT"});
    EXPECT_TRUE(std::filesystem::exists(env.path("Mixed.Case")));
    EXPECT_TRUE(std::filesystem::is_directory(env.path("Two Words")));
}

TEST_F(user_exit_e2e, options_alone_still_run_both_commands) {
    run_result r = env.run({"/PREtouch pre.ran", "/POSTtouch post.ran"});
    EXPECT_TRUE(std::filesystem::exists(env.path("pre.ran")));
    EXPECT_TRUE(std::filesystem::exists(env.path("post.ran")));
    EXPECT_EQ(r.err.find("Searching drive"), std::string::npos);
}

TEST_F(user_exit_e2e, empty_options_clear_the_profile_commands) {
    env.profile_text = "[user-exits]\npre-cmd=touch pre.ran\npost-cmd=touch post.ran\n";
    env.run({"/PRE", "/POST", "E:A.TXT"});
    EXPECT_FALSE(std::filesystem::exists(env.path("pre.ran")));
    EXPECT_FALSE(std::filesystem::exists(env.path("post.ran")));
    // The same profile without the options does run both commands, which shows that the empty
    // options caused the absence above.
    env.run({"E:A.TXT"});
    EXPECT_TRUE(std::filesystem::exists(env.path("pre.ran")));
    EXPECT_TRUE(std::filesystem::exists(env.path("post.ran")));
}

TEST_F(user_exit_e2e, comspec_runs_the_command_with_slash_c) {
    // printf repeats its format for each argument, so every "|" marks where one ended: two
    // arguments give "/c|dir ...|".
    env.file_with("bin/proc", "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\n", "1995-03-15 14:02:08",
                  0755);
    env.env["COMSPEC"] = env.path("bin/proc");
    run_result r = env.run({"/PREdir c:\\ > c:\\before.txt", "E:A.TXT"});
    EXPECT_EQ(r.err.find("COMMAND"), std::string::npos);
    EXPECT_EQ(read_file(env.path("args.txt")), "/c|dir c:\\ > c:\\before.txt|");
}

TEST_F(user_exit_e2e, processor_that_cannot_start_is_reported) {
    env.env["COMSPEC"] = env.path("no-such-processor");
    run_result r = env.run({"/PREecho x", "/POSTecho y", "E:A.TXT"});
    EXPECT_TRUE(has(r, "PRE-COMMAND echo x ENDED with a non zero return code\r\n"));
    EXPECT_TRUE(has(r, "POST-COMMAND echo y ENDED with a non zero return code\r\n"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(user_exit_e2e, command_ended_by_a_signal_counts_as_failed) {
    // The shell expands $$ to its own process id and kills itself, leaving no ordinary exit code.
    run_result r = env.run({"/POSTkill -KILL $$", "E:A.TXT"});
    EXPECT_TRUE(has(r, "POST-COMMAND kill -KILL $$ ENDED with a non zero return code\r\n"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(user_exit_e2e, commands_get_the_open_file_limit_vek_was_started_with) {
    // Reading ahead raises the soft limit toward the hard one; the commands
    // see the limit vek was given, with and without threads.
    for (int d = 0; d < 4; ++d) env.file("e/d" + std::to_string(d) + "/f.txt", 1);
    for (const char* threads : {"1", "4"}) {
        env.profile_text = std::string("[defaults]\nwalk-threads=") + threads +
                           "\n[user-exits]\npre-cmd=ulimit -Sn > Pre.txt\n"
                           "post-cmd=ulimit -Sn > Post.txt\n";
        // sh takes the first word after the script as $0 and the rest as $@, so exec starts vek
        // under the lowered limit. -S leaves the hard limit alone, which keeps room for vek to
        // raise the soft one.
        env.wrapper = {"sh", "-c", "ulimit -Sn 256 && exec \"$0\" \"$@\""};
        run_result r = env.run({"/OF$F", "E:"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(env.path("Pre.txt")), "256\n") << "walk-threads=" << threads;
        EXPECT_EQ(read_file(env.path("Post.txt")), "256\n") << "walk-threads=" << threads;
    }
}

}  // namespace
