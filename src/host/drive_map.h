// Drive letters on this host: each names a host directory, its root.
#pragma once

#include <string>

// Reads the drive map: the profile's drives and file-systems sections, else
// the mount table. Call once, before drives are looked up.
void host_load_drive_map(const std::string& profile_path);

// The host directory of a drive letter (either case); false when the letter
// names no drive.
bool host_drive_root(char letter, std::string& root);

// The file-system name the drive reports (HPFS, FAT, LAN, CDFS, or the mount
// type in upper case); empty when the letter names no drive.
std::string host_drive_fs_name(char letter);

// The host path of a listing file name: a name that begins with a drive letter
// and a colon is taken below that drive's root, its directories found ignoring
// case and the file name kept as typed; any other name is a host path as it
// stands. False when the name's drive letter names no drive.
bool host_listing_path(const std::string& name, std::string& host_path);
