#include "archive/lzh_member.h"

#include <algorithm>

namespace {

// Methods whose data is the member's bytes as they are.
bool stored_method(std::string_view method) {
    return method == "-lh0-" || method == "-lz4-";
}

// The methods libarchive's LZH reader decodes.
bool decoded_method(std::string_view method) {
    return method == "-lh5-" || method == "-lh6-" || method == "-lh7-";
}

long long read_stored(void* context, void* buffer, size_t len) {
    lzh_member_data& data = *static_cast<lzh_member_data*>(context);
    const archive_source& whole = data.bytes.whole;
    uint64_t left = whole.size - data.packed_read;
    if (left == 0) return 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(len, left));
    long long got = whole.read_at(whole.context, data.packed_read, buffer, want);
    if (got > 0) data.packed_read += static_cast<uint64_t>(got);
    return got;
}

long long read_decoded(void* context, void* buffer, size_t len) {
    lzh_member_data& data = *static_cast<lzh_member_data*>(context);
    return archive_listing_data(data.listing, buffer, len);
}

// The member's header and data, and a zero byte after them: libarchive's
// decoder looks one byte past the data before it ends, and a zero is the end
// mark of an archive.
long long read_with_end(void* context, uint64_t offset, void* buffer, size_t len) {
    const lzh_member_data& data = *static_cast<const lzh_member_data*>(context);
    const archive_source& whole = data.whole_source;
    if (offset < whole.size) {
        return whole.read_at(whole.context, offset, buffer,
                             std::min<uint64_t>(len, whole.size - offset));
    }
    if (offset > whole.size || len == 0) return 0;
    *static_cast<unsigned char*>(buffer) = 0;
    return 1;
}

// The one member of the archive made of its header and data: every name.
bool any_name(const void*, std::string_view) {
    return true;
}

}  // namespace

lzh_member_data::~lzh_member_data() {
    archive_listing_close(listing);
}

bool lzh_member_data_open(lzh_member_data& data, const archive_source& source,
                          const lzh_member_place& place) {
    archive_listing_close(data.listing);
    data.bytes = member_bytes{};
    data.bytes.context = &data;
    data.packed_read = 0;
    if (place.data_offset < place.header_offset) return false;
    if (stored_method(place.method)) {
        data.bytes.whole =
            member_slice_source(data.packed, source, place.data_offset, place.packed_size);
        data.bytes.read = read_stored;
        return true;
    }
    if (!decoded_method(place.method) ||
        place.packed_size > UINT64_MAX - (place.data_offset - place.header_offset)) {
        return false;
    }
    uint64_t length = place.data_offset - place.header_offset + place.packed_size;
    data.whole_source = member_slice_source(data.whole, source, place.header_offset, length);
    archive_source member{read_with_end, &data, data.whole_source.size + 1};
    if (archive_listing_open(data.listing, member, archive_reader::lzh) != 0) return false;
    member_bytes_offer every{any_name, nullptr, nullptr};
    data.found.clear();
    archive_listing_next(data.listing, data.found, 1, &every);
    if (!data.listing.data_held) {
        archive_listing_close(data.listing);
        return false;
    }
    data.bytes.read = read_decoded;
    return true;
}
