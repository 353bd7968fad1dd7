// Byte writers of the archive formats that no tool on the machine writes:
// RAR (version 4 headers, members stored) and the RPM package wrapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct rar_member_spec {
    std::string name;        // stored name, "\" between directories
    std::string data;        // stored bytes
    bool directory = false;  // a directory entry (no data)
    uint16_t date = 0;       // packed MS-DOS date
    uint16_t time = 0;       // packed MS-DOS time
};

// A RAR archive: marker, archive header, one file header (with its data) per
// member, end block; header checksums as the format has them.
std::string write_rar(const std::vector<rar_member_spec>& members);

// An RPM package around payload (a cpio archive, compressed or not): the lead
// and a signature and a main header without entries, which readers skip by
// their sizes.
std::string wrap_rpm(const std::string& payload);
