// Programs run without a shell: arguments as given, the exit status, the
// outcomes that are not one, and standard input.
#include "host/spawn.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scoped_env.h"

namespace {

std::string temp_file() {
    std::string templ = std::filesystem::temp_directory_path() / "vek_spawn_XXXXXX";
    int fd = mkstemp(templ.data());
    close(fd);
    return templ;
}

std::string content(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(spawn, arguments_reach_the_program_unchanged_and_no_shell_reads_them) {
    std::string out = temp_file();
    const std::string hostile[] = {"a b",    "'q'",        "\"d\"", "$(touch /nonexistent/x)",
                                   "; true", "line\nfeed", "*",     ""};
    std::vector<std::string> args = {"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out};
    for (const std::string& word : hostile) args.push_back(word);
    spawn_result r = host_spawn_wait(args);
    EXPECT_EQ(r.outcome, spawn_outcome::exited);
    EXPECT_EQ(r.status, 0);
    std::string expected;
    for (const std::string& word : hostile) expected += word + "|";
    EXPECT_EQ(content(out), expected);
    std::filesystem::remove(out);
}

TEST(spawn, outcomes) {
    scoped_env path("PATH", "/usr/bin:/bin");
    EXPECT_EQ(host_spawn_wait({"true"}).outcome, spawn_outcome::exited);
    spawn_result failed = host_spawn_wait({"sh", "-c", "exit 3"});
    EXPECT_EQ(failed.outcome, spawn_outcome::exited);
    EXPECT_EQ(failed.status, 3);
    spawn_result killed = host_spawn_wait({"sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(killed.outcome, spawn_outcome::signalled);
    EXPECT_EQ(killed.status, 15);
    spawn_result missing = host_spawn_wait({"no-such-program-anywhere"});
    EXPECT_EQ(missing.outcome, spawn_outcome::cannot_start);
    EXPECT_NE(missing.error, 0);
    EXPECT_EQ(host_spawn_wait({}).outcome, spawn_outcome::cannot_start);
}

TEST(spawn, arguments_past_the_limit_are_too_big) {
    // Twice the room in arguments of the longest size the kernel takes.
    size_t room = host_argument_room();
    ASSERT_GT(room, 4096u);
    std::string word(host_longest_argument() / 2, 'x');
    std::vector<std::string> args = {"/bin/true"};
    for (size_t used = 0; used < 2 * room; used += word.size()) args.push_back(word);
    EXPECT_EQ(host_spawn_wait(args).outcome, spawn_outcome::too_big);
    // One argument longer than the kernel takes on its own.
    EXPECT_EQ(host_spawn_wait({"/bin/true", std::string(host_longest_argument() + 1, 'y')}).outcome,
              spawn_outcome::too_big);
    // Just within the room: it runs.
    std::vector<std::string> fits = {"/bin/true"};
    size_t used = spawn_argument_cost(fits[0].size());
    while (used + spawn_argument_cost(999) <= room) {
        fits.emplace_back(999, 'z');
        used += spawn_argument_cost(999);
    }
    EXPECT_EQ(host_spawn_wait(fits).outcome, spawn_outcome::exited);
}

TEST(spawn, standard_input_is_dev_null) {
    std::string out = temp_file();
    // wc reads its standard input to the end at once: /dev/null gives no byte.
    spawn_result r = host_spawn_wait({"/bin/sh", "-c", "wc -c > \"$0\"", out});
    EXPECT_EQ(r.outcome, spawn_outcome::exited);
    EXPECT_EQ(content(out), "0\n");
    std::filesystem::remove(out);
}
