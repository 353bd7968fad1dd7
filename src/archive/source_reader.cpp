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
