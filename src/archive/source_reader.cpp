#include "archive/source_reader.h"

#include <cstring>

void source_reader_init(source_reader& reader, const archive_source& source) {
    reader.source = &source;
    reader.window_start = 0;
    reader.window_length = 0;
}

// Reads straight from the source into out until len bytes or a short read.
static size_t read_direct(const archive_source& source, uint64_t offset, unsigned char* out,
                          size_t len) {
    size_t got = 0;
    while (got < len) {
        long long n = source.read_at(source.context, offset + got, out + got, len - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

size_t source_read(source_reader& reader, uint64_t offset, void* out, size_t len) {
    unsigned char* dest = static_cast<unsigned char*>(out);
    size_t got = 0;
    while (got < len) {
        uint64_t at = offset + got;
        if (at >= reader.window_start && at - reader.window_start < reader.window_length) {
            size_t skip = static_cast<size_t>(at - reader.window_start);
            size_t take = reader.window_length - skip;
            if (take > len - got) take = len - got;
            std::memcpy(dest + got, reader.window + skip, take);
            got += take;
            continue;
        }
        // At the end of the file there is nothing to ask for: an archive
        // that ends without its end mark costs no read that finds nothing.
        if (at >= reader.source->size) break;
        if (len - got >= sizeof reader.window) {
            return got + read_direct(*reader.source, at, dest + got, len - got);
        }
        long long n =
            reader.source->read_at(reader.source->context, at, reader.window, sizeof reader.window);
        if (n <= 0) {
            reader.window_length = 0;
            break;
        }
        reader.window_start = at;
        reader.window_length = static_cast<size_t>(n);
    }
    return got;
}

namespace {

// The thread's scratch buffer while no scratch holds it, and its size.
thread_local std::unique_ptr<unsigned char[]> spare_bytes;
thread_local size_t spare_size = 0;

// The bytes of the file from offset on, at most len: what a read there can give.
size_t left_in_file(const archive_source& source, uint64_t offset, size_t len) {
    if (offset >= source.size) return 0;
    uint64_t left = source.size - offset;
    return left < len ? static_cast<size_t>(left) : len;
}

}  // namespace

source_scratch::source_scratch(size_t want) {
    if (spare_bytes && spare_size >= want) {
        bytes = std::move(spare_bytes);
        size = spare_size;
        spare_size = 0;
        return;
    }
    bytes = std::make_unique_for_overwrite<unsigned char[]>(want);
    size = want;
}

source_scratch::~source_scratch() {
    if (!bytes || (spare_bytes && spare_size >= size)) return;
    spare_bytes = std::move(bytes);
    spare_size = size;
}

void source_window_init(source_window& window, const archive_source& source, unsigned char* buffer,
                        size_t capacity) {
    window.source = &source;
    window.buffer = buffer;
    window.capacity = capacity;
    window.data = buffer;
    window.start = 0;
    window.length = 0;
}

size_t source_window_fill(source_window& window, uint64_t offset) {
    // Asking for no more than the file holds spares the read that would only
    // find its end.
    size_t want = left_in_file(*window.source, offset, window.capacity);
    window.data = window.buffer;
    window.start = offset;
    window.length = read_direct(*window.source, offset, window.buffer, want);
    return window.length;
}

bool source_window_tail(source_window& window, uint64_t offset) {
    const archive_source& source = *window.source;
    if (offset > source.size || source.size - offset > window.capacity) return false;
    unsigned char* buffer_end = window.buffer + window.capacity;
    size_t want = static_cast<size_t>(source.size - offset);
    bool holds_end = window.length > 0 && window.data + window.length == buffer_end &&
                     window.start + window.length == source.size;
    if (holds_end && offset >= window.start) return true;
    // Only the bytes in front of those held are read, right before them.
    size_t read = holds_end ? static_cast<size_t>(window.start - offset) : want;
    unsigned char* at = buffer_end - want;
    if (read_direct(source, offset, at, read) != read) return false;
    window.data = at;
    window.start = offset;
    window.length = want;
    return true;
}

const unsigned char* source_view_filled(source_window& window, uint64_t offset, size_t len) {
    if (len == 0) return window.data;
    if (len > window.capacity) return nullptr;
    if (source_window_fill(window, offset) < len) return nullptr;
    return window.data;
}

bool source_window_copy(const source_window& window, uint64_t offset, void* out, size_t len) {
    if (source_window_holds(window, offset, len)) {
        std::memcpy(out, window.data + (offset - window.start), len);
        return true;
    }
    if (left_in_file(*window.source, offset, len) < len) return false;
    return read_direct(*window.source, offset, static_cast<unsigned char*>(out), len) == len;
}
