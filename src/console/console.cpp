// Console services over the host terminal: messages on standard error, key
// waits and the screen's size from the controlling terminal.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/terminal.h"

namespace {

std::string* g_capture = nullptr;       // tests: messages collected here instead
int* g_capture_waits = nullptr;         // tests: key waits counted here
void (*g_before_key_wait)() = nullptr;  // runs before each key wait on the terminal

}  // namespace

void console_write(const char* format, ...) {
    char small[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) return;
    std::string large;
    const char* text = small;
    if (static_cast<size_t>(n) >= sizeof small) {
        large.resize(static_cast<size_t>(n) + 1);
        va_start(ap, format);
        vsnprintf(large.data(), large.size(), format, ap);
        va_end(ap);
        text = large.data();
    }
    if (g_capture) {
        g_capture->append(text, static_cast<size_t>(n));
        return;
    }
    // Standard error is unbuffered: the bytes reach the screen before this returns.
    fwrite(text, 1, static_cast<size_t>(n), stderr);
}

int wait_key() {
    if (g_capture) {
        if (g_capture_waits) ++*g_capture_waits;
        return 0;
    }
    if (g_before_key_wait) g_before_key_wait();
    return terminal_read_key();
}

void read_screen_geometry(screen_geometry& geometry) {
    geometry = screen_geometry{};
    int rows = 0, columns = 0;
    if (terminal_size(rows, columns) == 0 && rows > 0) {
        geometry.rows = rows;
        if (columns > 0) geometry.columns = columns;
    }
}

void set_text_mode(int tall) {
    terminal_request_size(tall ? 50 : 25, 80);
}

void restore_text_mode() {
    set_text_mode(g_start_rows == 43 || g_start_rows == 50);
}

void console_before_key_wait(void (*hook)()) {
    g_before_key_wait = hook;
}

void console_capture(std::string* capture, int* waits) {
    g_capture = capture;
    g_capture_waits = waits;
}
