// Programs started with posix_spawnp, standard input from /dev/null, and the
// room their argument vector may take.
#include "host/spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/open_files.h"

extern char** environ;

spawn_result host_spawn_wait(const std::vector<std::string>& args) {
    spawn_result result;
    if (args.empty()) {
        result.error = EINVAL;
        return result;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        result.error = ENOMEM;
        return result;
    }
    // A command never reads what was meant for vek, nor waits for a key.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::fflush(stdout);
    pid_t pid = 0;
    host_open_files_for_child();
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    host_open_files_for_self();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.outcome = spawned == E2BIG ? spawn_outcome::too_big : spawn_outcome::cannot_start;
        result.error = spawned;
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = errno;
            return result;
        }
    }
    if (WIFEXITED(status)) {
        result.outcome = spawn_outcome::exited;
        result.status = WEXITSTATUS(status);
    } else {
        result.outcome = spawn_outcome::signalled;
        result.status = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}

size_t host_argument_room() {
    long arg_max = sysconf(_SC_ARG_MAX);
    // POSIX guarantees 4096; Linux gives a quarter of the stack limit.
    size_t room = arg_max > 0 ? static_cast<size_t>(arg_max) : 4096;
    size_t environment = 0;
    for (char** e = environ; e && *e; ++e) environment += spawn_argument_cost(std::strlen(*e));
    environment += sizeof(char*);  // the environment's closing null pointer
    size_t taken = environment + sizeof(char*) + 2048;
    return room > taken ? room - taken : 0;
}

size_t host_longest_argument() {
    // MAX_ARG_STRLEN: 32 pages, the kernel's limit on one argument.
    long page = sysconf(_SC_PAGESIZE);
    return static_cast<size_t>(page > 0 ? page : 4096) * 32 - 1;
}
