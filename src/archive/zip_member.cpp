/*
 * Gives the bytes of one ZIP member through a read callback that either copies the packed bytes or
 * inflates them. Opening checks the local header, whose own lengths tell where the data starts,
 * then sets up a slice of the source and the callback that suits the method. Both callbacks draw
 * on one count of packed bytes taken so far, so reading only goes forward. ZIP64 values have to be
 * filled in before opening, which uses the size and offset as given.
 */
#include "archive/zip_member.h"

#include <zlib.h>

#include <algorithm>

#include "archive/source_reader.h"
#include "archive/zip_name.h"

namespace {

constexpr uint32_t all_ones32 = 0xFFFFFFFFu;
constexpr uint16_t zip64_extra_id = 0x0001;
constexpr uint16_t method_stored = 0;
constexpr uint16_t method_deflated = 8;

const unsigned char local_signature[4] = {0x50, 0x4B, 0x03, 0x04};
enum { local_header_size = 30, local_name_length = 26, local_extra_length = 28 };

constexpr size_t inflate_input_size = 64 * 1024;

long long read_stored(void* context, void* buffer, size_t len) {
    zip_member_data& data = *static_cast<zip_member_data*>(context);
    uint64_t left = data.packed_source.size - data.packed_read;
    if (left == 0) return 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(len, left));
    long long got =
        data.packed_source.read_at(data.packed_source.context, data.packed_read, buffer, want);
    // Counts what arrived, not what was asked for, so a short read goes on at the right byte.
    if (got > 0) data.packed_read += static_cast<uint64_t>(got);
    return got;
}

}  // namespace

// A raw deflate stream over the member's packed bytes.
struct zip_inflater {
    z_stream stream{};
    bool started = false;
    // Set at the end of the deflate stream: later reads then give 0 without another call to
    // inflate.
    bool ended = false;
    unsigned char input[inflate_input_size];
};

void zip_inflater_free::operator()(zip_inflater* inflater) const {
    if (inflater->started) inflateEnd(&inflater->stream);
    delete inflater;
}

namespace {

long long read_inflated(void* context, void* buffer, size_t len) {
    zip_member_data& data = *static_cast<zip_member_data*>(context);
    zip_inflater& inflater = *data.inflater;
    if (inflater.ended || len == 0) return 0;
    z_stream& z = inflater.stream;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(std::min<size_t>(len, 1u << 30));
    // Runs until inflate has written something, as a result of 0 would mean the end of the data.
    // With len 100 and 30 bytes written, avail_out is 70 and the loop stops.
    while (z.avail_out == static_cast<uInt>(std::min<size_t>(len, 1u << 30))) {
        if (z.avail_in == 0) {
            long long got = read_stored(&data, inflater.input, sizeof inflater.input);
            if (got < 0) return -1;
            z.next_in = inflater.input;
            z.avail_in = static_cast<uInt>(got);
        }
        int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            inflater.ended = true;
            break;
        }
        // No progress with no input left: the data was cut short.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) return -1;
        if (rc != Z_OK) return -1;
    }
    return static_cast<long long>(static_cast<Bytef*>(z.next_out) - static_cast<Bytef*>(buffer));
}

}  // namespace

void zip_member_fields_zip64(const unsigned char* extra, size_t length, zip_member_fields& fields) {
    const unsigned char* data = nullptr;
    size_t left = 0;
    if (extra == nullptr || !zip_extra_find(extra, length, zip64_extra_id, data, left)) return;
    for (uint64_t* field : {&fields.uncompressed, &fields.compressed, &fields.local_offset}) {
        // The record holds values just for the fields that are all ones. With uncompressed 5 and
        // the other two all ones, its first eight bytes are compressed, the next eight
        // local_offset.
        if (*field != all_ones32) continue;
        if (left < 8) return;
        *field = get_le64(data);
        data += 8;
        left -= 8;
    }
}

bool zip_member_data_open(zip_member_data& data, const archive_source& source,
                          const zip_member_fields& fields, int64_t shift) {
    if ((fields.flags & 1) != 0) return false;
    if (fields.method != method_stored && fields.method != method_deflated) return false;
    uint64_t local = fields.local_offset + static_cast<uint64_t>(shift);
    unsigned char header[local_header_size];
    source_reader reader;
    source_reader_init(reader, source);
    if (source_read(reader, local, header, sizeof header) != sizeof header) return false;
    if (!std::equal(local_signature, local_signature + 4, header)) return false;
    // A header at 100 with a 9-byte name and 20 extra bytes puts the data at 159.
    uint64_t start = local + local_header_size + get_le16(header + local_name_length) +
                     get_le16(header + local_extra_length);
    data.packed_source = member_slice_source(data.packed, source, start, fields.compressed);
    data.packed_read = 0;
    data.bytes = member_bytes{};
    // The callbacks get data's own address, so it must not move while bytes is in use.
    data.bytes.context = &data;
    if (fields.method == method_stored) {
        data.bytes.read = read_stored;
        data.bytes.whole = data.packed_source;
        return true;
    }
    data.inflater.reset(new zip_inflater);
    // Negative window bits tell zlib to expect raw deflate, without a zlib header or checksum.
    if (inflateInit2(&data.inflater->stream, -MAX_WBITS) != Z_OK) {
        data.inflater.reset();
        return false;
    }
    data.inflater->started = true;
    data.bytes.read = read_inflated;
    return true;
}
