// The controlling terminal through /dev/tty, opened once for the whole run.
#include "host/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

int g_tty = -1;            // the terminal, or -1 without one
bool g_tty_tried = false;  // /dev/tty has been opened (or found missing)

// A resize request is followed by a wait of at most this long for the
// terminal to act on it; a terminal that let one wait run out ignores such
// requests and is not waited for again.
constexpr std::chrono::milliseconds resize_wait{200};
constexpr std::chrono::milliseconds resize_poll{5};
bool g_resize_ignored = false;

// The mode in force before a key read, for the signal handlers to put back,
// and the key mode that the read runs in.
struct termios g_saved_mode;
struct termios g_key_mode;
volatile sig_atomic_t g_mode_changed = 0;

// Signals that end the program by default and may arrive during a key read.
constexpr int g_end_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int g_end_signal_count = sizeof g_end_signals / sizeof g_end_signals[0];

int terminal_fd() {
    if (!g_tty_tried) {
        g_tty_tried = true;
        g_tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    }
    return g_tty;
}

void restore_mode() {
    if (g_mode_changed) tcsetattr(g_tty, TCSANOW, &g_saved_mode);
    g_mode_changed = 0;
}

// Puts the terminal back and lets the signal take its default action. The
// handler is installed with SA_RESETHAND and SA_NODEFER, so the raise ends
// the program at once.
void on_end_signal(int sig) {
    int saved_errno = errno;
    restore_mode();
    raise(sig);
    errno = saved_errno;
}

void on_suspend(int sig);

void install_suspend_handler() {
    struct sigaction act = {};
    act.sa_handler = on_suspend;
    act.sa_flags = SA_NODEFER;
    sigemptyset(&act.sa_mask);
    sigaction(SIGTSTP, &act, nullptr);
}

// Ctrl-Z during a key read: the shell gets the terminal back in its own mode
// while the program is stopped, and the read goes on in key mode once it is
// continued.
void on_suspend(int sig) {
    int saved_errno = errno;
    int was_changed = g_mode_changed;
    restore_mode();
    signal(sig, SIG_DFL);
    raise(sig);  // stops here until SIGCONT
    install_suspend_handler();
    if (was_changed && tcsetattr(g_tty, TCSANOW, &g_key_mode) == 0) g_mode_changed = 1;
    errno = saved_errno;
}

}  // namespace

int terminal_read_key() {
    int fd = terminal_fd();
    if (fd < 0) return -1;
    if (tcgetattr(fd, &g_saved_mode) != 0) return -1;
    g_key_mode = g_saved_mode;
    // No echo, no line editing, one byte at a time. Signal keys keep working, so
    // Ctrl-C at a pause stops the program as it does everywhere else.
    g_key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    g_key_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    g_key_mode.c_cc[VMIN] = 1;
    g_key_mode.c_cc[VTIME] = 0;

    // Handlers for the signals whose default ends or stops the program; ignored
    // ones stay ignored, and the former actions come back after the read.
    struct sigaction former[g_end_signal_count];
    struct sigaction act = {};
    act.sa_handler = on_end_signal;
    act.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&act.sa_mask);
    bool installed[g_end_signal_count] = {};
    for (int i = 0; i < g_end_signal_count; ++i) {
        if (sigaction(g_end_signals[i], nullptr, &former[i]) != 0) continue;
        if (former[i].sa_handler != SIG_DFL) continue;
        installed[i] = sigaction(g_end_signals[i], &act, nullptr) == 0;
    }
    struct sigaction former_suspend;
    bool suspend_installed =
        sigaction(SIGTSTP, nullptr, &former_suspend) == 0 && former_suspend.sa_handler == SIG_DFL;
    if (suspend_installed) install_suspend_handler();

    g_mode_changed = 1;
    // TCSANOW, not TCSAFLUSH: keys typed ahead stay queued.
    int result = -1;
    if (tcsetattr(fd, TCSANOW, &g_key_mode) == 0) {
        unsigned char byte = 0;
        ssize_t n;
        do {
            n = read(fd, &byte, 1);
        } while (n < 0 && errno == EINTR);
        if (n == 1) result = byte;
    }
    restore_mode();

    if (suspend_installed) sigaction(SIGTSTP, &former_suspend, nullptr);
    for (int i = 0; i < g_end_signal_count; ++i) {
        if (installed[i]) sigaction(g_end_signals[i], &former[i], nullptr);
    }
    return result;
}

int terminal_size(int& rows, int& columns) {
    int fd = terminal_fd();
    struct winsize ws = {};
    if (fd < 0 || ioctl(fd, TIOCGWINSZ, &ws) != 0) return -1;
    rows = ws.ws_row;
    columns = ws.ws_col;
    return 0;
}

void terminal_request_size(int rows, int columns) {
    int fd = terminal_fd();
    if (fd < 0) return;
    char request[32];
    int n = snprintf(request, sizeof request, "\x1b[8;%d;%dt", rows, columns);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof request) return;
    int rows_before = 0, columns_before = 0;
    bool size_known = terminal_size(rows_before, columns_before) == 0;
    ssize_t written;
    do {
        written = write(fd, request, static_cast<size_t>(n));
    } while (written < 0 && errno == EINTR);
    if (written != n || !size_known || g_resize_ignored) return;
    if (rows_before == rows && columns_before == columns) return;

    // The terminal acts on the request some time after it reads it: poll the
    // size until it changes.
    auto deadline = std::chrono::steady_clock::now() + resize_wait;
    for (;;) {
        std::this_thread::sleep_for(resize_poll);
        int rows_now = 0, columns_now = 0;
        if (terminal_size(rows_now, columns_now) != 0) return;
        if (rows_now != rows_before || columns_now != columns_before) return;
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    g_resize_ignored = true;
}

void terminal_attach(int fd) {
    g_tty_tried = true;
    g_tty = fd;
    g_resize_ignored = false;
}
