// Placeholder until this piece is built.
#include "host/drive_map.h"

void host_load_drive_map(const std::string&) {}
bool host_drive_root(char, std::string&) {
    return false;
}
std::string host_drive_fs_name(char) {
    return {};
}
