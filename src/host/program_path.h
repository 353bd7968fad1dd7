// Where the running program lives, and so where its profile is.
#pragma once

#include <string>

// The running program as the kernel reports it (/proc/self/exe, resolved).
std::string host_program_path();

// vek.ini beside the program; else $XDG_CONFIG_HOME/vek/vek.ini ($HOME/.config
// when unset). Only one profile is ever read.
std::string host_profile_path(const std::string& program_path);
