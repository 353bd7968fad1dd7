// POSIX writes of the listing.
#include "host/output_fd.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

int output_write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // no progress and no reason: never spin
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int output_is_terminal(int fd) {
    return isatty(fd) ? 1 : 0;
}

int output_open_file(const std::string& host_path, int* error) {
    int fd;
    do {
        fd = open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && error) *error = errno;
    return fd;
}

int output_close(int fd) {
    if (fd < 0) return 0;
    if (close(fd) == 0 || errno == EINTR) return 0;
    return errno;
}

namespace {
void on_sigpipe(int) {}
}  // namespace

// A handler that does nothing, rather than SIG_IGN: the write still fails with
// EPIPE, and unlike an ignored signal a caught one is reset by exec, so user
// commands start with the usual SIGPIPE behaviour.
void output_ignore_sigpipe() {
    static int done = 0;
    if (done) return;
    done = 1;
    struct sigaction action {};
    action.sa_handler = on_sigpipe;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

void output_end_run(int status) {
    std::exit(status);
}

void output_end_process(int status) {
    _exit(status);
}
