// The program's own path and the one profile it reads.
#include "host/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// 1 when path names something that is not a directory, else 0.
int profile_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The environment variable's value, or "" when it is unset or empty.
std::string env_text(const char* name) {
    const char* value = getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

std::string host_program_path() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string host_profile_path(const std::string& program_path) {
    std::string beside;
    size_t slash = program_path.rfind('/');
    if (slash != std::string::npos) {
        beside = program_path.substr(0, slash + 1) + "vek.ini";
        if (profile_exists(beside)) return beside;
    }
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    std::string config = env_text("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        std::string home = env_text("HOME");
        if (home.empty()) return beside;
        config = home + "/.config";
    }
    return config + "/vek/vek.ini";
}
