// Drive discovery: the drives C to Y of the drive map, sorted into local, LAN
// and CD-ROM drives by the first letter of the file-system name each reports.
#include "search/drives.h"

#include "base/run_state.h"
#include "host/drive_map.h"

std::string g_local_drives_found;
std::string g_lan_drives_found;
std::string g_cdrom_drives_found;

namespace {

[[maybe_unused]] const int registered = register_reset([] {
    g_local_drives_found.clear();
    g_lan_drives_found.clear();
    g_cdrom_drives_found.clear();
});

// The first letter of a file-system name and the list its drives go to.
struct drive_kind {
    char first_letter;
    std::string* list;
};

const drive_kind drive_kinds[] = {
    {'F', &g_local_drives_found},  // FAT
    {'H', &g_local_drives_found},  // HPFS
    {'L', &g_lan_drives_found},    // LAN
    {'C', &g_cdrom_drives_found},  // CDFS
};

}  // namespace

// Appends the letter of drive number (0 for A) to the list of its kind; a
// drive that is not mapped, or whose name begins otherwise, goes nowhere.
void classify_drive(int drive_number) {
    char letter = static_cast<char>('A' + drive_number);
    std::string fs_name = host_drive_fs_name(letter);
    if (fs_name.empty()) return;
    for (const drive_kind& kind : drive_kinds) {
        if (fs_name[0] == kind.first_letter) {
            *kind.list += letter;
            return;
        }
    }
}

void find_drives() {
    g_local_drives_found.clear();
    g_lan_drives_found.clear();
    g_cdrom_drives_found.clear();
    for (int drive = 'C' - 'A'; drive <= 'Y' - 'A'; ++drive) {
        std::string root;
        if (host_drive_root(static_cast<char>('A' + drive), root)) classify_drive(drive);
    }
}
