// The ZIP reader walks the central directory by its signatures alone: the end
// record's counts and directory size only tell an empty archive, and local
// headers and file data are never read.
#include "archive/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "archive/source_reader.h"

namespace {

const unsigned char central_signature[4] = {0x50, 0x4B, 0x01, 0x02};
const unsigned char end_signature[4] = {0x50, 0x4B, 0x05, 0x06};
const unsigned char zip64_locator_signature[4] = {0x50, 0x4B, 0x06, 0x07};
const unsigned char zip64_end_signature[4] = {0x50, 0x4B, 0x06, 0x06};

constexpr uint32_t all_ones32 = 0xFFFFFFFFu;
constexpr uint16_t zip64_extra_id = 0x0001;

// The 42 bytes of a central directory file header after its signature.
enum {
    central_fixed_size = 42,
    central_time = 8,
    central_date = 10,
    central_uncompressed = 20,
    central_name_length = 24,
    central_extra_length = 26,
    central_comment_length = 28,
};

// The fields of the end of central directory record.
enum {
    end_total_records = 10,
    end_directory_size = 12,
    end_directory_offset = 16,
    end_comment_length = 20,
};

enum { zip64_locator_size = 20, zip64_end_size = 56 };

bool signature_at(const unsigned char* p, const unsigned char* signature) {
    return std::memcmp(p, signature, 4) == 0;
}

// What an end record says of its central directory.
struct directory_fields {
    uint64_t offset;  // file offset of the first file header
    uint64_t count;   // file headers in total
    uint64_t size;    // bytes of the directory
    uint64_t end;     // where an empty directory stands: the first end record
};

// The 56 bytes of a ZIP64 end record at offset into record; false when none is there.
bool zip64_record_at(source_reader& reader, uint64_t file_size, uint64_t offset,
                     unsigned char* record) {
    if (file_size < zip64_end_size || offset > file_size - zip64_end_size) return false;
    if (source_read(reader, offset, record, zip64_end_size) != zip64_end_size) return false;
    return signature_at(record, zip64_end_signature);
}

// The ZIP64 end record's directory fields, through the locator just before the
// end record at end_offset; false when either is missing or bad.
bool zip64_directory(source_reader& reader, uint64_t file_size, uint64_t end_offset,
                     directory_fields& fields) {
    if (end_offset < zip64_locator_size) return false;
    unsigned char locator[zip64_locator_size];
    uint64_t locator_offset = end_offset - zip64_locator_size;
    if (source_read(reader, locator_offset, locator, sizeof locator) != sizeof locator) {
        return false;
    }
    if (!signature_at(locator, zip64_locator_signature)) return false;
    uint64_t record_offset = get_le64(locator + 8);
    unsigned char record[zip64_end_size];
    // Bytes put in front of the archive shift the locator's offset too; the
    // record is then looked for where it is written, right before the locator.
    if (!zip64_record_at(reader, file_size, record_offset, record)) {
        if (locator_offset < zip64_end_size) return false;
        record_offset = locator_offset - zip64_end_size;
        if (!zip64_record_at(reader, file_size, record_offset, record)) return false;
    }
    fields.count = get_le64(record + 32);
    fields.size = get_le64(record + 40);
    fields.offset = get_le64(record + 48);
    fields.end = record_offset;
    return true;
}

bool central_header_at(source_reader& reader, uint64_t offset) {
    unsigned char signature[4];
    return source_read(reader, offset, signature, 4) == 4 &&
           signature_at(signature, central_signature);
}

// 1 when the end record at end_offset (its bytes in record) names a central
// directory that is there: one that begins with a file header, or the empty
// directory of an archive without members, which ends where the end records
// begin. Where the offset it gives finds no file header, the directory is
// looked for where its size puts it, right before the end records: bytes put
// in front of an archive (a self-extracting stub) shift every offset it
// stores. Fills place; else 0.
int zip_end_record_names_directory(source_reader& reader, uint64_t file_size, uint64_t end_offset,
                                   const unsigned char* record, zip_directory_place& place) {
    directory_fields fields{get_le32(record + end_directory_offset),
                            get_le16(record + end_total_records),
                            get_le32(record + end_directory_size), end_offset};
    if (fields.offset == all_ones32 && !zip64_directory(reader, file_size, end_offset, fields)) {
        return 0;
    }
    place.end_offset = end_offset;
    place.directory_offset = fields.offset;
    place.shift = 0;
    place.empty = fields.count == 0 && fields.size == 0 && fields.offset == fields.end;
    if (place.empty) return 1;
    if (fields.offset <= file_size && central_header_at(reader, fields.offset)) return 1;
    // A directory of no bytes is no directory to look for: an end record
    // quoted in a comment would otherwise name the place it stands at.
    if (fields.size == 0 || fields.size > fields.end) return 0;
    uint64_t moved = fields.end - fields.size;
    if (moved == fields.offset || !central_header_at(reader, moved)) return 0;
    place.directory_offset = moved;
    place.shift = static_cast<int64_t>(moved - fields.offset);
    return 1;
}

// The uncompressed size from a ZIP64 extra field, which comes first in that
// field when the 32-bit size is all ones; size is left alone when it is absent.
void zip64_uncompressed_size(const unsigned char* extra, size_t length, uint64_t& size) {
    size_t at = 0;
    while (length - at >= 4) {
        uint16_t id = get_le16(extra + at);
        uint16_t data_length = get_le16(extra + at + 2);
        at += 4;
        if (data_length > length - at) return;
        if (id == zip64_extra_id) {
            if (data_length >= 8) size = get_le64(extra + at);
            return;
        }
        at += data_length;
    }
}

// The member's name and path: the stored name up to any NUL, and its part
// after the last "/".
void member_name(const std::string& stored, std::string& name, std::string& path) {
    std::string_view text(stored.data(), std::min(stored.find('\0'), stored.size()));
    path.assign(text);
    size_t slash = text.rfind('/');
    if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
    name.assign(text);
}

}  // namespace

