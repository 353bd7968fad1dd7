// Console services over the host terminal: messages on standard error, key
// waits and the screen's size from the controlling terminal.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/terminal_text.h"
#include "host/output_fd.h"
#include "host/terminal.h"

namespace {

std::string* g_capture = nullptr;       // tests: messages collected here instead
int* g_capture_waits = nullptr;         // tests: key waits counted here
void (*g_before_key_wait)() = nullptr;  // runs before each key wait on the terminal

// Whether standard error is a terminal, asked once: it does not change during a run.
bool stderr_is_terminal() {
    static const bool terminal = output_is_terminal(output_stderr_fd) != 0;
    return terminal;
}

// Writes a message into a file or a pipe: each "\r\n" as "\n".
void write_linux_lines(const char* text, size_t size) {
    size_t from = 0;
    std::string out;
    for (size_t i = 0; i + 1 < size; ++i) {
        if (text[i] != '\r' || text[i + 1] != '\n') continue;
        out.append(text + from, i - from);
        from = i + 1;  // the line feed goes with the next run
    }
    if (from == 0) {
        fwrite(text, 1, size, stderr);
        return;
    }
    out.append(text + from, size - from);
    fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace

std::string console_quoted(std::string_view text) {
    if (!stderr_is_terminal() || !unsafe_on_terminal(text)) return std::string(text);
    std::string shown;
    append_terminal_safe(shown, text);
    return shown;
}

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
    size_t size = static_cast<size_t>(n);
    if (!stderr_is_terminal()) {
        write_linux_lines(text, size);
    } else if (unsafe_on_terminal(std::string_view(text, size), true)) {
        std::string shown;
        append_terminal_safe(shown, std::string_view(text, size), true);
        fwrite(shown.data(), 1, shown.size(), stderr);
    } else {
        fwrite(text, 1, size, stderr);
    }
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
