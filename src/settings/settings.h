// The settings that the profile gives, read into g_settings.
#pragma once

#include <string>

void read_settings(const std::string& profile_path);
