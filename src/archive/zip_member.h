// The data of one ZIP member, for reading it as an archive of its own: found
// through its local header, stored bytes read where they lie, deflated ones
// inflated as they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/member_bytes.h"
#include "archive/member_source.h"

// What a central directory file header says of a member's data.
struct zip_member_fields {
    uint16_t flags = 0;  // general purpose flags: bit 0, encrypted
    uint16_t method = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
    uint64_t local_offset = 0;  // the local header's offset, as stored
};

// Fills in from a ZIP64 extra field the fields whose 32-bit value is all ones,
// in the order the format puts them there.
void zip_member_fields_zip64(const unsigned char* extra, size_t length, zip_member_fields& fields);

struct zip_inflater;
struct zip_inflater_free {
    void operator()(zip_inflater* inflater) const;
};

// One member's data being read: owned by the reader handing the member on,
// which keeps it, and the archive's source, until the sink is done with it.
struct zip_member_data {
    member_bytes bytes;
    member_slice packed;  // the member's bytes as the archive holds them
    archive_source packed_source{};
    uint64_t packed_read = 0;  // how many of them were read (stored data)
    std::unique_ptr<zip_inflater, zip_inflater_free> inflater;
};

// Makes data give the bytes of the member fields describes, in source, whose
// stored offsets are off by shift: false when they cannot be read (an
// encrypted member, a method other than stored and deflated, no local
// header where the directory puts it).
bool zip_member_data_open(zip_member_data& data, const archive_source& source,
                          const zip_member_fields& fields, int64_t shift);
