// The reader follows the fixed layout of each header level and the chain of
// extended headers; where the header-size field says a level-0 or level-2
// header is longer than that (an extension area after the CRC, a padding byte),
// the next header is looked for behind it. No checksum or CRC is verified.
#include "archive/lzh_reader.h"

#include <string_view>
#include <vector>

#include "archive/lzh_member.h"
#include "archive/lzh_name.h"
#include "archive/source_reader.h"
#include "host/charset.h"
#include "host/clock.h"

namespace {

// The 21 bytes every header starts with.
enum {
    base_size = 21,
    base_method_first = 2,
    base_method_last = 6,
    base_packed_size = 7,
    base_original_size = 11,
    base_time = 15,
    base_date = 17,
    base_level = 20,
};

// CRC-16, operating system and the size of the first extended header.
enum { ext_lead_size = 5 };

enum { ext_type_name = 1, ext_type_directory = 2 };

// Where one header is read: the reader and the next byte of the header.
struct header_cursor {
    source_reader* reader;
    uint64_t offset;
};

// Reads exactly len bytes and moves past them; false on a short read.
bool take(header_cursor& cursor, void* out, size_t len) {
    if (source_read(*cursor.reader, cursor.offset, out, len) != len) return false;
    cursor.offset += len;
    return true;
}

bool take_bytes(header_cursor& cursor, std::vector<unsigned char>& out, size_t len) {
    out.resize(len);
    return take(cursor, out.data(), len);
}

// Text as a C string holds it: up to the first NUL.
std::string_view c_text(const unsigned char* p, size_t len) {
    std::string_view text(reinterpret_cast<const char*>(p), len);
    return text.substr(0, text.find('\0'));
}

// The path a header stores, in pieces: the name (from the base header, or a
// file-name extended header, which wins) and the directory parts in the order
// their headers come, each put in front of all before it.
struct stored_path {
    std::string name;
    std::vector<std::string> directories;
};

// The whole path: the directory parts with every 0xFF made "\", last first,
// then the name. Built once, so that long chains of directory headers cost
// their length.
void join_stored_path(const stored_path& stored, std::string& path) {
    path.clear();
    for (size_t i = stored.directories.size(); i-- > 0;) path += stored.directories[i];
    for (char& c : path) {
        if (static_cast<unsigned char>(c) == 0xFF) c = '\\';
    }
    path += stored.name;
}

// The name length byte and the name of levels 0 and 1.
bool take_base_name(header_cursor& cursor, std::vector<unsigned char>& buffer, std::string& name,
                    unsigned& length) {
    unsigned char length_byte = 0;
    if (!take(cursor, &length_byte, 1)) return false;
    length = length_byte;
    if (!take_bytes(cursor, buffer, length)) return false;
    name.assign(c_text(buffer.data(), length));
    return true;
}

// Walks the chain of extended headers that starts with size first_size: a
// file-name header gives the name, a directory header a directory part.
// ext_total receives the sum of their sizes. false on a fault: a short read
// or a size below 3. Types the listing has no use for (attributes, owners,
// time stamps of other systems) are passed over.
bool take_extended_headers(header_cursor& cursor, uint16_t first_size,
                           std::vector<unsigned char>& buffer, stored_path& stored,
                           uint64_t& ext_total) {
    ext_total = 0;
    uint16_t size = first_size;
    while (size != 0) {
        if (size < 3) return false;
        ext_total += size;
        // type, data and the size of the next extended header
        if (!take_bytes(cursor, buffer, size)) return false;
        unsigned char type = buffer[0];
        std::string_view data = c_text(buffer.data() + 1, size - 3u);
        if (type == ext_type_directory) {
            stored.directories.emplace_back(data);
        } else if (type == ext_type_name) {
            stored.name.assign(data);
        }
        size = get_le16(buffer.data() + size - 2);
    }
    return true;
}

// Moves past bytes that the header-size field counts beyond what was read;
// never backwards, so a size field smaller than the layout changes nothing.
void skip_to_header_end(header_cursor& cursor, uint64_t header_end) {
    if (header_end > cursor.offset) cursor.offset = header_end;
}

// Levels 0 and 1 count their header's bytes after the first two in the first
// byte; the fixed layout around a name of n bytes takes 22 + n of them at
// level 0 (20 + n in the oldest headers, which carry no CRC) and 25 + n at
// level 1. A header whose size cannot hold its name is damaged.
bool level0_holds_name(const unsigned char* base, unsigned length, bool& has_crc) {
    has_crc = base[0] >= 22 + length;
    return has_crc || base[0] == 20 + length;
}

bool level1_holds_name(const unsigned char* base, unsigned length) {
    return base[0] >= 25 + length;
}

// A directory member: the method of directories, which carries no data.
bool directory_method(const unsigned char* base) {
    return std::string_view(reinterpret_cast<const char*>(base + base_method_first), 5) == "-lhd-";
}

// What one walk of an archive reuses from header to header. The converter's
// descriptor is opened at the first name that is not UTF-8, and closed by
// read_lzh_headers when the walk ends, whatever ended it.
struct walk_state {
    source_reader reader;
    std::vector<unsigned char> buffer;  // one extended header or base name at a time
    stored_path stored;                 // the current header's name and directories
    std::string path;                   // the same joined into one stored path
    charset_converter cp932{"CP932"};
    lzh_member_data data;  // the data of the member handed on, when it is wanted
};

void walk_headers(walk_state& state, const std::string& archive_path, file_entry& scratch,
                  member_sink sink, void* sink_context, member_bytes_offer* offer) {
    header_cursor cursor{&state.reader, 0};
    std::vector<unsigned char>& buffer = state.buffer;
    stored_path& stored = state.stored;

    for (;;) {
        unsigned char base[base_size];
        const uint64_t header_start = cursor.offset;
        size_t got = source_read(state.reader, cursor.offset, base, sizeof base);
        if (got == 0 || base[0] == 0) return;  // the end of the archive
        if (got < sizeof base) return;
        cursor.offset += sizeof base;

        int level = base[base_level];
        uint64_t skip = get_le32(base + base_packed_size);
        unsigned char lead[ext_lead_size];
        uint64_t ext_total = 0;
        unsigned length = 0;
        stored.name.clear();
        stored.directories.clear();
        if (level == 0) {
            bool has_crc = false;
            unsigned char crc[2];
            if (!take_base_name(cursor, buffer, stored.name, length)) return;
            if (!level0_holds_name(base, length, has_crc)) return;
            if (has_crc && !take(cursor, crc, 2)) return;
            skip_to_header_end(cursor, header_start + base[0] + 2u);
        } else if (level == 1) {
            if (!take_base_name(cursor, buffer, stored.name, length)) return;
            if (!level1_holds_name(base, length)) return;
            if (!take(cursor, lead, sizeof lead)) return;
            if (!take_extended_headers(cursor, get_le16(lead + 3), buffer, stored, ext_total)) {
                return;
            }
            // The packed size counts the extended headers; more of them than
            // that is malformed, and a skip back would read them forever.
            if (ext_total > skip) return;
            skip -= ext_total;
        } else if (level == 2) {
            if (!take(cursor, lead, sizeof lead)) return;
            if (!take_extended_headers(cursor, get_le16(lead + 3), buffer, stored, ext_total)) {
                return;
            }
            skip_to_header_end(cursor, header_start + get_le16(base));
        } else {
            return;
        }
        if (base[base_method_first] != '-' || base[base_method_last] != '-') return;

        join_stored_path(stored, state.path);
        lzh_member_name(state.path, state.cp932, scratch.name, scratch.member_path);
        // A member is a file: directories, and entries with nothing after
        // their last separator, are passed over.
        if (!directory_method(base) && !scratch.name.empty()) {
            if (level == 2) {
                // The stamp is read unsigned, so dates up to 2106 come out right.
                unix_time_to_packed(get_le32(base + base_time), scratch.write_date,
                                    scratch.write_time);
            } else {
                scratch.write_date = get_le16(base + base_date);
                scratch.write_time = get_le16(base + base_time);
            }
            scratch.size = get_le32(base + base_original_size);
            scratch.attributes = 0;
            scratch.load_meta = nullptr;
            if (member_bytes_wanted(offer, scratch.name)) {
                lzh_member_place place;
                place.method =
                    std::string_view(reinterpret_cast<const char*>(base + base_method_first), 5);
                place.header_offset = header_start;
                place.data_offset = cursor.offset;
                place.packed_size = skip;
                if (lzh_member_data_open(state.data, *state.reader.source, place)) {
                    offer->bytes = &state.data.bytes;
                }
            }
            sink(sink_context, archive_path, scratch);
            if (offer != nullptr) offer->bytes = nullptr;
        }

        cursor.offset += skip;
    }
}

}  // namespace

void unix_time_to_packed(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time) {
    pack_local_time(seconds, packed_date, packed_time);
}

void read_lzh_headers(const archive_source& source, const std::string& archive_path,
                      file_entry& scratch, member_sink sink, void* sink_context,
                      member_bytes_offer* offer) {
    walk_state state;
    source_reader_init(state.reader, source);
    walk_headers(state, archive_path, scratch, sink, sink_context, offer);
    charset_converter_close(state.cp932);
}
