// The profile reader: sections, key lines and comments of vek.ini.
#pragma once

#include <cstdint>
#include <string>

// Places the key's value (or def when not found) into out, at most size - 1 bytes;
// returns the number of bytes placed.
int read_profile_string(const std::string& section, const std::string& key, const std::string& def,
                        std::string& out, size_t size, const std::string& profile_path);

// The key's value read as a decimal number, or def when it is not found.
int32_t read_profile_int(const std::string& section, const std::string& key, int32_t def,
                         const std::string& profile_path);
