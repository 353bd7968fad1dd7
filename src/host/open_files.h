// The process's limit of open files, raised for the walk's read-ahead and
// put back for the commands the program runs.
#pragma once

// Raises the soft limit of open files toward wanted, never above the hard
// limit nor below what it is; the limit the program started with is kept.
void host_raise_open_files(int wanted);

// Around a command: the soft limit the program started with, then again the
// raised one. A program that raised nothing changes nothing.
void host_open_files_for_child();
void host_open_files_for_self();
