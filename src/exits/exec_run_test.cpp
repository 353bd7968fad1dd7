// Runs on the files found, with a fake in place of the system: how files
// are shared among runs, the retry of a run refused for its size, and the
// exit status.
#include "exits/exec_run.h"

#include <gtest/gtest.h>

#include "base/exit_status.h"
#include "base/run_state.h"
#include "console/console.h"

namespace {

// What the fake saw, and what it answers.
std::vector<std::vector<std::string>> g_runs;
// SIZE_MAX refuses nothing; a test lowers it after exec_begin to play a system with less room than
// the batch was given.
size_t g_too_big_above = SIZE_MAX;  // argument bytes past which a run is refused
spawn_result g_answer = {spawn_outcome::exited, 0, 0};

// Counted as exec_begin counts: the cost of each argument plus the closing null pointer, so the
// result can be compared with the room directly.
size_t bytes_of(const std::vector<std::string>& args) {
    size_t bytes = sizeof(char*);
    for (const std::string& a : args) bytes += spawn_argument_cost(a.size());
    return bytes;
}

spawn_result fake_spawn(const std::vector<std::string>& args) {
    // A refused run is not recorded, so g_runs holds only those that got past the size check,
    // while exec_counted counts refused ones too.
    if (bytes_of(args) > g_too_big_above) return {spawn_outcome::too_big, 0, E2BIG};
    g_runs.push_back(args);
    return g_answer;
}

class exec_run : public ::testing::Test {
   protected:
    void SetUp() override {
        // Besides the exit status this clears the command and batch through the reset exec_run
        // registers, so no test inherits files from another.
        reset_run_state();
        g_runs.clear();
        g_too_big_above = SIZE_MAX;
        g_answer = {spawn_outcome::exited, 0, 0};
        console_capture(&messages, &waits);
    }
    void TearDown() override {
        // The capture points into this fixture, so it is taken off before messages and waits are
        // destroyed.
        console_capture(nullptr, nullptr);
        reset_run_state();
    }
    std::string messages;
    int waits = 0;
};

std::string path_of(int i) {
    // The blank in the name shows that a path stays one argument; path_of(999) is "/tree/dir5/file
    // 999", as 999 % 7 is 5.
    return "/tree/dir" + std::to_string(i % 7) + "/file " + std::to_string(i);
}

}  // namespace

TEST_F(exec_run, each_file_its_own_run_with_the_placeholders_filled_in) {
    ASSERT_TRUE(exec_begin("mv {} {.}.old", false, 1 << 20, fake_spawn));
    exec_file("/d/a.txt");
    exec_file("/d/b");
    // Without a batch both runs were made inside exec_file, and this adds none.
    exec_finish();
    std::vector<std::vector<std::string>> expected = {{"mv", "/d/a.txt", "/d/a.old"},
                                                      {"mv", "/d/b", "/d/b.old"}};
    EXPECT_EQ(g_runs, expected);
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(exec_run, a_batch_takes_every_file_once_within_the_room) {
    const size_t room = 4096;
    ASSERT_TRUE(exec_begin("rm -f --", true, room, fake_spawn));
    const int files = 1000;
    for (int i = 0; i < files; ++i) exec_file(path_of(i));
    exec_finish();
    std::vector<std::string> seen;
    for (const auto& args : g_runs) {
        // Three fixed words and at least one file; the assertion also keeps begin() + 3 below
        // within the vector.
        ASSERT_GT(args.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 3),
                  (std::vector<std::string>{"rm", "-f", "--"}));
        EXPECT_LE(bytes_of(args), room);
        seen.insert(seen.end(), args.begin() + 3, args.end());
    }
    ASSERT_EQ(seen.size(), static_cast<size_t>(files));
    for (int i = 0; i < files; ++i) EXPECT_EQ(seen[i], path_of(i));
    // Full batches: no run but the last leaves room for another file.
    size_t per_file = spawn_argument_cost(path_of(999).size());
    // No path is longer than that of file 999, so per_file is the highest cost of one file. A
    // batch is run only when the next file would pass the room, hence adding per_file must pass it
    // too.
    for (size_t r = 0; r + 1 < g_runs.size(); ++r) EXPECT_GT(bytes_of(g_runs[r]) + per_file, room);
    // Equal only because the fake refused nothing here.
    EXPECT_EQ(exec_counted().runs, g_runs.size());
}

