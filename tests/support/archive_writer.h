// Small writers of ZIP and LZH bytes, for tests and fuzz seeds. Members are
// stored, never compressed: the readers under test look only at the headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Packs a date and time into the FDATE and FTIME words.
uint16_t packed_date_of(int year, int month, int day);
uint16_t packed_time_of(int hour, int minute, int second);

struct zip_member_spec {
    std::string name;           // stored name, "/" between directories
    std::string data;           // stored bytes
    uint16_t date = 0x1E6F;     // 1995-03-15
    uint16_t time = 0x7044;     // 14:02:08
    std::string extra;          // central directory extra field
    std::string comment;        // central directory file comment
    bool zip64_size = false;    // sizes as all ones, the real ones in a ZIP64 extra field
    uint64_t uncompressed = 0;  // the size written when zip64_size (else data.size())
    uint16_t flags = 0;         // general purpose flags of both headers (bit 11: UTF-8 name)
    std::string local_extra;    // local header extra field (after any ZIP64 field)
    // Bit 3 of the flags: the local header's sizes 0, a data descriptor with
    // its signature after the data (8-byte sizes when zip64_size).
    bool descriptor = false;
};

// A member with the given stored name and bytes, the rest as above.
zip_member_spec zip_file(const std::string& name, const std::string& data = "");

struct zip_spec {
    std::vector<zip_member_spec> members;
    std::string comment;     // archive comment after the end record
    bool zip64_end = false;  // ZIP64 end record and locator; 32-bit offset all ones
    // Added to every offset written, as if base_offset bytes came before the
    // archive (to describe archives larger than memory through a source that
    // supplies them).
    uint64_t base_offset = 0;
};

// header_ends, when given, receives where each member's local header
// (name and extra field included) ends in the bytes.
std::string write_zip(const zip_spec& spec, std::vector<size_t>* header_ends = nullptr);

// One extended header of an LZH level-1 or level-2 header.
struct lzh_ext_spec {
    unsigned char type = 0;
    std::string data;
};

struct lzh_member_spec {
    int level = 0;                  // header level 0, 1 or 2
    std::string method = "-lh0-";   // method identifier, 5 bytes
    std::string name;               // base header name (levels 0 and 1)
    std::vector<lzh_ext_spec> ext;  // extended headers (levels 1 and 2)
    std::string data;               // packed bytes
    uint32_t original_size = 0;     // uncompressed size field
    uint16_t date = 0x1E6F;         // levels 0 and 1: MS-DOS date
    uint16_t time = 0x7044;         // levels 0 and 1: MS-DOS time
    uint32_t unix_time = 0;         // level 2: the time stamp
    std::string level0_extension;   // level 0: bytes after the CRC, counted in the header size
    size_t level2_padding = 0;      // level 2: zero bytes after the extended headers
};

// The bytes of the members' headers and data, then a 0 end byte when end_marker.
std::string write_lzh(const std::vector<lzh_member_spec>& members, bool end_marker = true);

// Extended headers: a file name (type 1) and a directory (type 2), the
// directory given with "\" between its parts and written with 0xFF.
lzh_ext_spec lzh_name_ext(const std::string& name);
lzh_ext_spec lzh_directory_ext(const std::string& directory);
