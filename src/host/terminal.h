// The controlling terminal: key reads in raw mode, its size and resize requests.
// Without a controlling terminal every call returns at once.
#pragma once

// Reads one byte from the terminal with echo and line editing off, and puts the
// terminal's former mode back afterwards (also when a signal ends the program
// during the read). Returns the byte, or -1 without a terminal or at its end.
// Bytes that follow in the same key press stay queued for the next read.
int terminal_read_key();

// The terminal's size in rows and columns; 0, or -1 without a terminal.
int terminal_size(int& rows, int& columns);

// Asks the terminal to resize itself (CSI 8;rows;columns t) and waits, at most
// 0.2 s, for its size to change, so that terminal_size then gives the new one.
// No wait when it already has that size or when an earlier request ran out
// of time: a terminal that ignores the request keeps its size and costs the
// wait once.
void terminal_request_size(int rows, int columns);

// Tests: use fd as the terminal instead of /dev/tty (-1: behave as without one).
void terminal_attach(int fd);
