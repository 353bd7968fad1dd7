// Keyboard and screen services: every message of the program goes through
// console_write (standard error, unbuffered); only listing lines take another road.
#pragma once

#include <string>
#include <string_view>

#include "base/run_state.h"

// Formats as printf does and writes the bytes to standard error. On a
// terminal they go out as given, except that control characters other than
// the line ends, and bytes outside a valid UTF-8 sequence, show as "?"; into a
// file or a pipe every "\r\n" is written as "\n", so that logs hold Linux
// lines, and every other byte as given.
void console_write(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A text that a message quotes (a name, a path, an argument, a profile value),
// as the console shows it: on a terminal each control character, line ends
// included, and each byte outside a valid UTF-8 sequence as "?"; into a file
// or a pipe as it is.
std::string console_quoted(std::string_view text);

// Waits for one key from the terminal (raw, no echo) and returns its byte;
// returns -1 at once when there is no terminal. The hook registered with
// console_before_key_wait runs first.
int wait_key();

// Registers hook to run before every key wait on the terminal, so that what
// the listing holds back is on the screen before the program stops for a key;
// null for none. The listing registers it (listing_flush_before_key_waits).
void console_before_key_wait(void (*hook)());

// Reads the terminal's size; 25 rows and 80 columns without a terminal.
void read_screen_geometry(screen_geometry& geometry);

// Asks the terminal for 80x25, or with tall for 80x50, and gives it a moment to
// act on it, so that read_screen_geometry afterwards reads the new size.
void set_text_mode(int tall);

// Asks the terminal for the text mode the program started in: 80x50 when it
// had 43 or 50 rows (g_start_rows), else 80x25.
void restore_text_mode();

// Tests: while capture is not null, console_write appends to it instead of
// writing to standard error, and wait_key counts in *waits and returns at once.
void console_capture(std::string* capture, int* waits);
