// A 7z archive keeps every name, size and date in one header at its end,
// which its start header points to; the header may itself be packed, most
// often by LZMA, into a stream of its own. The reader takes the header into
// memory (decoding it when packed) and parses it where it lies: the per-member
// properties are lists of their own (names, then times, ...), so the members
// are handed on in a last pass that walks all of them side by side. Nothing
// per member or per folder is kept, so a header costs its own bytes and no
// more; every count is bounded by the bytes that would have to hold it.
#include "archive/sevenz_reader.h"

#include <lzma.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "archive/sevenz_decode.h"
#include "archive/sevenz_member.h"
#include "archive/source_reader.h"
#include "base/utf8.h"
#include "host/clock.h"

namespace {

const unsigned char signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
enum : uint64_t { start_header_size = 32 };

// The property ids of the header.
enum : uint64_t {
    id_end = 0x00,
    id_header = 0x01,
    id_archive_properties = 0x02,
    id_additional_streams = 0x03,
    id_main_streams = 0x04,
    id_files = 0x05,
    id_pack_info = 0x06,
    id_unpack_info = 0x07,
    id_substreams = 0x08,
    id_size = 0x09,
    id_crc = 0x0A,
    id_folder = 0x0B,
    id_coders_unpack_size = 0x0C,
    id_unpack_stream_count = 0x0D,
    id_empty_stream = 0x0E,
    id_empty_file = 0x0F,
    id_anti = 0x10,
    id_name = 0x11,
    id_mtime = 0x14,
    id_attributes = 0x15,
    id_encoded_header = 0x17,
};

// Most coders in a folder, and most streams going in or out of them.
enum : uint32_t { max_coders = 32, max_streams = 32 };

// Attribute bits: the high 16 bits hold a Unix mode when 0x8000 is set.
enum : uint32_t {
    attr_unix_mode = 0x8000,
    mode_type = 0170000,
    mode_regular = 0100000,
    mode_link = 0120000,
};

// Bytes of the header not read yet. A read past the end marks it bad and
// gives zeros, so that a parse checks for damage once per section.
struct cursor {
    const unsigned char* at = nullptr;
    const unsigned char* end = nullptr;
    bool bad = false;
};

cursor cursor_over(const unsigned char* data, size_t size) {
    return cursor{data, data + size, false};
}

uint64_t bytes_left(const cursor& c) {
    return static_cast<uint64_t>(c.end - c.at);
}

unsigned take_byte(cursor& c) {
    if (c.at == c.end) {
        c.bad = true;
        return 0;
    }
    return *c.at++;
}

// A number of 1 to 9 bytes: the leading one bits of the first byte count the
// bytes that follow (least significant first), its other bits are the top.
uint64_t take_number(cursor& c) {
    unsigned first = take_byte(c);
    uint64_t value = 0;
    unsigned mask = 0x80;
    for (int i = 0; i < 8; ++i, mask >>= 1) {
        if ((first & mask) == 0) return value | (uint64_t{first & (mask - 1)} << (8 * i));
        value |= uint64_t{take_byte(c)} << (8 * i);
    }
    return value;
}

// A count of things each of which takes at least a byte further on.
uint64_t take_count(cursor& c) {
    uint64_t count = take_number(c);
    if (count > bytes_left(c)) c.bad = true;
    return c.bad ? 0 : count;
}

const unsigned char* take_bytes(cursor& c, uint64_t len) {
    if (c.bad || len > bytes_left(c)) {
        c.bad = true;
        return nullptr;
    }
    const unsigned char* at = c.at;
    c.at += len;
    return at;
}

// A property this reader does not use: its size, then that many bytes.
void skip_property(cursor& c) {
    take_bytes(c, take_number(c));
}

// Passes over properties up to the one with id wanted; false at the end of
// the section or at damage.
bool wait_for(cursor& c, uint64_t wanted) {
    for (;;) {
        uint64_t id = take_number(c);
        if (c.bad || id == id_end) return false;
        if (id == wanted) return true;
        skip_property(c);
    }
}

// n bits, the first in the top bit of the first byte; all set when all is.
struct bit_list {
    const unsigned char* bits = nullptr;  // null and not all: none set
    bool all = false;
};

bool bit_at(const bit_list& list, uint64_t i) {
    if (list.all) return true;
    return list.bits != nullptr && (list.bits[i >> 3] & (0x80u >> (i & 7))) != 0;
}

bit_list take_bits(cursor& c, uint64_t n) {
    bit_list list;
    list.bits = take_bytes(c, n / 8 + (n % 8 != 0));
    return list;
}

// A list that begins with a byte saying whether every bit is set.
bit_list take_defined(cursor& c, uint64_t n) {
    if (take_byte(c) != 0) return bit_list{nullptr, !c.bad};
    return take_bits(c, n);
}

uint64_t bits_set(const bit_list& list, uint64_t n) {
    if (list.all) return n;
    if (list.bits == nullptr) return 0;
    uint64_t set = 0;
    for (uint64_t i = 0; i < n / 8; ++i)
        set += static_cast<unsigned>(__builtin_popcount(list.bits[i]));
    for (uint64_t i = n / 8 * 8; i < n; ++i) set += bit_at(list, i);
    return set;
}

// A CRC for each of n items that has one.
bit_list take_digests(cursor& c, uint64_t n, const unsigned char*& values) {
    bit_list defined = take_defined(c, n);
    uint64_t count = bits_set(defined, n);
    values = count > bytes_left(c) / 4 ? take_bytes(c, UINT64_MAX) : take_bytes(c, count * 4);
    return defined;
}

// One folder: its coders and how their streams are bound to each other.
struct folder_layout {
    uint32_t coder_count = 0;
    uint32_t in_total = 0;
    uint32_t out_total = 0;
    uint32_t bind_count = 0;
    uint32_t packed_count = 0;
    uint32_t main_out = 0;  // the output no other coder reads: the folder's stream
    sevenz_coder coders[max_coders];
    uint8_t first_in[max_coders];
    uint8_t first_out[max_coders];
    uint8_t ins[max_coders];
    uint8_t outs[max_coders];
    uint8_t bind_in[max_streams];
    uint8_t bind_out[max_streams];
    uint8_t packed_in[max_streams];
};

bool bound_in(const folder_layout& f, uint32_t in) {
    for (uint32_t b = 0; b < f.bind_count; ++b) {
        if (f.bind_in[b] == in) return true;
    }
    return false;
}

bool bound_out(const folder_layout& f, uint32_t out) {
    for (uint32_t b = 0; b < f.bind_count; ++b) {
        if (f.bind_out[b] == out) return true;
    }
    return false;
}

bool take_folder(cursor& c, folder_layout& f) {
    uint64_t coders = take_number(c);
    if (c.bad || coders == 0 || coders > max_coders) return false;
    f.coder_count = static_cast<uint32_t>(coders);
    f.in_total = 0;
    f.out_total = 0;
    for (uint32_t i = 0; i < f.coder_count; ++i) {
        unsigned flags = take_byte(c);
        // Bit 7 announces alternative methods, which no writer makes.
        if ((flags & 0xC0) != 0) return false;
        sevenz_coder& coder = f.coders[i];
        coder.method_len = flags & 0x0F;
        coder.method = take_bytes(c, coder.method_len);
        uint64_t ins = 1;
        uint64_t outs = 1;
        if ((flags & 0x10) != 0) {
            ins = take_number(c);
            outs = take_number(c);
        }
        coder.props = nullptr;
        coder.props_len = 0;
        if ((flags & 0x20) != 0) {
            uint64_t len = take_number(c);
            coder.props = take_bytes(c, len);
            coder.props_len = static_cast<size_t>(len);
        }
        coder.unpack_size = 0;
        if (c.bad || ins > max_streams - f.in_total || outs > max_streams - f.out_total) {
            return false;
        }
        f.first_in[i] = static_cast<uint8_t>(f.in_total);
        f.first_out[i] = static_cast<uint8_t>(f.out_total);
        f.ins[i] = static_cast<uint8_t>(ins);
        f.outs[i] = static_cast<uint8_t>(outs);
        f.in_total += static_cast<uint32_t>(ins);
        f.out_total += static_cast<uint32_t>(outs);
    }
    if (f.out_total == 0 || f.in_total < f.out_total - 1) return false;
    f.bind_count = f.out_total - 1;
    for (uint32_t b = 0; b < f.bind_count; ++b) {
        uint64_t in = take_number(c);
        uint64_t out = take_number(c);
        if (in >= f.in_total || out >= f.out_total) return false;
        f.bind_in[b] = static_cast<uint8_t>(in);
        f.bind_out[b] = static_cast<uint8_t>(out);
    }
    f.packed_count = f.in_total - f.bind_count;
    if (f.packed_count == 0) return false;
    if (f.packed_count == 1) {
        uint32_t in = 0;
        while (in < f.in_total && bound_in(f, in)) ++in;
        if (in == f.in_total) return false;
        f.packed_in[0] = static_cast<uint8_t>(in);
    } else {
        for (uint32_t p = 0; p < f.packed_count; ++p) {
            uint64_t in = take_number(c);
            if (in >= f.in_total) return false;
            f.packed_in[p] = static_cast<uint8_t>(in);
        }
    }
    f.main_out = 0;
    while (f.main_out < f.out_total && bound_out(f, f.main_out)) ++f.main_out;
    return f.main_out < f.out_total && !c.bad;
}

// What a pack, folder and substream section says, as places in the header:
// the folders are parsed again wherever they are needed instead of kept.
struct streams_info {
    uint64_t pack_pos = 0;  // of the first packed stream, after the start header
    uint64_t pack_count = 0;
    uint64_t first_pack_size = 0;
    cursor pack_sizes;  // the size of each packed stream, pack_count of them
    uint64_t folder_count = 0;
    cursor folders;       // the folder records
    cursor unpack_sizes;  // the sizes of every coder output of every folder
    bit_list crcs;        // the folders whose stream has a CRC
    uint32_t first_crc = 0;
    bool has_counts = false;  // without, each folder holds one stream
    cursor counts;            // streams in each folder
    bool has_sizes = false;
    cursor sizes;  // the sizes of the streams in a folder but the last
    uint64_t substream_total = 0;
    folder_layout first;  // the first folder whole, with its output sizes
    uint64_t first_out_sizes[max_streams] = {};
};

// A folder as the member pass needs it.
struct folder_shape {
    uint64_t unpack_size = 0;
    uint64_t substreams = 1;
    bool crc_defined = false;
};

// Goes through the folders, their output sizes and their stream counts side by side.
struct folder_walk {
    cursor folders;
    cursor unpack_sizes;
    cursor counts;
    bool has_counts = false;
    bit_list crcs;
    uint64_t index = 0;
    uint64_t count = 0;
    folder_layout layout;
    uint64_t out_sizes[max_streams] = {};  // the current folder's coder outputs
};

void walk_start(folder_walk& walk, const streams_info& s) {
    walk.folders = s.folders;
    walk.unpack_sizes = s.unpack_sizes;
    walk.counts = s.counts;
    walk.has_counts = s.has_counts;
    walk.crcs = s.crcs;
    walk.index = 0;
    walk.count = s.folder_count;
}

bool next_folder(folder_walk& walk, folder_shape& shape) {
    if (walk.index == walk.count || !take_folder(walk.folders, walk.layout)) return false;
    for (uint32_t j = 0; j < walk.layout.out_total; ++j) {
        uint64_t size = take_number(walk.unpack_sizes);
        walk.out_sizes[j] = size;
        if (j == walk.layout.main_out) shape.unpack_size = size;
    }
    shape.substreams = walk.has_counts ? take_number(walk.counts) : 1;
    shape.crc_defined = bit_at(walk.crcs, walk.index);
    ++walk.index;
    return !walk.unpack_sizes.bad && !walk.counts.bad;
}

bool take_pack_info(cursor& c, streams_info& s) {
    s.pack_pos = take_number(c);
    s.pack_count = take_count(c);
    if (!wait_for(c, id_size)) return false;
    s.pack_sizes = c;
    for (uint64_t i = 0; i < s.pack_count && !c.bad; ++i) {
        uint64_t size = take_number(c);
        if (i == 0) s.first_pack_size = size;
    }
    for (;;) {
        uint64_t id = take_number(c);
        if (c.bad) return false;
        if (id == id_end) return true;
        const unsigned char* values = nullptr;
        if (id == id_crc) {
            take_digests(c, s.pack_count, values);
        } else {
            skip_property(c);
        }
    }
}

bool take_unpack_info(cursor& c, streams_info& s) {
    if (!wait_for(c, id_folder)) return false;
    s.folder_count = take_count(c);
    // Folders kept in another stream of the archive: no writer makes them.
    if (take_byte(c) != 0 || c.bad) return false;
    s.folders = c;
    folder_layout scratch;
    for (uint64_t f = 0; f < s.folder_count; ++f) {
        if (!take_folder(c, scratch)) return false;
    }
    if (!wait_for(c, id_coders_unpack_size)) return false;
    s.unpack_sizes = c;
    cursor folders = s.folders;
    for (uint64_t f = 0; f < s.folder_count; ++f) {
        folder_layout& layout = f == 0 ? s.first : scratch;
        take_folder(folders, layout);
        for (uint32_t j = 0; j < layout.out_total; ++j) {
            uint64_t size = take_number(c);
            if (f == 0) s.first_out_sizes[j] = size;
        }
    }
    s.substream_total = s.folder_count;
    for (;;) {
        uint64_t id = take_number(c);
        if (c.bad) return false;
        if (id == id_end) return true;
        if (id == id_crc) {
            const unsigned char* values = nullptr;
            s.crcs = take_digests(c, s.folder_count, values);
            if (values != nullptr && s.folder_count != 0 && bit_at(s.crcs, 0)) {
                s.first_crc = get_le32(values);
            }
        } else {
            skip_property(c);
        }
    }
}

bool take_substreams(cursor& c, streams_info& s) {
    uint64_t id = take_number(c);
    if (id == id_unpack_stream_count) {
        s.has_counts = true;
        s.counts = c;
        s.substream_total = 0;
        for (uint64_t f = 0; f < s.folder_count && !c.bad; ++f) {
            uint64_t streams = take_number(c);
            if (streams > sevenz_max_header - s.substream_total) return false;
            s.substream_total += streams;
        }
        id = take_number(c);
    }
    // The sizes of a folder's streams but its last, which is what is left of
    // the folder; then the CRCs of the streams whose folder gives none.
    bool sized = id == id_size;
    if (sized) {
        s.has_sizes = true;
        s.sizes = c;
    }
    folder_walk walk;
    walk_start(walk, s);
    uint64_t digests = 0;
    for (uint64_t f = 0; f < s.folder_count; ++f) {
        folder_shape shape;
        if (!next_folder(walk, shape)) return false;
        if (shape.substreams > 1 && !sized) return false;
        uint64_t sum = 0;
        for (uint64_t j = 1; j < shape.substreams && !c.bad; ++j) {
            uint64_t size = take_number(c);
            if (size > shape.unpack_size - sum) return false;
            sum += size;
        }
        if (shape.substreams != 1 || !shape.crc_defined) digests += shape.substreams;
    }
    if (sized) id = take_number(c);
    while (!c.bad && id != id_end) {
        if (id == id_crc) {
            const unsigned char* values = nullptr;
            take_digests(c, digests, values);
        } else {
            skip_property(c);
        }
        id = take_number(c);
    }
    return !c.bad;
}

bool take_streams(cursor& c, streams_info& s) {
    uint64_t id = take_number(c);
    if (id == id_pack_info) {
        if (!take_pack_info(c, s)) return false;
        id = take_number(c);
    }
    if (id == id_unpack_info) {
        if (!take_unpack_info(c, s)) return false;
        id = take_number(c);
    }
    if (id == id_substreams) {
        if (!take_substreams(c, s)) return false;
        id = take_number(c);
    }
    return !c.bad && id == id_end;
}

// The coders of a folder with one packed stream, each with one input and one
// output, from the one that puts out the folder's stream to the one that
// reads the packed bytes.
bool chain_of(const folder_layout& f, const uint64_t* out_sizes, sevenz_coder* chain, size_t& len) {
    len = 0;
    if (f.packed_count != 1) return false;
    uint32_t out = f.main_out;
    for (;;) {
        if (len == f.coder_count || len == sevenz_max_chain) return false;
        uint32_t k = 0;
        while (k < f.coder_count && !(out >= f.first_out[k] && out < f.first_out[k] + f.outs[k])) {
            ++k;
        }
        if (k == f.coder_count || f.ins[k] != 1 || f.outs[k] != 1) return false;
        chain[len] = f.coders[k];
        chain[len].unpack_size = out_sizes[out];
        ++len;
        uint32_t in = f.first_in[k];
        if (in == f.packed_in[0]) return true;
        uint32_t b = 0;
        while (b < f.bind_count && f.bind_in[b] != in) ++b;
        if (b == f.bind_count) return false;
        out = f.bind_out[b];
    }
}

// Decodes the header an encoded header's streams describe: one folder.
bool decode_header(const archive_source& source, const streams_info& s,
                   std::vector<unsigned char>& out) {
    if (s.folder_count != 1 || s.pack_count == 0) return false;
    sevenz_coder chain[sevenz_max_chain];
    size_t len = 0;
    if (!chain_of(s.first, s.first_out_sizes, chain, len)) return false;
    if (chain[0].unpack_size > sevenz_max_header) return false;
    if (s.pack_pos > UINT64_MAX - start_header_size) return false;
    if (sevenz_decode_stream(source, start_header_size + s.pack_pos, s.first_pack_size, chain, len,
                             out) != sevenz_decoded::done) {
        return false;
    }
    return !bit_at(s.crcs, 0) || lzma_crc32(out.data(), out.size(), 0) == s.first_crc;
}

// The files' properties, as places in the header.
struct files_info {
    uint64_t count = 0;
    bit_list empty_stream;  // members without data: empty files, directories, deletion marks
    uint64_t empty_count = 0;
    bit_list empty_file;  // of those, the files
    bit_list anti;        // of those, the deletion marks
    bool has_names = false;
    cursor names;
    bit_list mtime_defined;
    const unsigned char* mtimes = nullptr;
    bit_list attr_defined;
    const unsigned char* attributes = nullptr;
};

// Times and attributes: which members have one, then the values.
const unsigned char* take_values(cursor& p, uint64_t count, size_t width, bit_list& defined) {
    defined = take_defined(p, count);
    // Values kept in another stream of the archive: no writer makes them.
    if (take_byte(p) != 0) p.bad = true;
    return take_bytes(p, bits_set(defined, count) * width);
}

bool take_files(cursor& c, files_info& files) {
    files.count = take_count(c);
    for (;;) {
        uint64_t id = take_number(c);
        if (c.bad) return false;
        if (id == id_end) return true;
        uint64_t size = take_number(c);
        const unsigned char* data = take_bytes(c, size);
        if (c.bad) return false;
        cursor p = cursor_over(data, static_cast<size_t>(size));
        switch (id) {
            case id_empty_stream:
                files.empty_stream = take_bits(p, files.count);
                files.empty_count = bits_set(files.empty_stream, files.count);
                files.empty_file = {};
                files.anti = {};
                break;
            case id_empty_file:
                files.empty_file = take_bits(p, files.empty_count);
                break;
            case id_anti:
                files.anti = take_bits(p, files.empty_count);
                break;
            case id_name:
                if (take_byte(p) != 0) return false;
                files.has_names = true;
                files.names = p;
                break;
            case id_mtime:
                files.mtimes = take_values(p, files.count, 8, files.mtime_defined);
                break;
            case id_attributes:
                files.attributes = take_values(p, files.count, 4, files.attr_defined);
                break;
            default:
                break;
        }
        if (p.bad) return false;
    }
}

// The next name, UTF-16LE up to its NUL, into out as UTF-8; a surrogate
// without its other half becomes U+FFFD. False when the list ends first.
bool take_name(cursor& names, std::string& out) {
    out.clear();
    const unsigned char* p = names.at;
    const unsigned char* end = names.end;
    while (end - p >= 2) {
        char32_t unit = static_cast<char32_t>(p[0] | (p[1] << 8));
        p += 2;
        if (unit == 0) {
            names.at = p;
            return true;
        }
        if (unit < 0x80) {
            out += static_cast<char>(unit);
            continue;
        }
        if (unit >= 0xD800 && unit < 0xE000) {
            char32_t low = end - p >= 2 ? static_cast<char32_t>(p[0] | (p[1] << 8)) : 0;
            if (unit < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                p += 2;
            } else {
                unit = 0xFFFD;
            }
        }
        utf8_append(out, unit);
    }
    names.bad = true;
    return false;
}

// A Windows file time (100 ns since 1601) in seconds since 1970, rounded down.
int64_t unix_seconds(uint64_t file_time) {
    constexpr uint64_t ticks_per_second = 10000000;
    constexpr int64_t seconds_1601_to_1970 = 11644473600;
    return static_cast<int64_t>(file_time / ticks_per_second) - seconds_1601_to_1970;
}

// A Unix mode that names neither a file nor a link: a directory, a device, a fifo.
bool is_special(uint32_t attributes) {
    if ((attributes & attr_unix_mode) == 0) return false;
    uint32_t type = (attributes >> 16) & mode_type;
    return type != 0 && type != mode_regular && type != mode_link;
}

// The stream sizes of the members with data, folder after folder, and
// where the packed streams of the current folder lie.
struct substream_walk {
    folder_walk folders;
    folder_shape current;
    cursor sizes;
    uint64_t left = 0;  // streams of the current folder still to come
    uint64_t sum = 0;   // sizes of those already given
    cursor pack_sizes;
    uint64_t packs_left = 0;  // packed streams not yet taken by a folder
    uint64_t pack_at = 0;     // the next packed stream's offset in the source
    // The current folder's first packed stream; packed_ok false when the pack
    // section does not hold it (its members are listed, their data unread).
    uint64_t packed_offset = 0;
    uint64_t packed_size = 0;
    bool packed_ok = false;
};

void walk_packs_start(substream_walk& walk, const streams_info& s) {
    walk.pack_sizes = s.pack_sizes;
    walk.packs_left = s.pack_count;
    walk.pack_at = start_header_size + s.pack_pos;
    walk.packed_ok = walk.pack_at >= s.pack_pos;
}

// Takes the packed streams of the folder just begun.
void take_folder_packs(substream_walk& walk) {
    bool ok = walk.packed_ok && walk.folders.layout.packed_count <= walk.packs_left;
    walk.packed_offset = walk.pack_at;
    for (uint32_t p = 0; ok && p < walk.folders.layout.packed_count; ++p) {
        uint64_t size = take_number(walk.pack_sizes);
        if (p == 0) walk.packed_size = size;
        ok = !walk.pack_sizes.bad && size <= UINT64_MAX - walk.pack_at;
        walk.pack_at += size;
        --walk.packs_left;
    }
    walk.packed_ok = ok;
}

// The next member's stream: its size and its offset in its folder's stream.
bool next_substream(substream_walk& walk, uint64_t& size, uint64_t& offset) {
    while (walk.left == 0) {
        if (!next_folder(walk.folders, walk.current)) return false;
        take_folder_packs(walk);
        walk.left = walk.current.substreams;
        walk.sum = 0;
    }
    offset = walk.sum;
    if (walk.left > 1) {
        size = take_number(walk.sizes);
        if (walk.sizes.bad || size > walk.current.unpack_size - walk.sum) return false;
        walk.sum += size;
        --walk.left;
        return true;
    }
    walk.left = 0;
    size = walk.current.unpack_size - walk.sum;
    return true;
}

// Offers the data of the member at offset in the current folder's stream,
// when the folder's coders allow it.
void offer_data(const archive_source& source, const substream_walk& walk, uint64_t offset,
                uint64_t size, sevenz_member_data& data, member_bytes_offer& offer) {
    if (!walk.packed_ok) return;
    sevenz_coder chain[sevenz_max_chain];
    sevenz_member_place place;
    if (!chain_of(walk.folders.layout, walk.folders.out_sizes, chain, place.chain_len)) return;
    place.folder = walk.folders.index - 1;
    place.packed_offset = walk.packed_offset;
    place.packed_size = walk.packed_size;
    place.chain = chain;
    place.offset = offset;
    place.size = size;
    if (sevenz_member_data_open(data, source, place)) offer.bytes = &data.bytes;
}

void hand_on(const archive_source& source, const streams_info& streams, const files_info& files,
             const std::string& archive_path, file_entry& scratch, member_sink sink,
             void* sink_context, member_bytes_offer* offer) {
    // Every member with data takes one stream, in order.
    if (files.count - files.empty_count != streams.substream_total) return;
    substream_walk streams_walk;
    walk_start(streams_walk.folders, streams);
    streams_walk.sizes = streams.sizes;
    walk_packs_start(streams_walk, streams);
    sevenz_member_data data;
    cursor names = files.names;
    uint64_t empty_index = 0;
    uint64_t mtime_index = 0;
    uint64_t attr_index = 0;
    for (uint64_t i = 0; i < files.count; ++i) {
        bool is_file = true;
        bool has_data = false;
        uint64_t size = 0;
        uint64_t offset = 0;
        if (bit_at(files.empty_stream, i)) {
            is_file = bit_at(files.empty_file, empty_index) && !bit_at(files.anti, empty_index);
            ++empty_index;
        } else if (!next_substream(streams_walk, size, offset)) {
            return;
        } else {
            has_data = true;
        }
        if (files.has_names) {
            if (!take_name(names, scratch.member_path)) return;
        } else {
            scratch.member_path.clear();
        }
        int64_t mtime = 0;
        if (bit_at(files.mtime_defined, i)) {
            mtime = unix_seconds(get_le64(files.mtimes + 8 * mtime_index++));
        }
        uint32_t attributes = 0;
        if (bit_at(files.attr_defined, i))
            attributes = get_le32(files.attributes + 4 * attr_index++);
        if (!is_file || is_special(attributes)) continue;
        std::string_view path = scratch.member_path;
        size_t slash = path.rfind('/');
        std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (name.empty()) continue;
        scratch.name.assign(name);
        scratch.size = size;
        pack_local_time(mtime, scratch.write_date, scratch.write_time);
        scratch.attributes = 0;
        scratch.load_meta = nullptr;
        if (has_data && member_bytes_wanted(offer, name)) {
            offer_data(source, streams_walk, offset, size, data, *offer);
        }
        sink(sink_context, archive_path, scratch);
        if (offer != nullptr) offer->bytes = nullptr;
    }
}

// The header named by the start header, as stored; false for an archive
// without members, or none that can be read.
bool load_header(const archive_source& source, std::vector<unsigned char>& header) {
    source_reader reader;
    source_reader_init(reader, source);
    unsigned char start[start_header_size];
    if (source_read(reader, 0, start, sizeof start) != sizeof start) return false;
    if (std::memcmp(start, signature, sizeof signature) != 0 || start[6] != 0) return false;
    if (lzma_crc32(start + 12, 20, 0) != get_le32(start + 8)) return false;
    uint64_t offset = get_le64(start + 12);
    uint64_t size = get_le64(start + 20);
    uint32_t crc = get_le32(start + 28);
    uint64_t room = source.size - start_header_size;
    if (size == 0 || size > sevenz_max_header || offset > room || size > room - offset) {
        return false;
    }
    header.resize(static_cast<size_t>(size));
    if (source_read(reader, start_header_size + offset, header.data(), header.size()) !=
        header.size()) {
        return false;
    }
    return lzma_crc32(header.data(), header.size(), 0) == crc;
}

}  // namespace

