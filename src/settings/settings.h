// The settings that the profile gives, read into g_settings, and the drives
// it maps.
#pragma once

#include <string>

#include "host/drive_map.h"

void read_settings(const std::string& profile_path);

// Reads the profile's drives and file-systems sections into table. A letter's
// value that is missing, empty or NULL (any case) maps nothing; a relative
// value is taken from the profile's directory; a file-system name that is
// missing or NULL is left to the mount table.
void read_drive_table(const std::string& profile_path, drive_table& table);

// Reads the drive table and loads the host's drive map from it.
void load_drive_map(const std::string& profile_path);
