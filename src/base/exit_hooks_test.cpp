// The exit hooks run by phase, whatever order they registered in.
#include "base/exit_hooks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

int g_out = -1;  // the pipe the child writes its hooks' order to

void say(const char* what) {
    ssize_t wrote = write(g_out, what, 1);
    (void)wrote;
}
void flush_first() {
    say("f");
}
void flush_second() {
    say("g");
}
void stop() {
    say("s");
}

}  // namespace

TEST(exit_hooks, work_stops_before_anything_is_flushed) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        g_out = fds[1];
        // Flushes registered first, as the listing does on its first line.
        register_exit_hook(exit_phase::flush, flush_first);
        register_exit_hook(exit_phase::flush, flush_second);
        register_exit_hook(exit_phase::stop_work, stop);
        register_exit_hook(exit_phase::stop_work, stop);  // once
        exit(0);
    }
    close(fds[1]);
    std::string order;
    char c;
    while (read(fds[0], &c, 1) == 1) order += c;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(order, "sfg");
}
