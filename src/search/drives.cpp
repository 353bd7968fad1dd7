// Placeholder until this piece is built.
#include "search/drives.h"

std::string g_local_drives_found;
std::string g_lan_drives_found;
std::string g_cdrom_drives_found;
void find_drives() {}
