// The data of one LZH member, for reading it as an archive of its own: stored
// bytes read where they lie, the compressed methods libarchive decodes
// (-lh5-, -lh6-, -lh7-) through it, over the member's header and data alone.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/libarchive_reader.h"
#include "archive/member_bytes.h"
#include "archive/member_source.h"

// Where a member stands in its archive, as its header says.
struct lzh_member_place {
    std::string_view method;     // the five bytes of the header's method ("-lh5-")
    uint64_t header_offset = 0;  // the header's first byte
    uint64_t data_offset = 0;    // the packed data's first byte
    uint64_t packed_size = 0;
};

// One member's data being read: owned by the reader handing the member on,
// which keeps it, and the archive's source, until the sink is done with it.
// A compressed member holds a libarchive listing of its own, closed when the
// next member is opened or the data goes.
struct lzh_member_data {
    member_bytes bytes;
    member_slice packed;  // the packed data
    uint64_t packed_read = 0;
    member_slice whole;  // the header and the packed data, a one-member archive
    archive_source whole_source{};
    archive_listing listing;
    std::vector<archive_member> found;

    lzh_member_data() = default;
    ~lzh_member_data();
    lzh_member_data(const lzh_member_data&) = delete;
    lzh_member_data& operator=(const lzh_member_data&) = delete;
};

// Makes data give the bytes of the member at place in source: false for a
// method it cannot decode (-lh1- to -lh3-, -lzs-, -lz5-, any other).
bool lzh_member_data_open(lzh_member_data& data, const archive_source& source,
                          const lzh_member_place& place);
