// The listing as a user sees it: fixed layout, templates from the option and
// the profile, the listing file, /NOLIST, /DO lines and a reader that leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "archive_writer.h"
#include "vek_env.h"

namespace {

// A space sorts before a digit, so in the fixed layout the right-aligned sizes come out in numeric
// order: 7 before 100.
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Drive E: with one file per directory, so that the directory order fixes the lines.
void make_tree(vek_env& env) {
    env.file("e/DOCS/README.TXT", 100, "1995-03-15 14:02:08");
    // Mode 0444 has no write permission, which the listing shows as R in the first attribute
    // column.
    env.file("e/OLD.TXT", 7, "2003-07-04 01:02:04", 0444);
    env.map_drive('E', "e");
}

TEST(listing, fixed_layout) {
    vek_env env;
    make_tree(env);
    run_result r = env.run({"E:"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sorted_lines(r.out),
              (std::vector<std::string>{"       7 07/04/03 01:02:04 R--- E:\\OLD.TXT",
                                        "     100 03/15/95 14:02:08 ---- E:\\DOCS\\README.TXT"}));
    // The listing uses bare line feeds, unlike the messages on standard error, which end in \r\n.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_EQ(r.err.find("README"), std::string::npos);
}

TEST(listing, templates_from_the_option) {
    vek_env env;
    env.file("e/README.TXT", 100, "2003-07-04 01:02:04");
    env.file("e/LETTER.DOCUMENT", 2000);
    env.file("e/MAKEFILE", 3);
    env.file("e/ARCHIVE.TAR.GZ", 4);
    env.map_drive('E', "e");
    // One run of the program: its arguments and the lines it must give for the four files above.
    struct row {
        std::vector<std::string> args;
        std::vector<std::string> lines;  // sorted
    };
    // Name and extension part at the last dot. With $N8.$X3, ARCHIVE.TAR.GZ has the name
    // ARCHIVE.TAR, cut to "ARCHIVE."; the template's own dot follows, then GZ padded to three.
    // MAKEFILE has an empty extension, so $X3 gives three spaces. $D shows the year less 1900,
    // hence 103 for 2003, where the fixed layout shows 03. Only the first $N of a template is
    // replaced. An empty template still gives one empty line per file.
    const row rows[] = {
        {{"E:", "/OF$N8.$X3"}, {"ARCHIVE..GZ ", "LETTER  .DOC", "MAKEFILE.   ", "README  .TXT"}},
        {{"/OF", "$n/$x", "E:"}, {"ARCHIVE.TAR/GZ", "LETTER/DOCUMENT", "MAKEFILE/", "README/TXT"}},
        {{"E:", "/OF$F12|$S"},
         {"ARCHIVE.TAR.|       4", "LETTER.DOCUM|    2000", "MAKEFILE    |       3",
          "README.TXT  |     100"}},
        {{"E:", "/OF$P$F $D"},
         {"E:\\ARCHIVE.TAR.GZ 03/15/95", "E:\\LETTER.DOCUMENT 03/15/95", "E:\\MAKEFILE 03/15/95",
          "E:\\README.TXT 07/04/103"}},
        {{"E:", "/OF$N $N"}, {"ARCHIVE.TAR $N", "LETTER $N", "MAKEFILE $N", "README $N"}},
        {{"E:", "/OF"}, {"", "", "", ""}},  // a bare /OF at the end: an empty template
    };
    for (const row& r : rows) {
        run_result res = env.run(r.args);
        EXPECT_EQ(res.status, 0);
        // The second argument labels a failure; it is the option in most rows, but the template
        // itself where /OF stands alone.
        EXPECT_EQ(sorted_lines(res.out), r.lines) << r.args[1];
    }
}

TEST(listing, template_from_the_profile) {
    vek_env env;
    make_tree(env);
    // The number is read across the space as a width, yet the template's " 12" also stays in the
    // output: README is padded to 12 characters, then a space and 12 follow.
    env.profile_text = "[display-format]\noutput-line=<$n 12|$x>\n";
    run_result r = env.run({"E:"});
    EXPECT_EQ(sorted_lines(r.out),
              (std::vector<std::string>{"<OLD          12|TXT>", "<README       12|TXT>"}));
}

TEST(listing, every_code_replaced_below_a_long_path) {
    vek_env env;
    std::string rel = "e";
    std::string shown = "E:";
    // Each part has 11 + 50 = 61 characters and a backslash, so six of them after "E:" make a path
    // of 374 characters.
    for (int i = 0; i < 6; ++i) {
        std::string part = "DIRECTORY_" + std::to_string(i) + std::string(50, 'X');
        rel += "/" + part;
        shown += "\\" + part;
    }
    // Guards the premise of the test, that the path is long, in case the loop is changed.
    ASSERT_GT(shown.size(), 300u);
    env.file(rel + "/README.TXT", 1);
    env.map_drive('E', "e");
    // Both codes must be replaced although the path that $P brings in is far longer than the
    // template.
    run_result r = env.run({"E:", "/OF$F $P"});
    EXPECT_EQ(r.out, "README.TXT " + shown + "\\\n");
}

TEST(listing, archive_member_shows_two_backslashes) {
    vek_env env;
    zip_spec zip;
    zip.members.push_back(zip_file("README.TXT", "hello"));
    env.file_with("e/A.ZIP", write_zip(zip));
    env.map_drive('E', "e");
    // /IC lists the archive itself and its member. The member's path is the archive's name with
    // two backslashes after it, while an ordinary file's path ends in one.
    EXPECT_EQ(sorted_lines(env.run({"E:", "/IC", "/OF$P|$F"}).out),
              (std::vector<std::string>{"E:\\A.ZIP\\\\|README.TXT", "E:\\|A.ZIP"}));
    std::vector<std::string> fixed = sorted_lines(env.run({"E:", "/IC"}).out);
    // Stops the test here if a line is missing, as fixed[0] below would then be out of range. The
    // member has the 5 bytes of "hello" and so sorts before the larger archive.
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_EQ(fixed[0], "       5 03/15/95 14:02:08 ---- E:\\A.ZIP\\\\README.TXT");
}

TEST(listing, listing_file_holds_the_listing_alone) {
    vek_env env;
    make_tree(env);
    std::string file = env.path("Out.List");
    {
        // The old content is longer than the new listing, so a file that is overwritten but not
        // cut short would show leftover o's. The inner block closes the stream before the program
        // runs.
        std::ofstream old(file);
        old << std::string(5000, 'o') << "\n";
    }
    run_result r = env.run({"E:", "/FILE" + file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The file name has mixed case, so this also checks that the option's value is not turned into
    // upper case.
    EXPECT_NE(r.err.find("Listing will go to " + file + "\r\n"), std::string::npos);
    EXPECT_EQ(sorted_lines(read_file(file)),
              (std::vector<std::string>{"       7 07/04/03 01:02:04 R--- E:\\OLD.TXT",
                                        "     100 03/15/95 14:02:08 ---- E:\\DOCS\\README.TXT"}));
    EXPECT_EQ(read_file(file).find('\r'), std::string::npos);
}

TEST(listing, nolist_and_directories_only) {
    vek_env env;
    make_tree(env);
    // A directory without files must still get its line from /DO.
    env.dir("e/DOCS/OLD");
    EXPECT_EQ(env.run({"E:", "/NOLIST"}).out, "");
    EXPECT_EQ(sorted_lines(env.run({"E:", "/DO"}).out),
              (std::vector<std::string>{"E:\\DOCS\\ ", "E:\\DOCS\\OLD\\ "}));
}

// Runs vek with its standard output on a pipe whose reader reads `keep` bytes and
// then goes away, as `vek ... | head -c keep` does; returns the exit status and
// standard error.
run_result run_with_reader_leaving(vek_env& env, const std::vector<std::string>& args,
                                   size_t keep) {
    // The program is spawned here directly and not through env.run, so the profile has to be
    // written first.
    env.write_profile();
    std::vector<std::string> argv_s{env.program()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s = {"TZ=UTC", "LC_ALL=C", "HOME=" + env.root};
    // These arrays point into the strings of argv_s and env_s, which must not change or go out of
    // scope before the spawn. Both end in the null pointer that posix_spawn needs.
    std::vector<char*> argv_c, env_c;
    for (auto& s : argv_s) argv_c.push_back(s.data());
    argv_c.push_back(nullptr);
    for (auto& s : env_s) env_c.push_back(s.data());
    env_c.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // With close-on-exec the child keeps only the copies made by dup2 as 1 and 2. If it also held
    // the read end of its own output pipe, closing ours would never break the pipe.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no signal blocked and with default actions, so whatever the test
    // runner ignores, SIGPIPE included, does not reach the program and change the result.
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv_c[0], &actions, &attr, argv_c.data(), env_c.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must give up its write ends, or the reads below would never see the end of the
    // data.
    close(out_pipe[1]);
    close(err_pipe[1]);
    run_result result;
    if (rc != 0) return result;

    char buf[4096];
    // Each read asks for no more than is still wanted, so the output never exceeds keep bytes. An
    // interrupted read is tried again; end of data or another error ends the loop.
    while (result.out.size() < keep) {
        ssize_t got = read(out_pipe[0], buf, std::min(sizeof buf, keep - result.out.size()));
        if (got > 0)
            result.out.append(buf, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    // This is the reader going away. It has to come before standard error is drained: a program
    // blocked on a full output pipe would never finish, and the next loop would wait for ever.
    close(out_pipe[0]);
    // Standard error is read to its end before waitpid, so that a child with many messages cannot
    // block on a full pipe while the parent waits for it.
    for (;;) {
        ssize_t got = read(err_pipe[0], buf, sizeof buf);
        if (got > 0)
            result.err.append(buf, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is reported as a shell does it: SIGPIPE, number 13, would give 141, so a
    // status of 0 proves that the program ended by itself.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TEST(listing, reader_leaving_ends_the_run_quietly) {
    vek_env env;
    std::string long_dir = "e/" + std::string(200, 'D');
    // Each line is longer than 200 characters, so the listing exceeds 600,000 bytes. That is more
    // than a pipe holds by default on Linux, so the program is still writing when the reader
    // leaves.
    for (int i = 0; i < 3000; ++i) env.file(long_dir + "/F" + std::to_string(i), 1);
    env.map_drive('E', "e");
    run_result r = run_with_reader_leaving(env, {"E:", "/T"}, 100);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 100u);
    // The run ends at the broken pipe: no totals line follows it, and a reader
    // that has seen enough is no error.
    EXPECT_EQ(r.err.find("Total Files Found"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Error writing"), std::string::npos) << r.err;

    // The same through the shell, as typed: vek E: | head -1.
    env.wrapper = {"bash", "-c", "set -o pipefail; \"$0\" \"$@\" | head -1"};
    // In the wrapper, $0 is the program and $@ its arguments. With pipefail a failing status of
    // the program is not hidden by that of head.
    r = env.run({"E:", "/T"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(split_lines(r.out).size(), 1u);
    EXPECT_EQ(r.err.find("Error writing"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Total Files Found"), std::string::npos) << r.err;
}

// A full disk under standard output or under the listing file, found at the
// last write of a small listing or in the middle of a large one: one message,
// status 1, and nothing of the run after it (second drive, totals,
// post-command, statistics).
TEST(listing, listing_that_cannot_be_written_ends_the_run_with_status_1) {
    vek_env env;
    env.file("small/A.TXT", 1);
    std::string long_dir = "large/" + std::string(200, 'D');
    // The 400 lines of over 200 characters make more than 80,000 bytes, enough to force a write in
    // the middle of the search.
    for (int i = 0; i < 400; ++i) env.file(long_dir + "/F" + std::to_string(i), 1);
    env.file("f/B.TXT", 1);
    env.map_drive('E', "small");
    env.map_drive('L', "large");
    env.map_drive('F', "f");
    // A place the listing goes to that has no room: the shell wrapper or the option directs it to
    // /dev/full, where every write fails with "No space left on device".
    struct target {
        const char* name;
        std::vector<std::string> wrapper;
        std::string option;
    };
    // The exec replaces the shell by the program, so the status seen is the program's own.
    const target targets[] = {
        {"standard output", {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"}, "/STATS"},
        {"listing file", {}, "/FILE/dev/full"},
    };
    for (const target& t : targets) {
        // E: is written out at the end of the run; L: fills the buffer at once,
        // so F: is never searched.
        for (const char* drive : {"E:", "L:"}) {
            SCOPED_TRACE(std::string(t.name) + " " + drive);
            env.wrapper = t.wrapper;
            std::vector<std::string> args = {drive, "/TOTALS", t.option, "/POSTecho post-ran >&2"};
            // F: is a second drive that only the large listing must never reach.
            if (drive[0] == 'L') args.push_back("F:");
            run_result r = env.run(args);
            EXPECT_EQ(r.status, 1);
            const std::string message = "Error writing the listing: No space left on device\r\n";
            size_t at = r.err.find(message);
            ASSERT_NE(at, std::string::npos) << r.err;
            // Searching on from one character past the first hit proves that the message is not
            // repeated, for instance by a second try when the program closes the listing.
            EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << r.err;
            EXPECT_FALSE(contains(r.err, "Searching drive F:")) << r.err;
            // For the listing file this also means that the lines are not sent to standard output
            // instead.
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(contains(r.err, "Total Files Found")) << r.err;
            EXPECT_FALSE(contains(r.err, "post-ran")) << r.err;
            EXPECT_FALSE(contains(r.err, "Execution time")) << r.err;
        }
    }
}

}  // namespace
