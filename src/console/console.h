// Keyboard and screen services: every message of the program goes through
// console_write (standard error, unbuffered); only listing lines take another road.
#pragma once

#include <string>

struct screen_geometry {
    int rows = 25;     // text rows of the terminal
    int columns = 80;  // text columns of the terminal
};

// Formats as printf does and writes the bytes to standard error unchanged.
void console_write(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Waits for one key from the terminal (raw, no echo) and returns its byte;
// returns -1 at once when there is no terminal.
int wait_key();

// Reads the terminal's size; 25 rows and 80 columns without a terminal.
void read_screen_geometry(screen_geometry& geometry);

// Asks the terminal for 80x25, or with tall for 80x50, and gives it a moment to
// act on it, so that read_screen_geometry afterwards reads the new size.
void set_text_mode(int tall);

// Tests: while capture is not null, console_write appends to it instead of
// writing to standard error, and wait_key counts in *waits and returns at once.
void console_capture(std::string* capture, int* waits);
