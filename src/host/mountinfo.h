// The mount table (/proc/self/mountinfo) read as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct mount_entry {
    std::string device;       // major:minor
    std::string root;         // root of the mount within its file system
    std::string mount_point;  // where it is mounted, escapes decoded
    std::string fs_type;      // file-system type, as ext4
};

// Parses the text of a mountinfo file; malformed lines are passed over.
std::vector<mount_entry> parse_mountinfo(std::string_view text);

// The file-system name that a mount type reports: FAT, HPFS, LAN, CDFS, or the
// type in upper case for any other type.
std::string fs_name_for_type(std::string_view fs_type);
