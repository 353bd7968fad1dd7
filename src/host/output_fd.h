// Raw output descriptors for the listing: standard output and the listing file.
#pragma once

#include <cstddef>
#include <string>

enum { output_stdout_fd = 1 };

// Writes all size bytes to fd, going on after partial writes and interruptions.
// Returns 0, -1 on an error, or -2 when the reader of a pipe has gone (EPIPE).
int output_write_all(int fd, const char* data, size_t size);

// 1 when fd is a terminal, else 0.
int output_is_terminal(int fd);

// Creates or truncates a file for writing (mode 0666 less the umask); the
// descriptor, or -1 when it cannot be opened.
int output_open_file(const std::string& host_path);

// Closes a descriptor opened by output_open_file; errors are ignored.
void output_close(int fd);

// Makes a write to a pipe without reader fail with EPIPE instead of killing
// the process; child processes still start with the default. Safe to call again.
void output_ignore_sigpipe();

// Ends the run at once with status 0 (the listing's reader has gone).
[[noreturn]] void output_end_run_quietly();