TEST_F(exec_run, a_batch_repeats_the_words_between_its_placeholders) {
    // Words 2 and 3 are repeated for each file; "echo [" comes once before them and "] end" once
    // after.
    ASSERT_TRUE(exec_begin("echo [ {/} {//} ] end", true, 1 << 20, fake_spawn));
    exec_file("/a/x");
    exec_file("/b/y");
    exec_finish();
    std::vector<std::vector<std::string>> expected = {
        {"echo", "[", "x", "/a", "y", "/b", "]", "end"}};
    EXPECT_EQ(g_runs, expected);
}

TEST_F(exec_run, a_run_refused_for_its_size_is_made_again_in_halves) {
    ASSERT_TRUE(exec_begin("true", true, 1 << 20, fake_spawn));
    // The room of 1 << 20 lets all 200 files gather until exec_finish. That run is refused and
    // split into 100 and 100, and each half is split again until it fits.
    g_too_big_above = 3000;  // the system takes far less than it said
    const int files = 200;
    for (int i = 0; i < files; ++i) exec_file(path_of(i));
    exec_finish();
    size_t passed = 0;
    for (const auto& args : g_runs) {
        EXPECT_LE(bytes_of(args), g_too_big_above);
        // Less one for "true", the only fixed word; the rest are paths.
        passed += args.size() - 1;
    }
    EXPECT_EQ(passed, static_cast<size_t>(files));
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(messages, "");
}

TEST_F(exec_run, failures_raise_the_status_and_the_run_goes_on) {
    ASSERT_TRUE(exec_begin("false", false, 1 << 20, fake_spawn));
    // The program ran and ended with 1: the status is raised without a message, and the next file
    // still gets its run.
    g_answer = {spawn_outcome::exited, 1, 0};
    exec_file("/a");
    exec_file("/b");
    EXPECT_EQ(g_runs.size(), 2u);
    EXPECT_EQ(exit_status(), 1);
    EXPECT_EQ(messages, "");  // the command says its own

    g_answer = {spawn_outcome::cannot_start, 0, ENOENT};
    exec_file("/c");
    exec_file("/d");
    EXPECT_EQ(messages, "Cannot run false (No such file or directory)\r\n");  // once

    // A single file too long for the system: it cannot run, the next can.
    reset_run_state();
    // The reset also forgets that a failed start was already reported, so the message can appear
    // again below.
    messages.clear();
    g_runs.clear();
    g_answer = {spawn_outcome::exited, 0, 0};
    ASSERT_TRUE(exec_begin("echo", true, 1 << 20, fake_spawn));
    // Both files fit the room and are tried together. Refused, they are split into one each: the
    // long path alone cannot be halved and is reported, and "/short" still runs.
    g_too_big_above = 200;
    exec_file(std::string(300, 'x'));
    exec_file("/short");
    exec_finish();
    EXPECT_EQ(g_runs, (std::vector<std::vector<std::string>>{{"echo", "/short"}}));
    EXPECT_EQ(exit_status(), 1);
    EXPECT_EQ(messages, "Cannot run echo (Argument list too long)\r\n");
}

TEST_F(exec_run, a_command_without_words_is_none) {
    EXPECT_FALSE(exec_begin("  ", false, 1 << 20, fake_spawn));
    // exec_begin clears the state before it splits the text, and sets active only once a word was
    // found.
    EXPECT_FALSE(exec_active());
}
