// Raw output descriptors for the listing: standard output and the listing file.
#pragma once

#include <cstddef>
#include <string>

enum { output_stdout_fd = 1, output_stderr_fd = 2 };  // stderr: the console's messages

// Writes all size bytes to fd, going on after partial writes and interruptions.
// Returns 0, or the system's error number of the write that failed (EPIPE when
// the reader of a pipe has gone).
int output_write_all(int fd, const char* data, size_t size);

// 1 when fd is a terminal, else 0.
int output_is_terminal(int fd);

// Creates or truncates a file for writing (mode 0666 less the umask); the
// descriptor, or -1 when it cannot be opened, with *error (when given) the
// system's error number.
int output_open_file(const std::string& host_path, int* error = nullptr);

// Closes a descriptor opened by output_open_file: 0, or the system's error
// number when the close reports that written data was lost (a file system
// that writes back late reports a full disk or an I/O error here). An
// interrupted close has closed the descriptor all the same and counts as 0.
int output_close(int fd);

// Makes a write to a pipe without reader fail with EPIPE instead of killing
// the process; child processes still start with the default. Safe to call again.
void output_ignore_sigpipe();

// Ends the run at once with the status (the run's exit status when the
// listing's reader has gone or the listing could not be written). Handlers
// registered with atexit run.
[[noreturn]] void output_end_run(int status);

// Ends the process at once with the status, without the atexit handlers: for
// a failure found while those handlers run.
[[noreturn]] void output_end_process(int status);
