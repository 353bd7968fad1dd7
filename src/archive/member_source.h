// A member's bytes as an archive_source, so that an archive inside an archive
// is read by the same readers as a file: straight from the outer source where
// the member lies there unchanged, as a stream for the readers that only go
// forward, or from memory for those that need to go back and forth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/member_bytes.h"
#include "base/archive_source.h"

// The most bytes of one inner archive held in memory.
constexpr uint64_t member_memory_limit = uint64_t{64} << 20;

// A member's bytes read in order: what was pulled last is kept (a window of
// a few hundred KiB), so that a reader may go back a little; reads behind the
// window fail, reads ahead of it pull and drop what lies in between. The
// owner keeps it, and the member's bytes, alive while its source is read; it
// is used by one thread.
struct member_stream {
    const member_bytes* bytes = nullptr;
    const bool* stop = nullptr;  // while *stop, every read fails: the reading was given up
    std::unique_ptr<unsigned char[]> window;
    uint64_t window_start = 0;  // offset in the data of window[0]
    size_t window_length = 0;   // bytes held
    bool ended = false;         // the data gave its last byte
    bool failed = false;        // a read of the data failed
};

// A source of size bytes over the stream of bytes.
archive_source member_stream_source(member_stream& stream, const member_bytes& bytes, uint64_t size,
                                    const bool* stop);

// A source over the size bytes at offset of outer; slice holds what the
// source reads through and must outlive it.
struct member_slice {
    archive_source outer{};
    uint64_t offset = 0;
};
archive_source member_slice_source(member_slice& slice, const archive_source& outer,
                                   uint64_t offset, uint64_t size);

// Reads all of the member's bytes into memory: true with out holding them,
// false when they are more than limit or their reading failed.
bool member_bytes_load(const member_bytes& bytes, uint64_t size_hint, uint64_t limit,
                       const bool* stop, std::vector<unsigned char>& out);
