// The drive map: which host directory each drive letter names, and the
// file-system name it reports. Taken from the profile's table, else from the mount table.
#include "host/drive_map.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "host/mountinfo.h"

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

// Takes the mapped letters of table; true when there is at least one.
bool load_table_drives(const drive_table& table) {
    bool any = false;
    std::vector<mount_entry> mounts;
    bool mounts_read = false;
    for (int i = 0; i < 26; ++i) {
        const drive_setting& drive = table.letters[i];
        if (drive.root.empty()) continue;
        std::string fs_name = drive.fs_name;
        if (drive.fs_name_from_mounts) {
            if (!mounts_read) {
                mounts = parse_mountinfo(read_mount_table());
                mounts_read = true;
            }
            fs_name = fs_name_of_directory(drive.root, mounts);
        }
        drive_slots[i] = {drive.root, fs_name};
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

void host_load_drive_map(const drive_table& table) {
    for (drive_slot& slot : drive_slots) slot = drive_slot{};
    if (!load_table_drives(table)) load_mount_drives();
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
