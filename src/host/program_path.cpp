// The program's own path and the one profile it reads.
#include "host/program_path.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// 1 when path names something, else 0: a directory named so is a profile
// that cannot be read, which must be said rather than passed over.
int profile_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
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
        // readlink cuts a long path without an error and adds no terminator. A result that fills
        // the buffer may therefore be cut, so only a shorter one is accepted; otherwise the buffer
        // doubles, 256 to 512 and so on, and the link is read again.
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> host_profile_candidates(const std::string& program_path) {
    std::vector<std::string> places;
    size_t slash = program_path.rfind('/');
    // The slash is kept, so /bin/vek gives /bin/vek.ini. An empty program path, as
    // host_program_path returns on failure, has no slash and adds no place.
    if (slash != std::string::npos) places.push_back(program_path.substr(0, slash + 1) + "vek.ini");
    // Relative XDG directories are invalid and ignored, as the XDG rules say.
    std::string config = env_text("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        std::string home = env_text("HOME");
        // With HOME empty too, config stays empty and no per-user place is added.
        config = home.empty() ? std::string() : home + "/.config";
    }
    if (!config.empty()) places.push_back(config + "/vek/vek.ini");
    std::string dirs = env_text("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    // The last piece ends at dirs.size(), which sets start one past it and ends the loop.
    // "/a:rel::/b/" splits into "/a", "rel", "" and "/b/", of which the first and last are kept.
    for (size_t start = 0; start <= dirs.size();) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string dir = dirs.substr(start, colon - start);
        if (!dir.empty() && dir[0] == '/') places.push_back(dir + "/vek/vek.ini");
        start = colon + 1;
    }
    return places;
}

std::string host_profile_path(const std::string& program_path) {
    std::vector<std::string> places = host_profile_candidates(program_path);
    for (const std::string& place : places) {
        // Only existence is tested: a profile that cannot be read is still chosen and hides the
        // later places. host_profile_open_error then gives the reason.
        if (profile_exists(place)) return place;
    }
    return {};
}

int host_profile_open_error(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int why = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    close(fd);
    return why;
}

std::string host_home_dir() {
    std::string home = env_text("HOME");
    if (!home.empty()) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::string buffer(16384, '\0');
    // A user without an entry gives 0 with found null, so both are checked. The strings of the
    // entry lie in buffer, and the return copies pw_dir before buffer goes.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}
