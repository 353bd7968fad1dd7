// Drive discovery: which drive letters exist and of what kind.
#pragma once

#include <string>

// Upper-case letters in ascending order, each at most once.
extern std::string g_local_drives_found;
extern std::string g_lan_drives_found;
extern std::string g_cdrom_drives_found;

// Empties the three lists and fills them from the drives C to Y.
void find_drives();

// Appends the letter of drive number (0 for A) to the list of its kind.
void classify_drive(int drive_number);
