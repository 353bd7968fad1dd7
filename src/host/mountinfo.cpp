// Placeholder until this piece is built.
#include "host/mountinfo.h"

std::vector<mount_entry> parse_mountinfo(std::string_view) {
    return {};
}
std::string fs_name_for_type(std::string_view) {
    return {};
}
