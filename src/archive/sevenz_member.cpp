/*
 * Gives out the bytes of one 7z member, by one of two ways chosen when it is opened. In a folder
 * of copy coders only, the member is a slice of the source; otherwise its folder is decoded
 * forwards, beginning at the first read. The decoding stream outlives the member, so later members
 * of the folder can go on from where it stands.
 */
#include "archive/sevenz_member.h"

#include <algorithm>

namespace {

long long read_stored(void* context, void* buffer, size_t len) {
    sevenz_member_data& data = *static_cast<sevenz_member_data*>(context);
    const archive_source& whole = data.bytes.whole;
    if (data.read == data.place.size) return 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(len, data.place.size - data.read));
    long long got = whole.read_at(whole.context, data.read, buffer, want);
    if (got > 0) data.read += static_cast<uint64_t>(got);
    return got;
}

// Opens the member's folder, unless its stream is open and has not passed
// the member yet, and decodes up to the member's first byte.
bool start(sevenz_member_data& data) {
    const sevenz_member_place& place = data.place;
    // With members at 0 and 100, reading 40 bytes of the first leaves the second a skip of 60;
    // going back to the first needs a new stream.
    if (data.folder != place.folder || sevenz_stream_position(data.stream) > place.offset) {
        // Cleared first because a failed open leaves no stream, and a folder still recorded here
        // would send the next call straight to the skip.
        data.folder = UINT64_MAX;
        if (sevenz_stream_open(data.stream, *data.source, place.packed_offset, place.packed_size,
                               place.chain, place.chain_len) != sevenz_decoded::done) {
            return false;
        }
        data.folder = place.folder;
    }
    // A stream that broke stays broken: the skip fails at once.
    return sevenz_stream_skip(data.stream, place.offset - sevenz_stream_position(data.stream));
}

long long read_decoded(void* context, void* buffer, size_t len) {
    sevenz_member_data& data = *static_cast<sevenz_member_data*>(context);
    if (data.read == data.place.size) return 0;
    if (!data.started) {
        if (!start(data)) return -1;
        data.started = true;
    }
    // The folder's stream runs on into the next member, so the read is capped at this one's end.
    size_t want = static_cast<size_t>(std::min<uint64_t>(len, data.place.size - data.read));
    long long got = sevenz_stream_read(data.stream, buffer, want);
    // The folder ended inside the member: its sizes are wrong.
    if (got == 0) return -1;
    if (got > 0) data.read += static_cast<uint64_t>(got);
    return got;
}

}  // namespace

bool sevenz_member_data_open(sevenz_member_data& data, const archive_source& source,
                             const sevenz_member_place& place) {
    // The stream and folder are deliberately not reset, since start may continue them.
    data.bytes = member_bytes{};
    data.bytes.context = &data;
    data.read = 0;
    data.started = false;
    data.source = &source;
    data.place = place;
    // Also keeps offset + size below from wrapping.
    if (place.size == 0 || place.offset > UINT64_MAX - place.size) return false;
    if (place.chain_len > sevenz_max_chain) return false;
    // The chain is copied because decoding starts after this call; the coders' method and props
    // pointers still refer to the header's bytes.
    std::copy(place.chain, place.chain + place.chain_len, data.chain);
    data.place.chain = data.chain;
    if (sevenz_chain_copies(place.chain, place.chain_len)) {
        if (place.offset + place.size > place.packed_size ||
            place.packed_offset > UINT64_MAX - place.offset) {
            return false;
        }
        // With whole set, read_inner can read an inner archive in place, without loading it.
        data.bytes.whole = member_slice_source(data.stored, source,
                                               place.packed_offset + place.offset, place.size);
        if (data.bytes.whole.size != place.size) return false;
        data.bytes.read = read_stored;
        return true;
    }
    data.bytes.read = read_decoded;
    return true;
}
