// The reader follows the fixed layout of each header level and the chain of
// extended headers; where the header-size field says a level-0 or level-2
// header is longer than that (an extension area after the CRC, a padding byte),
// the next header is looked for behind it. No checksum or CRC is verified.
#include "archive/lzh_reader.h"

#include <string_view>
#include <vector>

#include "archive/source_reader.h"
#include "base/ascii.h"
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

// Puts a directory part (parts separated by 0xFF) in front of name. The
// listing's name is the text after the last "\", so once name holds a "\"
// nothing put in front of it can change that, and it is left as it is: this
// keeps long chains of directory headers linear.
void prepend_directory(std::string& name, std::string_view directory) {
    if (name.find('\\') != std::string::npos) return;
    std::string part(directory);
    for (char& c : part) {
        if (static_cast<unsigned char>(c) == 0xFF) c = '\\';
    }
    name.insert(0, part);
}

// The name length byte and the name of levels 0 and 1.
bool take_base_name(header_cursor& cursor, std::vector<unsigned char>& buffer, std::string& name) {
    unsigned char length = 0;
    if (!take(cursor, &length, 1)) return false;
    if (!take_bytes(cursor, buffer, length)) return false;
    name.assign(c_text(buffer.data(), length));
    return true;
}

// Walks the chain of extended headers that starts with size first_size, acting
// on each by the level's rules. ext_total receives the sum of their sizes.
// false on a fault: a short read or a size below 3. Types the listing has no
// use for (attributes, owners, time stamps of other systems) are passed over.
bool take_extended_headers(header_cursor& cursor, int level, uint16_t first_size,
                           std::vector<unsigned char>& buffer, std::string& name,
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
            prepend_directory(name, data);
        } else if (level == 2 && type == ext_type_name) {
            name.assign(data);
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

// The member's name: the text after the last "\", ASCII letters upper-cased;
// and its path, letters as stored, with "/" between directories as every
// other archive format shows them.
void member_name(const std::string& full, std::string& name, std::string& path) {
    size_t cut = full.rfind('\\');
    name.assign(full, cut == std::string::npos ? 0 : cut + 1);
    upper_case_in_place(name);
    path.assign(full);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
}

}  // namespace

void unix_time_to_packed(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time) {
    pack_local_time(seconds, packed_date, packed_time);
}

void read_lzh_headers(const archive_source& source, const std::string& archive_path,
                      file_entry& scratch, member_sink sink, void* sink_context) {
    source_reader reader;
    source_reader_init(reader, source);
    header_cursor cursor{&reader, 0};
    std::vector<unsigned char> buffer;
    std::string name;

    for (;;) {
        unsigned char base[base_size];
        const uint64_t header_start = cursor.offset;
        size_t got = source_read(reader, cursor.offset, base, sizeof base);
        if (got == 0 || base[0] == 0) return;  // the end of the archive
        if (got < sizeof base) return;
        cursor.offset += sizeof base;

        int level = base[base_level];
        uint64_t skip = get_le32(base + base_packed_size);
        unsigned char lead[ext_lead_size];
        uint64_t ext_total = 0;
        name.clear();
        if (level == 0) {
            unsigned char crc[2];
            if (!take_base_name(cursor, buffer, name) || !take(cursor, crc, 2)) return;
            skip_to_header_end(cursor, header_start + base[0] + 2u);
        } else if (level == 1) {
            if (!take_base_name(cursor, buffer, name) || !take(cursor, lead, sizeof lead)) return;
            if (!take_extended_headers(cursor, 1, get_le16(lead + 3), buffer, name, ext_total)) {
                return;
            }
            // The packed size counts the extended headers; more of them than
            // that is malformed, and a skip back would read them forever.
            if (ext_total > skip) return;
            skip -= ext_total;
        } else if (level == 2) {
            if (!take(cursor, lead, sizeof lead)) return;
            if (!take_extended_headers(cursor, 2, get_le16(lead + 3), buffer, name, ext_total)) {
                return;
            }
            skip_to_header_end(cursor, header_start + get_le16(base));
        } else {
            return;
        }
        if (base[base_method_first] != '-' || base[base_method_last] != '-') return;

        member_name(name, scratch.name, scratch.member_path);
        if (level == 2) {
            // The stamp is read unsigned, so dates up to 2106 come out right.
            unix_time_to_packed(get_le32(base + base_time), scratch.write_date, scratch.write_time);
        } else {
            scratch.write_date = get_le16(base + base_date);
            scratch.write_time = get_le16(base + base_time);
        }
        scratch.size = get_le32(base + base_original_size);
        scratch.attributes = 0;
        scratch.load_meta = nullptr;
        sink(sink_context, archive_path, scratch);

        cursor.offset += skip;
    }
}
