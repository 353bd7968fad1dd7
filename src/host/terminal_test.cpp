/*
 * Checks key reads, mode restoring, size queries and resize requests against a pseudo-terminal,
 * with the test acting as the terminal at the master end and the code under test using the slave.
 * The fixture hands the slave to terminal_attach, so /dev/tty is not opened. Reads that must be
 * interrupted run in a forked child: the mode belongs to the terminal and not to a process, so the
 * parent can watch the child's changes through its own slave descriptor.
 */
#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A pseudo-terminal pair standing in for the controlling terminal.
class terminal_test : public testing::Test {
   protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave_, 0);
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
        // The wait for raw mode takes a cleared ICANON as the sign that a read has begun, so the
        // flag must be set at the start.
        ASSERT_TRUE(before_.c_lflag & ICANON);
        ASSERT_TRUE(before_.c_lflag & ECHO);
        // Attaching also clears the mark left by a resize request that ran out of time, so the
        // next test's request waits again.
        terminal_attach(slave_);
    }
    void TearDown() override {
        terminal_attach(-1);
        close(slave_);
        close(master_);
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // The slave's mode equals the one it had before.
    void expect_mode_restored() {
        struct termios now;
        ASSERT_EQ(tcgetattr(slave_, &now), 0);
        EXPECT_EQ(now.c_lflag, before_.c_lflag);
        EXPECT_EQ(now.c_iflag, before_.c_iflag);
        EXPECT_EQ(memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc), 0);
    }
    // Waits until the slave leaves canonical mode (the key read has begun).
    bool wait_for_raw_mode() {
        // At most 500 polls of 10 ms, about 5 seconds, so a read that never starts fails the test
        // instead of hanging it.
        for (int i = 0; i < 500; ++i) {
            struct termios now;
            if (tcgetattr(slave_, &now) == 0 && !(now.c_lflag & ICANON)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    int master_ = -1;
    int slave_ = -1;
    struct termios before_;
};

TEST_F(terminal_test, one_byte_per_read_and_the_mode_put_back) {
    // The byte is queued before the read begins; a mode switch that flushed input would lose it
    // and leave the read blocked.
    type("x");
    EXPECT_EQ(terminal_read_key(), 'x');
    expect_mode_restored();
}

TEST_F(terminal_test, a_key_of_several_bytes_ends_one_read_the_rest_stays_queued) {
    type("\x1b[A");
    EXPECT_EQ(terminal_read_key(), 0x1b);
    expect_mode_restored();
    EXPECT_EQ(terminal_read_key(), '[');
    EXPECT_EQ(terminal_read_key(), 'A');
    expect_mode_restored();
}

TEST_F(terminal_test, a_key_typed_during_the_read_is_not_echoed) {
    int key = 0;
    std::thread reader([&] { key = terminal_read_key(); });
    bool raw = wait_for_raw_mode();
    // Typed only after raw mode shows, since canonical mode would echo it. It is sent even when
    // the wait failed, so that the reader can end and be joined before the assertion returns.
    type("q");
    reader.join();
    ASSERT_TRUE(raw);
    EXPECT_EQ(key, 'q');
    expect_mode_restored();
    // Echoed bytes would be waiting at the master. Starting from -1 keeps an unwritten count from
    // passing as 0.
    int pending = -1;
    ASSERT_EQ(ioctl(master_, FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 0);
}

TEST_F(terminal_test, a_signal_during_the_read_restores_the_mode_and_ends_the_program) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            terminal_read_key();
            _exit(3);  // reached only if the signal did not end the program
        }
        if (!wait_for_raw_mode()) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            FAIL() << "the read never began, signal " << sig;
        }
        // The read installs its handlers before it changes the mode, so they are in place once raw
        // mode has been seen.
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
        expect_mode_restored();
    }
}

TEST_F(terminal_test, a_suspend_during_the_read_gives_the_mode_back_until_continued) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A group of its own, whose parent is in the same session, so that a
        // stop signal is not discarded as it is for an orphaned group.
        setpgid(0, 0);
        _exit(terminal_read_key() == 'k' ? 0 : 1);
    }
    if (!wait_for_raw_mode()) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "the read never began";
    }
    kill(child, SIGTSTP);
    int status = 0;
    pid_t got = 0;
    for (int i = 0; i < 500 && got == 0; ++i) {
        // WUNTRACED makes waitpid report a stop as well as an end; WNOHANG keeps the loop bounded.
        got = waitpid(child, &status, WUNTRACED | WNOHANG);
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (got != child || !WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "the program did not stop";
    }
    expect_mode_restored();
    kill(child, SIGCONT);
    // Key mode must come back after the stop, and the interrupted read must go on to take the "k".
    EXPECT_TRUE(wait_for_raw_mode());
    type("k");
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    expect_mode_restored();
}

TEST_F(terminal_test, size_and_resize_request) {
    struct winsize ws = {};
    ws.ws_row = 43;
    ws.ws_col = 132;
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
    int rows = 0, columns = 0;
    EXPECT_EQ(terminal_size(rows, columns), 0);
    EXPECT_EQ(rows, 43);
    EXPECT_EQ(columns, 132);

    // Nobody changes the size here, so this call returns only after its full wait of 200 ms.
    terminal_request_size(50, 80);
    char buf[64] = {};
    ssize_t n = read(master_, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "\x1b[8;50;80t");
}

TEST_F(terminal_test, a_resize_request_waits_for_the_terminal_to_act_on_it) {
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
    // The terminal takes the new size a little after it has read the request.
    std::thread terminal([&] {
        char buf[64] = {};
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0 && std::string(buf, static_cast<size_t>(n)) == "\x1b[8;50;80t") {
            // 20 ms is longer than one 5 ms poll and well inside the 200 ms limit, so the request
            // has to wait but does not run out.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            struct winsize tall = {};
            tall.ws_row = 50;
            tall.ws_col = 80;
            ioctl(master_, TIOCSWINSZ, &tall);
        }
    });
    terminal_request_size(50, 80);
    int rows = 0, columns = 0;
    // Asked before the join, so that only the wait inside the request can account for the new
    // size.
    EXPECT_EQ(terminal_size(rows, columns), 0);
    terminal.join();
    EXPECT_EQ(rows, 50);
    EXPECT_EQ(columns, 80);
}

TEST(terminal_absent, every_call_returns_at_once) {
    // Detaching also counts as having tried /dev/tty, so a real terminal is not opened even when
    // the tests run in one.
    terminal_attach(-1);
    EXPECT_EQ(terminal_read_key(), -1);
    int rows = 7, columns = 7;
    EXPECT_EQ(terminal_size(rows, columns), -1);
    terminal_request_size(25, 80);  // nothing to write to, nothing happens
}

}  // namespace
