// Runs a program directly, with no shell between: the commands run on the
// files a search finds. The program is looked up along PATH when its name
// holds no slash; standard input is /dev/null, standard output and error are
// the program's own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How a started program ended.
enum class spawn_outcome {
    exited,        // it ran and ended; status holds its exit status
    signalled,     // a signal ended it; status holds the signal number
    too_big,       // the arguments and environment exceed the system's limit (E2BIG)
    cannot_start,  // it could not be started; error holds the system's reason
};

struct spawn_result {
    spawn_outcome outcome = spawn_outcome::cannot_start;
    int status = 0;  // exit status, or the signal number
    int error = 0;   // the system's error number when it could not start
};

// Starts args[0] with args as its argument vector and the program's own
// environment, and waits for it to end.
spawn_result host_spawn_wait(const std::vector<std::string>& args);

// The bytes of arguments a started program may take: the system's limit on
// arguments and environment together (ARG_MAX), less the environment as it
// stands and 2048 bytes of headroom, as xargs leaves. Each argument costs its
// length, its terminating NUL and its pointer (spawn_argument_cost).
size_t host_argument_room();

inline size_t spawn_argument_cost(size_t length) {
    return length + 1 + sizeof(char*);
}

// The largest single argument the system takes (MAX_ARG_STRLEN on Linux).
size_t host_longest_argument();
