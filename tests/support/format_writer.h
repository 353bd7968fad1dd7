// Byte writers of the archive formats that no tool on the machine writes:
// RAR (version 4 headers, members stored), the RPM package wrapping, and 7z
// archives around headers made by hand.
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

// A 7z archive around header (the bytes the start header points to): the
// start header with both CRCs, then packed (the streams the header names,
// from position 0), then header.
std::string wrap_7z(const std::string& header, const std::string& packed = "");

// A 7z header (not encoded) of two files, a/x.txt and y, whose 3 and 4
// bytes lie in one stored folder of 7 at pack position 0; file_count is the
// count of files it gives, as the header's number.
std::string sevenz_two_files_header(const std::string& file_count = "\x02");
