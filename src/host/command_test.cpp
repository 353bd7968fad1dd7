// The command runner: which processor runs the text, and what comes back.
#include "host/command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scoped_env.h"

namespace {

// Each test gets a fresh directory of its own, so arguments recorded by one test's script cannot
// be read by another.
class command : public ::testing::Test {
   protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so the string itself holds the real path
        // afterwards.
        std::string templ = std::filesystem::temp_directory_path() / "vek_command_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // An executable script that writes its arguments, one a line, to args.txt.
    std::string write_processor(const std::string& name) {
        std::string path = dir + "/" + name;
        // The temporary stream closes at the end of the statement, so the script is complete
        // before it is run. Its status 7 tells it apart from the system shell.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir
                            << "/args.txt'\nexit 7\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string recorded_args() {
        std::ifstream in(dir + "/args.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
};

TEST_F(command, system_shell_gives_the_exit_status) {
    scoped_env comspec("COMSPEC", nullptr);
    scoped_env path("PATH", "/usr/bin:/bin");
    EXPECT_EQ(host_run_command("true"), 0);
    EXPECT_EQ(host_run_command("exit 1"), 1);
    EXPECT_EQ(host_run_command("exit 255"), 255);
    // The shell ends itself by signal 15, which comes back as 128 + 15 = 143.
    EXPECT_NE(host_run_command("kill -TERM $$"), 0);
    EXPECT_NE(host_run_command("no-such-command-anywhere 2>/dev/null"), 0);
}

TEST_F(command, comspec_runs_with_slash_c_and_the_text) {
    scoped_env comspec("COMSPEC", write_processor("proc").c_str());
    // The text travels as one argument, so its backslash, redirection and quotes reach the
    // processor untouched.
    EXPECT_EQ(host_run_command("dir c:\\ > 'x y'"), 7);
    EXPECT_EQ(recorded_args(), "/c\ndir c:\\ > 'x y'\n");
}

TEST_F(command, missing_comspec_program_cannot_start) {
    // A COMSPEC that is set is final: there is no fallback to CMD.EXE or /bin/sh.
    scoped_env comspec("COMSPEC", (dir + "/nothing-here").c_str());
    EXPECT_EQ(host_run_command("true"), -1);
}

TEST_F(command, cmd_exe_on_the_path_runs_when_comspec_is_unset) {
    write_processor("CMD.EXE");
    scoped_env comspec("COMSPEC", nullptr);
    // The first entry has no CMD.EXE, so the search must go on to the second.
    scoped_env path("PATH", ("/nonexistent:" + dir + ":/usr/bin:/bin").c_str());
    EXPECT_EQ(host_run_command("echo hi"), 7);
    EXPECT_EQ(recorded_args(), "/c\necho hi\n");
}

TEST_F(command, cmd_exe_in_the_current_directory_alone_is_not_run) {
    write_processor("CMD.EXE");
    scoped_env comspec("COMSPEC", nullptr);
    // No empty entry here, since that would stand for the current directory.
    scoped_env path("PATH", "/usr/bin:/bin");
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    int result = host_run_command("exit 3");
    // Go back before TearDown deletes the directory the process is in.
    ASSERT_EQ(chdir(old_cwd), 0);
    EXPECT_EQ(result, 3);  // the system shell ran it
}

}  // namespace
