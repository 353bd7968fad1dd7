// Placeholder until this piece is built.
#include "host/program_path.h"

std::string host_program_path() { return {}; }
std::string host_profile_path(const std::string&) { return {}; }