void read_7z_header(const archive_source& source, const std::string& archive_path,
                    file_entry& scratch, member_sink sink, void* sink_context,
                    member_bytes_offer* offer) {
    std::vector<unsigned char> header;
    if (!load_header(source, header)) return;
    cursor c = cursor_over(header.data(), header.size());
    uint64_t id = take_number(c);
    std::vector<unsigned char> decoded;
    if (id == id_encoded_header) {
        streams_info packed;
        if (!take_streams(c, packed) || !decode_header(source, packed, decoded)) return;
        header = {};
        c = cursor_over(decoded.data(), decoded.size());
        id = take_number(c);
    }
    if (id != id_header) return;
    id = take_number(c);
    if (id == id_archive_properties) {
        while (!c.bad && take_number(c) != id_end) skip_property(c);
        id = take_number(c);
    }
    if (id == id_additional_streams) {
        streams_info additional;
        if (!take_streams(c, additional)) return;
        id = take_number(c);
    }
    streams_info main;
    if (id == id_main_streams) {
        if (!take_streams(c, main)) return;
        id = take_number(c);
    }
    files_info files;
    if (id == id_files) {
        if (!take_files(c, files)) return;
        id = take_number(c);
    }
    if (c.bad || id != id_end) return;
    hand_on(source, main, files, archive_path, scratch, sink, sink_context, offer);
}