int zip_find_directory(const archive_source& source, zip_directory_place& place) {
    uint64_t length = source.size;
    if (length < zip_end_record_size) return 0;
    size_t span = static_cast<size_t>(length < zip_end_search_span ? length : zip_end_search_span);
    std::vector<unsigned char> tail(span);
    source_reader reader;
    source_reader_init(reader, source);
    if (source_read(reader, length - span, tail.data(), span) != span) return 0;
    // From the end backwards: a comment may hold the signature, and a stored
    // member may be an archive with an end record of its own, so only a
    // record that names a directory that is there counts. A record whose
    // comment runs past the end of the file (a cut or a wrong length) is
    // taken only when no record whose comment fits names a directory.
    bool have_cut_record = false;
    zip_directory_place cut_record;
    for (size_t i = span - zip_end_record_size + 1; i-- > 0;) {
        const unsigned char* record = tail.data() + i;
        if (!signature_at(record, end_signature)) continue;
        size_t comment_length = get_le16(record + end_comment_length);
        bool comment_fits = comment_length <= span - i - zip_end_record_size;
        if (!comment_fits && have_cut_record) continue;
        zip_directory_place found;
        if (!zip_end_record_names_directory(reader, length, length - span + i, record, found)) {
            continue;
        }
        if (comment_fits) {
            place = found;
            return 1;
        }
        cut_record = found;
        have_cut_record = true;
    }
    if (have_cut_record) place = cut_record;
    return have_cut_record ? 1 : 0;
}

void read_zip_directory(const archive_source& source, const std::string& archive_path,
                        file_entry& scratch, member_sink sink, void* sink_context) {
    zip_directory_place place;
    if (!zip_find_directory(source, place) || place.empty) return;
    source_reader reader;
    source_reader_init(reader, source);
    // The directory's first signature was checked when the end record was chosen.
    uint64_t offset = place.directory_offset + 4;
    unsigned char signature[4];

    std::string stored;
    std::vector<unsigned char> extra;
    for (;;) {
        unsigned char header[central_fixed_size];
        if (source_read(reader, offset, header, sizeof header) != sizeof header) return;
        uint16_t name_length = get_le16(header + central_name_length);
        uint16_t extra_length = get_le16(header + central_extra_length);
        uint16_t comment_length = get_le16(header + central_comment_length);
        offset += central_fixed_size;

        stored.resize(name_length);
        if (source_read(reader, offset, stored.data(), name_length) != name_length) return;
        offset += name_length;

        uint64_t size = get_le32(header + central_uncompressed);
        if (size == all_ones32 && extra_length > 0) {
            extra.resize(extra_length);
            size_t got = source_read(reader, offset, extra.data(), extra_length);
            zip64_uncompressed_size(extra.data(), got, size);
        }

        member_name(stored, scratch.name, scratch.member_path);
        // A member is a file: a directory (a name ending in "/") is passed over.
        if (!scratch.name.empty()) {
            scratch.write_date = get_le16(header + central_date);
            scratch.write_time = get_le16(header + central_time);
            scratch.size = size;
            scratch.attributes = 0;
            scratch.load_meta = nullptr;
            sink(sink_context, archive_path, scratch);
        }

        offset += static_cast<uint64_t>(extra_length) + comment_length;
        if (source_read(reader, offset, signature, 4) != 4) return;
        if (!signature_at(signature, central_signature)) return;  // end record or a fault
        offset += 4;
    }
}
