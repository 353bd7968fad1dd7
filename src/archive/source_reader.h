// Buffered reads over an archive_source, and the little-endian fields of the
// archive formats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/archive_source.h"

enum { source_reader_buffer_size = 8192 };

// A read-ahead window over one archive: headers that lie close together cost
// one read of the source instead of one per field.
struct source_reader {
    const archive_source* source = nullptr;
    uint64_t window_start = 0;  // file offset of window[0]
    size_t window_length = 0;   // valid bytes in window
    unsigned char window[source_reader_buffer_size];
};

void source_reader_init(source_reader& reader, const archive_source& source);

// Copies up to len bytes at offset into out; returns the count copied, which
// is short only at the end of the file or on a read error.
size_t source_read(source_reader& reader, uint64_t offset, void* out, size_t len);

inline uint16_t get_le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t get_le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t get_le64(const unsigned char* p) {
    return static_cast<uint64_t>(get_le32(p)) | (static_cast<uint64_t>(get_le32(p + 4)) << 32);
}
