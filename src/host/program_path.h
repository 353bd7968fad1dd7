// Where the running program lives, and so where its profile is.
#pragma once

#include <string>
#include <vector>

// The running program as the kernel reports it (/proc/self/exe, resolved).
std::string host_program_path();

// The places of the profile, in the order in which they are tried: vek.ini
// beside the program; $XDG_CONFIG_HOME/vek/vek.ini ($HOME/.config when unset);
// vek/vek.ini in each directory of $XDG_CONFIG_DIRS (/etc/xdg when unset).
// Relative directories are passed over.
std::vector<std::string> host_profile_candidates(const std::string& program_path);

// The first of the candidates that exists (a directory does not count), or ""
// when none does. Only one profile is ever read.
std::string host_profile_path(const std::string& program_path);

// 0 when the profile at path can be opened for reading, else the system's
// error number (a profile that exists but cannot be read; EISDIR for a
// directory).
int host_profile_open_error(const std::string& path);

// The user's home directory: $HOME, or the password database's entry when it
// is unset or empty; "" when neither names one.
std::string host_home_dir();
