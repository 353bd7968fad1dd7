// Key waits of the usage text: twice under a terminal, never without one, and
// the terminal's mode put back however the wait ends.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>

#include "vek_env.h"

namespace {

using std::chrono::milliseconds;

const char* const first_stop = "PRESS ANY KEY FOR MORE.....";
const char* const second_stop = "MORE OPTIONS:";
const char* const last_line = "VEK E:[*add*,*zub*]/FILEe:\\data\\vek.out";

// The terminal is in its ordinary line mode with echo.
void expect_line_mode(const pty_session& s) {
    struct termios mode;
    ASSERT_EQ(s.terminal_mode(mode), 0);
    EXPECT_TRUE(mode.c_lflag & ICANON);
    EXPECT_TRUE(mode.c_lflag & ECHO);
    EXPECT_TRUE(mode.c_iflag & ICRNL);
}

// Waits until the program has put the terminal into its key mode (no echo, no
// line editing); the prompt appears just before the mode changes.
bool wait_for_key_mode(const pty_session& s) {
    for (int i = 0; i < 500; ++i) {
        struct termios mode;
        if (s.terminal_mode(mode) != 0) return false;
        if (!(mode.c_lflag & (ICANON | ECHO))) return true;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

TEST(console_e2e, usage_waits_twice_for_a_key_under_a_terminal) {
    vek_env env;
    pty_session s(env, {});
    ASSERT_TRUE(s.expect(first_stop));
    EXPECT_FALSE(s.expect("OPTIONS ARE:", milliseconds(300)));
    ASSERT_TRUE(wait_for_key_mode(s));
    s.send("~");
    ASSERT_TRUE(s.expect(second_stop));
    EXPECT_FALSE(s.expect("/OF", milliseconds(300)));
    s.send("\r");
    ASSERT_TRUE(s.expect(last_line));
    EXPECT_EQ(s.finish(), 0);
    expect_line_mode(s);
    // Neither key was echoed.
    EXPECT_EQ(s.output().find("~"), std::string::npos);
}

TEST(console_e2e, a_key_of_several_bytes_ends_one_wait_and_the_next_returns_at_once) {
    vek_env env;
    pty_session s(env, {});
    ASSERT_TRUE(s.expect(first_stop));
    ASSERT_TRUE(wait_for_key_mode(s));
    s.send("\x1b[A");  // cursor up
    ASSERT_TRUE(s.expect(last_line));
    EXPECT_EQ(s.finish(), 0);
    expect_line_mode(s);
}

TEST(console_e2e, interrupt_during_a_wait_restores_the_terminal) {
    vek_env env;
    pty_session s(env, {});
    ASSERT_TRUE(s.expect(first_stop));
    ASSERT_TRUE(wait_for_key_mode(s));
    s.send("\x03");  // Ctrl-C: the terminal sends SIGINT
    EXPECT_EQ(s.finish(), 128 + 2);
    expect_line_mode(s);
}

TEST(console_e2e, without_a_terminal_the_usage_never_waits) {
    vek_env env;
    run_result r = env.run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Vekscan 1.1", 0), 0u);
    EXPECT_NE(r.err.find(std::string(first_stop) + "\r\n  OPTIONS ARE:\r\n"), std::string::npos);
    EXPECT_NE(r.err.find(std::string(last_line) + "\r\n"), std::string::npos);
}

TEST(console_e2e, help_under_a_terminal_prints_without_waits) {
    vek_env env;
    pty_session s(env, {"--help"});
    EXPECT_EQ(s.finish(std::chrono::seconds(5)), 0);
    EXPECT_NE(s.output().find(last_line), std::string::npos);
    expect_line_mode(s);
}

}  // namespace
