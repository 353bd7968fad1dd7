// The mount table of /proc/self/mountinfo, and the file-system names its types report.
#include "host/mountinfo.h"

#include <algorithm>

namespace {

// Linux file-system types and the name each reports; any type not listed
// reports itself in upper case and gives no drive.
struct fs_type_name {
    const char* type;
    const char* name;
};

// Types are matched exactly. drives_from_mounts tests for the same four names, so a new name added
// here gives no drive until it is added there too.
constexpr fs_type_name fs_type_names[] = {
    {"vfat", "FAT"},      {"msdos", "FAT"},      {"exfat", "FAT"},

    {"ext2", "HPFS"},     {"ext3", "HPFS"},      {"ext4", "HPFS"},   {"xfs", "HPFS"},
    {"btrfs", "HPFS"},    {"zfs", "HPFS"},       {"f2fs", "HPFS"},   {"jfs", "HPFS"},
    {"reiserfs", "HPFS"}, {"ntfs", "HPFS"},      {"ntfs3", "HPFS"},  {"fuseblk", "HPFS"},
    {"overlay", "HPFS"},  {"bcachefs", "HPFS"},  {"nilfs2", "HPFS"}, {"hfsplus", "HPFS"},

    {"nfs", "LAN"},       {"nfs4", "LAN"},       {"cifs", "LAN"},    {"smb3", "LAN"},
    {"smbfs", "LAN"},     {"9p", "LAN"},         {"afs", "LAN"},     {"ceph", "LAN"},
    {"glusterfs", "LAN"}, {"fuse.sshfs", "LAN"}, {"davfs", "LAN"},

    {"iso9660", "CDFS"},  {"udf", "CDFS"},
};

// Splits off the next blank-separated field of line at pos; empty at the end.
std::string_view next_field(std::string_view line, size_t& pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    // At the end of the line start equals line.size(), for which substr gives an empty view;
    // parse_line takes an empty field as the end.
    return line.substr(start, pos - start);
}

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes blank, tab, line feed and backslash in paths as \ooo.
std::string decode_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // For example, \040 gives 0*64 + 4*8 + 0 = 32, a blank. A backslash without three octal
        // digits after it is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && is_octal(text[i + 1]) &&
            is_octal(text[i + 2]) && is_octal(text[i + 3])) {
            int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            out.push_back(static_cast<char>(value));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Reads one mountinfo line; false when it is malformed.
bool parse_line(std::string_view line, mount_entry& entry) {
    size_t pos = 0;
    std::string_view mount_id = next_field(line, pos);
    std::string_view parent_id = next_field(line, pos);
    std::string_view device = next_field(line, pos);
    std::string_view root = next_field(line, pos);
    std::string_view mount_point = next_field(line, pos);
    std::string_view options = next_field(line, pos);
    // Fields come out in order, so a non-empty options field proves that the ones before it were
    // there.
    if (mount_id.empty() || parent_id.empty() || options.empty()) return false;
    if (device.find(':') == std::string_view::npos) return false;
    // Both must be absolute paths. This drops mounts whose root is no path, such as the net:[...]
    // of a namespace file.
    if (root.empty() || root[0] != '/' || mount_point.empty() || mount_point[0] != '/') {
        return false;
    }
    // Optional fields run up to a lone "-"; the file-system type follows it.
    for (;;) {
        std::string_view field = next_field(line, pos);
        if (field.empty()) return false;
        if (field == "-") break;
    }
    std::string_view fs_type = next_field(line, pos);
    if (fs_type.empty()) return false;
    // The entry is filled only once the whole line has passed. Paths are decoded after splitting,
    // since a decoded blank would cut a path in two.
    entry.device = std::string(device);
    entry.root = decode_escapes(root);
    entry.mount_point = decode_escapes(mount_point);
    entry.fs_type = std::string(fs_type);
    return true;
}

}  // namespace

std::vector<mount_entry> parse_mountinfo(std::string_view text) {
    std::vector<mount_entry> entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        mount_entry entry;
        // Malformed and empty lines are dropped. The table's order is kept, because
        // drives_from_mounts takes the last mount on a mount point as the visible one.
        if (parse_line(text.substr(start, end - start), entry)) entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

std::string fs_name_for_type(std::string_view fs_type) {
    for (const fs_type_name& row : fs_type_names) {
        if (fs_type == row.type) return row.name;
    }
    std::string name(fs_type);
    for (char& c : name) {
        // Only ASCII letters change, whatever the locale: tmpfs becomes TMPFS.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

// Narrows the mounts in stages, then hands out letters. The lists in between hold pointers into
// mounts, which must stay unchanged until the drives are copied out. With ext4 on /, /home and
// /boot from three devices, the result is C for /, D for /boot and E for /home.
std::vector<mount_drive> drives_from_mounts(const std::vector<mount_entry>& mounts,
                                            bool (*is_directory)(const std::string& path)) {
    // One mount per mount point, the last of it being the one seen; only then
    // its type decides, so a mount hidden under another gets no letter.
    std::vector<const mount_entry*> visible;
    for (const mount_entry& m : mounts) {
        bool replaced = false;
        for (const mount_entry*& v : visible) {
            if (v->mount_point == m.mount_point) {
                v = &m;
                replaced = true;
            }
        }
        if (!replaced) visible.push_back(&m);
    }
    std::vector<const mount_entry*> candidates;
    for (const mount_entry* m : visible) {
        std::string name = fs_name_for_type(m->fs_type);
        if (name == "FAT" || name == "HPFS" || name == "LAN" || name == "CDFS") {
            candidates.push_back(m);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const mount_entry* a, const mount_entry* b) {
                         // The root sorts first and the rest by path, so letters follow the paths
                         // and not the order of the table. It also makes / the one kept when its
                         // tree is mounted again elsewhere.
                         if (a->mount_point == "/" || b->mount_point == "/") {
                             return a->mount_point == "/" && b->mount_point != "/";
                         }
                         return a->mount_point < b->mount_point;
                     });

    std::vector<const mount_entry*> kept;
    for (const mount_entry* m : candidates) {
        if (!is_directory(m->mount_point)) continue;
        bool repeat = false;
        for (const mount_entry* earlier : kept) {
            // The same device and root mean the same tree mounted again, as a bind mount does; the
            // first in sorted order stays. Another root on that device is a different tree and
            // gets its own drive.
            if (earlier->device == m->device && earlier->root == m->root) repeat = true;
        }
        if (!repeat) kept.push_back(m);
    }

    std::vector<mount_drive> drives;
    // D to Y gives 22 letters; mounts beyond them are left out. Without a mount on /, C stays
    // unused and the others still begin at D.
    char next_letter = 'D';
    bool root_seen = false;
    for (const mount_entry* m : kept) {
        char letter = 0;
        if (m->mount_point == "/" && !root_seen) {
            letter = 'C';
            root_seen = true;
        } else if (next_letter <= 'Y') {
            letter = next_letter++;
        } else {
            continue;
        }
        drives.push_back({letter, m->mount_point, fs_name_for_type(m->fs_type)});
    }
    return drives;
}
