// The drive map: which host directory each drive letter names, and the
// file-system name it reports. Read from the profile, else from the mount table.
#include "host/drive_map.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/dir_io.h"
#include "host/mountinfo.h"
#include "host/start_point.h"
#include "settings/profile.h"

namespace {

struct drive_slot {
    std::string root;     // host directory; empty when the letter names no drive
    std::string fs_name;  // what the drive reports, upper case
};

drive_slot drive_slots[26];

int slot_of(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string read_mount_table() {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file-system name of the mount that holds dir: the last mount in the
// table whose mount point is the longest prefix of the resolved directory.
std::string fs_name_of_directory(const std::string& dir, const std::vector<mount_entry>& mounts) {
    char* resolved = realpath(dir.c_str(), nullptr);
    if (!resolved) return {};
    std::string path = resolved;
    free(resolved);
    const mount_entry* best = nullptr;
    for (const mount_entry& m : mounts) {
        const std::string& mp = m.mount_point;
        bool holds = mp == "/" || path == mp ||
                     (path.size() > mp.size() && path.compare(0, mp.size(), mp) == 0 &&
                      path[mp.size()] == '/');
        if (holds && (!best || mp.size() >= best->mount_point.size())) best = &m;
    }
    return best ? fs_name_for_type(best->fs_type) : std::string();
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Reads the profile's drives section; true when it maps at least one letter.
bool load_profile_drives(const std::string& profile_path) {
    bool any = false;
    std::string base = directory_of(profile_path);
    std::vector<mount_entry> mounts;
    bool mounts_read = false;
    for (int i = 0; i < 26; ++i) {
        std::string key(1, static_cast<char>('A' + i));
        std::string value;
        read_profile_string("drives", key, "NULL", value, 256, profile_path);
        if (value.empty() || upper(value) == "NULL") continue;
        std::string root = value;
        if (value[0] != '/') {  // relative to the profile's directory
            root = base;
            root += '/';
            root += value;
        }
        std::string fs_name;
        read_profile_string("file-systems", key, "NULL", fs_name, 256, profile_path);
        fs_name = upper(fs_name);
        if (fs_name == "NULL") {
            if (!mounts_read) {
                mounts = parse_mountinfo(read_mount_table());
                mounts_read = true;
            }
            fs_name = fs_name_of_directory(root, mounts);
        }
        drive_slots[i] = {root, fs_name};
        any = true;
    }
    return any;
}

void load_mount_drives() {
    for (const mount_drive& d :
         drives_from_mounts(parse_mountinfo(read_mount_table()), is_directory)) {
        drive_slots[d.letter - 'A'] = {d.root, d.fs_name};
    }
}

}  // namespace

void host_load_drive_map(const std::string& profile_path) {
    for (drive_slot& slot : drive_slots) slot = drive_slot{};
    if (!load_profile_drives(profile_path)) load_mount_drives();
}

bool host_drive_root(char letter, std::string& root) {
    int slot = slot_of(letter);
    if (slot < 0 || drive_slots[slot].root.empty()) return false;
    root = drive_slots[slot].root;
    return true;
}

std::string host_drive_fs_name(char letter) {
    int slot = slot_of(letter);
    if (slot < 0 || drive_slots[slot].root.empty()) return {};
    return drive_slots[slot].fs_name;
}

bool host_listing_path(const std::string& name, std::string& host_path) {
    if (name.size() < 2 || name[1] != ':' || slot_of(name[0]) < 0) {
        host_path = name;
        return true;
    }
    std::string root;
    if (!host_drive_root(name[0], root)) return false;
    std::vector<std::string> parts = split_drive_path(name.substr(2), true);
    host_path = root;
    int fd = open(root.c_str(), host_dir_open_flags);
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string actual = parts[i];
        bool last = i + 1 == parts.size();
        if (!last && fd >= 0) {
            int next = -1;
            if (host_open_dir_nocase(fd, parts[i], actual, next) != 0) next = -1;
            close(fd);
            fd = next;
        }
        if (host_path.empty() || host_path.back() != '/') host_path += '/';
        host_path += actual;
    }
    if (fd >= 0) close(fd);
    return true;
}
