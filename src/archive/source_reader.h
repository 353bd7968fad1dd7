// Buffered reads over an archive_source, and the little-endian fields of the
// archive formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

// Scratch memory for reading one archive, its bytes left unset: the calling
// thread's own buffer, kept from one archive to the next so that a tree of
// archives costs no allocation per archive, or one of its own while the
// thread's is held by another scratch (a reader called from a sink). The
// scratch owns the buffer while it lives and gives it back to the thread
// then; each thread has its own, so no lock guards it.
struct source_scratch {
    std::unique_ptr<unsigned char[]> bytes;  // size bytes
    size_t size = 0;

    explicit source_scratch(size_t size);
    ~source_scratch();
    source_scratch(const source_scratch&) = delete;
    source_scratch& operator=(const source_scratch&) = delete;
};

// A window onto one archive whose bytes are parsed where they lie: reads hand
// out pointers into the buffer instead of copies. The buffer belongs to the
// caller and must outlive the window. A window filled at an offset holds the
// bytes from there at the buffer's start; one that holds the file's last
// bytes keeps them at the buffer's end, so that it can grow backwards by
// reading only the bytes in front of them.
struct source_window {
    const archive_source* source = nullptr;
    unsigned char* buffer = nullptr;  // capacity bytes
    size_t capacity = 0;
    const unsigned char* data = nullptr;  // the bytes held, in buffer
    uint64_t start = 0;                   // their file offset
    size_t length = 0;                    // their count
};

void source_window_init(source_window& window, const archive_source& source, unsigned char* buffer,
                        size_t capacity);

// Fills the window with the bytes from offset on, as many as it holds or the
// file has; returns how many it now holds.
size_t source_window_fill(source_window& window, uint64_t offset);

// Makes the window hold the file's bytes from offset to its end, which must
// fit in it, reading only those it does not hold yet; false, the window as
// it was, when they do not fit or cannot all be read.
bool source_window_tail(source_window& window, uint64_t offset);

// True when the window holds all len bytes at offset.
inline bool source_window_holds(const source_window& window, uint64_t offset, size_t len) {
    return offset >= window.start && offset - window.start <= window.length &&
           len <= window.length - (offset - window.start);
}

// source_view for bytes the window does not hold.
const unsigned char* source_view_filled(source_window& window, uint64_t offset, size_t len);

// The len bytes at offset: in the window as it stands, or else after filling
// it from offset. Null when the file holds fewer or len exceeds the capacity.
// A pointer stays valid until the window is filled again.
inline const unsigned char* source_view(source_window& window, uint64_t offset, size_t len) {
    if (source_window_holds(window, offset, len)) return window.data + (offset - window.start);
    return source_view_filled(window, offset, len);
}

// Copies len bytes at offset into out, from the window where they all lie in
// it, else straight from the source, leaving the window as it is; true when
// all len were there.
bool source_window_copy(const source_window& window, uint64_t offset, void* out, size_t len);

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
