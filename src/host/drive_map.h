// Drive letters on this host: each names a host directory, its root.
#pragma once

#include <string>

// One drive letter as the profile maps it.
struct drive_setting {
    std::string root;             // host directory; empty when the profile maps no drive here
    std::string fs_name;          // the file-system name it reports, upper case
    int fs_name_from_mounts = 0;  // 1: fs_name is not given, the mount table names it
};

// The drives the profile maps; letters[0] is A.
struct drive_table {
    drive_setting letters[26];
};

// Loads the drive map: the letters of table, or the mount table when table
// maps none. Call before drives are looked up; a second call replaces the map.
void host_load_drive_map(const drive_table& table);

// The host directory of a drive letter (either case); false when the letter
// names no drive.
bool host_drive_root(char letter, std::string& root);

// The file-system name the drive reports (HPFS, FAT, LAN, CDFS, or the mount
// type in upper case); empty when the letter names no drive.
std::string host_drive_fs_name(char letter);
