// --exec and --exec-batch end to end: the files found handed to a command
// run without a shell, in place of their listing lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "vek_env.h"

namespace {

// Names no shell must ever see: each would run or split something there.
const std::vector<std::string> hostile_names = {
    "two  blanks.txt",   "q'uote.txt",    "d\"quote.txt", "$(touch PWNED).txt",
    "a;touch PWNED.txt", "new\nline.txt", "`id`.txt",     "*.txt",
    "-rf.txt",
};

// Gives each test a drive E over the directory e, which the test itself then fills. The commands
// are scripts from recorder that append to the files log and runs; logged and runs read these back
// after the program has ended. Both files grow over a whole test, so a test that checks the
// arguments of several runs removes log between them. The scripts lie beside e, not in it, so that
// a search of E does not find them.
class exec_e2e : public ::testing::Test {
   protected:
    void SetUp() override { env.map_drive('E', "e"); }

    // A command that writes each of its arguments, ended by a NUL byte, to
    // log, and a line to runs per run; it ends with status.
    std::string recorder(const std::string& name, int status = 0) {
        // The shell's printf repeats its format for every argument, so each one is written with
        // its own NUL. No argument can contain a NUL, which is why a name with a line feed comes
        // back whole. Mode 0755 lets the script be started directly.
        env.file_with(name,
                      "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" + env.path("log") +
                          "'\necho run >> '" + env.path("runs") + "'\nexit " +
                          std::to_string(status) + "\n",
                      "1995-03-15 14:02:08", 0755);
        return env.path(name);
    }
    // Splits at each NUL and keeps empty arguments: a, NUL, NUL, b, NUL gives "a", "" and "b".
    // Bytes after the last NUL would be dropped.
    std::vector<std::string> logged() {
        std::vector<std::string> args;
        std::string text = read_file(env.path("log"));
        size_t from = 0;
        for (size_t nul = text.find('\0'); nul != std::string::npos;
             from = nul + 1, nul = text.find('\0', from)) {
            args.push_back(text.substr(from, nul - from));
        }
        return args;
    }
    // Counts the lines since the test began, as no test removes this file between runs.
    size_t runs() {
        std::string text = read_file(env.path("runs"));
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    // A shell that read one of the names would create PWNED in its working directory, so both the
    // test's tree and the current directory are looked at. The whole file name must match, so
    // "$(touch PWNED).txt" itself does not count.
    bool nothing_injected() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(env.root)) {
            if (entry.path().filename() == "PWNED") return false;
        }
        return !std::filesystem::exists("PWNED");
    }
    vek_env env;
};

}  // namespace

