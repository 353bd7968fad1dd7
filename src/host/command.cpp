// Runs one user command through the command processor and waits for it. A
// COMSPEC without a slash is looked up along PATH, as a shell would.
#include "host/command.h"

#include <errno.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/open_files.h"

extern char** environ;

namespace {

// 1 when path names a regular file that this process may execute.
int is_executable_file(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return access(path.c_str(), X_OK) == 0;
}

// The first CMD.EXE along PATH, or empty. An empty PATH entry stands for the
// current directory, as for the shell; the current directory is not searched
// otherwise, so a stray CMD.EXE where the user happens to be is never run.
std::string find_on_path(const char* name) {
    const char* path = getenv("PATH");
    if (path == nullptr) return {};
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace

int host_run_command(const std::string& text) {
    std::string program;
    std::string flag = "/c";
    const char* comspec = getenv("COMSPEC");
    if (comspec != nullptr && comspec[0] != '\0') {
        program = comspec;
    } else {
        program = find_on_path("CMD.EXE");
        if (program.empty()) {
            program = "/bin/sh";
            flag = "-c";
        }
    }
    char* argv[] = {program.data(), flag.data(), const_cast<char*>(text.c_str()), nullptr};
    fflush(stdout);
    pid_t pid = 0;
    host_open_files_for_child();
    int spawned = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    host_open_files_for_self();
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}
