#include "archive/member_source.h"

#include <algorithm>
#include <cstring>

namespace {

// The window a stream keeps, and what of it is kept when it is full: a
// reader that reads 128 KiB at a time may still go back by the rest.
constexpr size_t stream_window_size = 320 * 1024;
constexpr size_t stream_window_kept = 64 * 1024;

bool stopped(const bool* stop) {
    return stop != nullptr && *stop;
}

// Pulls the next bytes of the data into the window, making room first; false
// at the end of the data or on a fault.
bool pull(member_stream& stream, uint64_t wanted) {
    if (stream.ended || stream.failed) return false;
    uint64_t held_end = stream.window_start + stream.window_length;
    if (wanted - held_end >= stream_window_size) {
        // Far ahead: nothing held is of use any more.
        stream.window_start = held_end;
        stream.window_length = 0;
    } else if (stream.window_length == stream_window_size) {
        size_t drop = stream.window_length - stream_window_kept;
        std::memmove(stream.window.get(), stream.window.get() + drop, stream_window_kept);
        stream.window_start += drop;
        stream.window_length = stream_window_kept;
    }
    long long got =
        stream.bytes->read(stream.bytes->context, stream.window.get() + stream.window_length,
                           stream_window_size - stream.window_length);
    if (got < 0) stream.failed = true;
    if (got == 0) stream.ended = true;
    if (got <= 0) return false;
    stream.window_length += static_cast<size_t>(got);
    return true;
}

long long stream_read_at(void* context, uint64_t offset, void* buffer, size_t len) {
    member_stream& stream = *static_cast<member_stream*>(context);
    if (stopped(stream.stop) || offset < stream.window_start) return -1;
    while (offset >= stream.window_start + stream.window_length) {
        if (!pull(stream, offset)) return stream.failed ? -1 : 0;
        if (stopped(stream.stop)) return -1;
    }
    size_t at = static_cast<size_t>(offset - stream.window_start);
    size_t take = std::min(len, stream.window_length - at);
    std::memcpy(buffer, stream.window.get() + at, take);
    return static_cast<long long>(take);
}

long long slice_read_at(void* context, uint64_t offset, void* buffer, size_t len) {
    const member_slice& slice = *static_cast<const member_slice*>(context);
    return slice.outer.read_at(slice.outer.context, slice.offset + offset, buffer, len);
}

}  // namespace

archive_source member_stream_source(member_stream& stream, const member_bytes& bytes, uint64_t size,
                                    const bool* stop) {
    stream.bytes = &bytes;
    stream.stop = stop;
    if (!stream.window)
        stream.window = std::make_unique_for_overwrite<unsigned char[]>(stream_window_size);
    stream.window_start = 0;
    stream.window_length = 0;
    stream.ended = false;
    stream.failed = false;
    return archive_source{stream_read_at, &stream, size};
}

archive_source member_slice_source(member_slice& slice, const archive_source& outer,
                                   uint64_t offset, uint64_t size) {
    slice.outer = outer;
    slice.offset = offset;
    // Never past the outer source's end, whatever the member's header says.
    uint64_t room = offset <= outer.size ? outer.size - offset : 0;
    return archive_source{slice_read_at, &slice, std::min(size, room)};
}

bool member_bytes_load(const member_bytes& bytes, uint64_t size_hint, uint64_t limit,
                       const bool* stop, std::vector<unsigned char>& out) {
    out.clear();
    if (size_hint > limit) return false;
    // The header's size is only a hint: the data may be shorter or longer.
    out.resize(static_cast<size_t>(std::max<uint64_t>(size_hint, 4096)));
    size_t held = 0;
    for (;;) {
        if (stopped(stop)) return false;
        if (held == out.size()) {
            if (out.size() > limit) return false;
            out.resize(static_cast<size_t>(std::min<uint64_t>(out.size() * 2, limit + 1)));
        }
        long long got = bytes.read(bytes.context, out.data() + held, out.size() - held);
        if (got < 0) return false;
        if (got == 0) break;
        held += static_cast<size_t>(got);
    }
    if (held > limit) return false;
    out.resize(held);
    return true;
}
