// Placeholder until this piece is built.
#include "settings/profile.h"

int read_profile_string(const std::string&, const std::string&, const std::string& def, std::string& out, size_t, const std::string&) { out = def; return static_cast<int>(out.size()); }
int32_t read_profile_int(const std::string&, const std::string&, int32_t def, const std::string&) { return def; }
