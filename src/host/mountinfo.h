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

// A drive letter given to a mount of the table.
struct mount_drive {
    char letter;          // C to Y
    std::string root;     // the mount point: the drive's root directory
    std::string fs_name;  // FAT, HPFS, LAN or CDFS
};

// Letters for the mounts whose type reports FAT, CDFS, LAN or HPFS and whose
// mount point is_directory accepts: "/" first as C:, the others in the order of
// their mount-point paths as D: to Y:. A mount point listed twice keeps its last
// (visible) mount; a second mount of the same device and root gets no letter.
std::vector<mount_drive> drives_from_mounts(const std::vector<mount_entry>& mounts,
                                            bool (*is_directory)(const std::string& path));