TEST_F(exec_e2e, each_file_found_reaches_the_command_as_one_argument_and_no_shell_reads_it) {
    for (const std::string& name : hostile_names) env.file("e/" + name, 1);
    // Does not match *.TXT, so it must be missing from both the arguments and the total of 9.
    env.file("e/other.dat", 1);
    std::string rec = recorder("rec");
    for (const char* option : {"--exec=", "--exec-batch="}) {
        SCOPED_TRACE(option);
        std::filesystem::remove(env.path("log"));
        run_result r = env.run({std::string(option) + rec + " --", "/T", "E:*.TXT"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");  // no listing line
        EXPECT_TRUE(contains(r.err, "Total Files Found = 9 ")) << r.err;
        std::vector<std::string> args = logged();
        // A multiset keeps duplicates, so a file passed twice fails, while the order of the search
        // does not matter.
        std::multiset<std::string> paths;
        for (const std::string& a : args) {
            if (a != "--") paths.insert(a);
        }
        std::multiset<std::string> expected;
        for (const std::string& name : hostile_names) expected.insert(env.path("e/" + name));
        EXPECT_EQ(paths, expected);
        // The fixed word "--" appears once per run, so it counts the runs: nine with one file
        // each, or a single batch.
        EXPECT_EQ(std::count(args.begin(), args.end(), "--"),
                  std::string(option) == "--exec=" ? 9 : 1);
        EXPECT_TRUE(nothing_injected());
    }
}

TEST_F(exec_e2e, placeholders_per_word_and_the_path_appended_without_one) {
    env.file("e/sub/report.tar.gz", 1);
    env.file("e/sub/.hidden", 1);
    std::string rec = recorder("rec");
    // In the second case {/} gives the file name, {//} its directory and {.} the path without its
    // last extension, so .tar stays; text around a placeholder remains in the same word. In the
    // third, a tab or several blanks separate words, and the path is not appended again.
    const struct {
        std::string command;
        std::vector<std::string> args;  // for report.tar.gz
    } cases[] = {
        {rec, {env.path("e/sub/report.tar.gz")}},
        {rec + " {/} {//} x{.}y",
         {"report.tar.gz", env.path("e/sub"), "x" + env.path("e/sub/report.tar") + "y"}},
        {rec + "\t{}  {}", {env.path("e/sub/report.tar.gz"), env.path("e/sub/report.tar.gz")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::filesystem::remove(env.path("log"));
        run_result r = env.run({"--exec=" + c.command, "E:\\SUB\\REPORT.*"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(logged(), c.args);
    }
    std::filesystem::remove(env.path("log"));
    env.run({"--exec=" + rec + " {.}", "E:\\SUB\\.HIDDEN"});
    // The leading period begins the name and not an extension, so {.} leaves .hidden whole.
    EXPECT_EQ(logged(), std::vector<std::string>{env.path("e/sub/.hidden")});
}

TEST_F(exec_e2e, a_batch_of_100000_files_passes_each_once_in_few_runs) {
    const int files = 100000;
    for (int d = 0; d < 100; ++d) {
        std::string dir = env.path("e/dir" + std::to_string(d));
        std::filesystem::create_directories(dir);
        for (int f = 0; f < files / 100; ++f) {
            std::string p = dir + "/file_with_a_longer_name_" + std::to_string(f) + ".txt";
            FILE* out = fopen(p.c_str(), "w");
            ASSERT_NE(out, nullptr);
            fclose(out);
        }
    }
    std::string rec = recorder("rec");
    run_result r = env.run({"--exec-batch=" + rec, "E:*.TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> args = logged();
    ASSERT_EQ(args.size(), static_cast<size_t>(files));
    std::set<std::string> unique(args.begin(), args.end());
    // As many different paths as arguments, and both equal to the files made: none was left out
    // and none passed twice.
    EXPECT_EQ(unique.size(), static_cast<size_t>(files));
    EXPECT_TRUE(unique.count(env.path("e/dir99/file_with_a_longer_name_999.txt")));
    // Some 7 MB of arguments: more than one run, and each run close to the
    // system's limit (at most a few times the fewest runs that hold them).
    size_t bytes = 0;
    // Counts what an argument takes up in the system's limit: its bytes, the closing NUL and its
    // pointer. A path of 60 bytes takes 60 + 1 + 8 = 69 where pointers have 8 bytes.
    for (const std::string& a : args) bytes += a.size() + 1 + sizeof(char*);
    size_t arg_max = static_cast<size_t>(sysconf(_SC_ARG_MAX));
    // Rounds up: 7,000,000 bytes with a limit of 2,097,152 need 4 runs. The two runs allowed
    // beyond this leave room for what else the limit must hold, such as the environment.
    size_t fewest = (bytes + arg_max - 1) / arg_max;
    EXPECT_GE(runs(), fewest);
    EXPECT_LE(runs(), fewest + 2);
}

TEST_F(exec_e2e, a_failing_command_makes_the_status_1_and_the_run_goes_on) {
    env.file("e/A.TXT", 1);
    env.file("e/B.TXT", 1);
    env.file("e/C.TXT", 1);
    std::string rec = recorder("failing", 3);
    run_result r = env.run({"--exec=" + rec, "E:*.TXT"});
    // The command ends with 3, but the program's own status is 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(runs(), 3u);  // every file still has its run

    r = env.run({"--exec-batch=no-such-command-anywhere", "/T", "E:*.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        contains(r.err, "Cannot run no-such-command-anywhere (No such file or directory)\r\n"))
        << r.err;
    // The search and its totals are complete even though the command could not be started.
    EXPECT_TRUE(contains(r.err, "Total Files Found = 3 ")) << r.err;
    r = env.run({"--exec=no-such-command-anywhere", "E:*.TXT"});
    EXPECT_EQ(r.status, 1);
    size_t said = 0;
    for (size_t at = r.err.find("Cannot run"); at != std::string::npos;
         at = r.err.find("Cannot run", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << r.err;  // said once, not per file
}

TEST_F(exec_e2e, archive_members_are_counted_not_passed_and_commands_read_no_input) {
    env.file("e/A.TXT", 1);
    std::string rec = recorder("rec");
    // The command's standard input is /dev/null, not vek's.
    env.file_with("reads", "#!/bin/sh\nwc -c >> '" + env.path("log") + "'\n", "1995-03-15 14:02:08",
                  0755);
    run_result r = env.run({"--exec=" + env.path("reads"), "E:*.TXT"});
    // wc counts the bytes it can read, so 0 shows that its input was empty.
    EXPECT_EQ(read_file(env.path("log")), "0\n");
    std::filesystem::remove(env.path("log"));
    env.profile_text = "[defaults]\ncompressed-search=1\n";
    // A ZIP holding one member, written by hand: stored, no data.
    std::string zip;
    // ZIP stores numbers with the low byte first: 0x1234 becomes 34 12. put32 writes the low half
    // first for the same reason.
    auto put16 = [&](unsigned v) { zip += char(v & 0xff), zip += char(v >> 8); };
    auto put32 = [&](unsigned v) { put16(v & 0xffff), put16(v >> 16); };
    // The archive begins with its central directory and has no local header, so the member can be
    // found only through this entry. The 5 below is the length of M.TXT.
    zip += "PK\x01\x02";
    for (int i = 0; i < 6; ++i) put16(0);
    put32(0), put32(0), put32(0);
    put16(5), put16(0), put16(0), put16(0), put16(0), put32(0), put32(0);
    zip += "M.TXT";
    // The fixed part of 46 bytes and the 5 of the name make 51. The end record needs this size, so
    // it is taken before that record is added; the directory's offset is 0.
    size_t dir_size = zip.size();
    zip += "PK\x05\x06";
    put16(0), put16(0), put16(1), put16(1), put32(static_cast<unsigned>(dir_size)), put32(0),
        put16(0);
    env.file_with("e/Z.ZIP", zip);
    r = env.run({"--exec-batch=" + rec, "/T", "E:*.*"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> args = logged();
    std::sort(args.begin(), args.end());
    // The archive is itself a file found and is passed; its member M.TXT has no path on disk to
    // hand over.
    EXPECT_EQ(args, (std::vector<std::string>{env.path("e/A.TXT"), env.path("e/Z.ZIP")}));
    EXPECT_TRUE(contains(r.err, "Total Files Found = 3 ")) << r.err;  // the member counted
    EXPECT_EQ(r.out, "");
}

TEST_F(exec_e2e, directories_listed_by_do_are_passed_and_empty_commands_refused) {
    env.file("e/D1/A.TXT", 1);
    env.dir("e/D2");
    std::string rec = recorder("rec");
    run_result r = env.run({"--exec-batch=" + rec, "/DO", "E:"});
    std::vector<std::string> args = logged();
    std::sort(args.begin(), args.end());
    // The empty D2 is passed like D1, without a closing separator, and A.TXT is not, since /DO
    // lists directories alone.
    EXPECT_EQ(args, (std::vector<std::string>{env.path("e/D1"), env.path("e/D2")}));
    EXPECT_EQ(r.out, "");
    // No command, only blanks, and no equals sign at all: each must be refused with status 2, and
    // the message repeats the argument as typed.
    for (const char* refused : {"--exec=", "--exec-batch= \t", "--exec"}) {
        r = env.run({refused, "E:"});
        EXPECT_EQ(r.status, 2) << refused;
        EXPECT_TRUE(contains(r.err, std::string("Not a valid value: ") + refused)) << r.err;
    }
}
