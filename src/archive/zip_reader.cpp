// The ZIP reader walks the central directory by its signatures alone: the end
// record's counts and directory size only tell an empty archive, and local
// headers and file data are never read.
#include "archive/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "archive/source_reader.h"
#include "archive/zip_member.h"

namespace {

const unsigned char central_signature[4] = {0x50, 0x4B, 0x01, 0x02};
const unsigned char end_signature[4] = {0x50, 0x4B, 0x05, 0x06};
const unsigned char zip64_locator_signature[4] = {0x50, 0x4B, 0x06, 0x07};
const unsigned char zip64_end_signature[4] = {0x50, 0x4B, 0x06, 0x06};

constexpr uint32_t all_ones32 = 0xFFFFFFFFu;

// The 42 bytes of a central directory file header after its signature.
enum {
    central_fixed_size = 42,
    central_flags = 4,
    central_method = 6,
    central_time = 8,
    central_date = 10,
    central_compressed = 16,
    central_uncompressed = 20,
    central_name_length = 24,
    central_extra_length = 26,
    central_comment_length = 28,
    central_local_offset = 38,
};

// The fields of the end of central directory record.
enum {
    end_total_records = 10,
    end_directory_size = 12,
    end_directory_offset = 16,
    end_comment_length = 20,
};

enum { zip64_locator_size = 20, zip64_end_size = 56 };

// The window an archive is read through: the whole span the end record is
// searched in, which also holds any one field of a file header (a name, an
// extra field: 65,535 bytes at most).
constexpr size_t zip_window_size = zip_end_search_span;
// The end of the file read first: the end records and, in most archives, the
// whole directory before them. The rest of the span is read only when the
// search gets there, and a directory that starts before these bytes only
// once an end record names it.
constexpr size_t zip_first_read = 4096;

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

// Copies the len bytes at offset that a check of an end record needs into
// out: from the tail, grown back to offset first where offset lies within
// its reach of the end of the file (a directory before its end records is
// then read along with them, and no more), else straight from the source.
bool tail_copy(source_window& tail, uint64_t offset, void* out, size_t len) {
    uint64_t file_size = tail.source->size;
    if (offset < tail.start && offset <= file_size && file_size - offset <= tail.capacity) {
        source_window_tail(tail, offset);
    }
    return source_window_copy(tail, offset, out, len);
}

// The 56 bytes of a ZIP64 end record at offset into record; false when none is there.
bool zip64_record_at(source_window& tail, uint64_t file_size, uint64_t offset,
                     unsigned char* record) {
    if (file_size < zip64_end_size || offset > file_size - zip64_end_size) return false;
    if (!tail_copy(tail, offset, record, zip64_end_size)) return false;
    return signature_at(record, zip64_end_signature);
}

// The ZIP64 end record's directory fields, through the locator just before the
// end record at end_offset; false when either is missing or bad.
bool zip64_directory(source_window& tail, uint64_t file_size, uint64_t end_offset,
                     directory_fields& fields) {
    if (end_offset < zip64_locator_size) return false;
    unsigned char locator[zip64_locator_size];
    uint64_t locator_offset = end_offset - zip64_locator_size;
    if (!tail_copy(tail, locator_offset, locator, sizeof locator)) return false;
    if (!signature_at(locator, zip64_locator_signature)) return false;
    uint64_t record_offset = get_le64(locator + 8);
    unsigned char record[zip64_end_size];
    // Bytes put in front of the archive shift the locator's offset too; the
    // record is then looked for where it is written, right before the locator.
    if (!zip64_record_at(tail, file_size, record_offset, record)) {
        if (locator_offset < zip64_end_size) return false;
        record_offset = locator_offset - zip64_end_size;
        if (!zip64_record_at(tail, file_size, record_offset, record)) return false;
    }
    fields.count = get_le64(record + 32);
    fields.size = get_le64(record + 40);
    fields.offset = get_le64(record + 48);
    fields.end = record_offset;
    return true;
}

bool central_header_at(source_window& tail, uint64_t offset) {
    unsigned char signature[4];
    return tail_copy(tail, offset, signature, 4) && signature_at(signature, central_signature);
}

// 1 when the end record at end_offset (its bytes in record) names a central
// directory that is there: one that begins with a file header, or the empty
// directory of an archive without members, which ends where the end records
// begin. Where the offset it gives finds no file header, the directory is
// looked for where its size puts it, right before the end records: bytes put
// in front of an archive (a self-extracting stub) shift every offset it
// stores. Fills place; else 0. The tail may grow back to what the checks
// read; the bytes it held stay where they are.
int zip_end_record_names_directory(source_window& tail, uint64_t file_size, uint64_t end_offset,
                                   const unsigned char* record, zip_directory_place& place) {
    directory_fields fields{get_le32(record + end_directory_offset),
                            get_le16(record + end_total_records),
                            get_le32(record + end_directory_size), end_offset};
    if (fields.offset == all_ones32 && !zip64_directory(tail, file_size, end_offset, fields)) {
        return 0;
    }
    place.end_offset = end_offset;
    place.directory_offset = fields.offset;
    place.shift = 0;
    place.empty = fields.count == 0 && fields.size == 0 && fields.offset == fields.end;
    if (place.empty) return 1;
    if (fields.offset <= file_size && central_header_at(tail, fields.offset)) return 1;
    // A directory of no bytes is no directory to look for: an end record
    // quoted in a comment would otherwise name the place it stands at.
    if (fields.size == 0 || fields.size > fields.end) return 0;
    uint64_t moved = fields.end - fields.size;
    if (moved == fields.offset || !central_header_at(tail, moved)) return 0;
    place.directory_offset = moved;
    place.shift = static_cast<int64_t>(moved - fields.offset);
    return 1;
}

// The uncompressed size from a ZIP64 extra field, which comes first in that
// field when the 32-bit size is all ones; size is left alone when it is absent.
void zip64_uncompressed_size(const unsigned char* extra, size_t length, uint64_t& size) {
    zip_member_fields fields;
    fields.uncompressed = size;
    zip_member_fields_zip64(extra, length, fields);
    size = fields.uncompressed;
}

// The member's name and path: the stored name up to any NUL, and its part
// after the last "/".
void member_name(std::string_view stored, std::string& name, std::string& path) {
    std::string_view text = stored.substr(0, stored.find('\0'));
    path.assign(text);
    // memrchr: the deep paths of class files make this search a cost of its own.
    const void* slash = memrchr(text.data(), '/', text.size());
    if (slash != nullptr) text.remove_prefix(static_cast<const char*>(slash) - text.data() + 1);
    name.assign(text);
}

// zip_find_directory through the window tail, which is left holding the
// end of the file: at least the bytes the search went through and those its
// checks read within a window's reach of the end.
int find_directory(source_window& tail, zip_directory_place& place) {
    uint64_t length = tail.source->size;
    if (length < zip_end_record_size) return 0;
    uint64_t span = std::min<uint64_t>(length, zip_end_search_span);
    if (!source_window_tail(tail, length - std::min<uint64_t>(span, zip_first_read))) return 0;
    // From the end backwards: a comment may hold the signature, and a stored
    // member may be an archive with an end record of its own, so only a
    // record that names a directory that is there counts. A record whose
    // comment runs past the end of the file (a cut or a wrong length) is
    // taken only when no record whose comment fits names a directory.
    bool have_cut_record = false;
    zip_directory_place cut_record;
    for (uint64_t at = length - zip_end_record_size + 1; at-- > length - span;) {
        if (at < tail.start && !source_window_tail(tail, length - span)) return 0;
        const unsigned char* record = tail.data + (at - tail.start);
        if (!signature_at(record, end_signature)) continue;
        size_t comment_length = get_le16(record + end_comment_length);
        bool comment_fits = comment_length <= length - at - zip_end_record_size;
        if (!comment_fits && have_cut_record) continue;
        zip_directory_place found;
        if (!zip_end_record_names_directory(tail, length, at, record, found)) continue;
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

// Offers the bytes of the member whose header's fields are read, its extra
// field of extra_length at offset, where they can be read.
void offer_member_data(source_window& window, uint64_t offset, size_t extra_length, int64_t shift,
                       zip_member_fields& fields, zip_member_data& data,
                       member_bytes_offer& offer) {
    const archive_source& source = *window.source;
    if (offset < source.size) {
        size_t length = static_cast<size_t>(std::min<uint64_t>(extra_length, source.size - offset));
        const unsigned char* extra = source_view(window, offset, length);
        if (extra != nullptr) zip_member_fields_zip64(extra, length, fields);
    }
    if (zip_member_data_open(data, source, fields, shift)) offer.bytes = &data.bytes;
}

}  // namespace

int zip_find_directory(const archive_source& source, zip_directory_place& place) {
    source_scratch buffer(zip_window_size);
    source_window tail;
    source_window_init(tail, source, buffer.bytes.get(), buffer.size);
    return find_directory(tail, place);
}

void read_zip_directory(const archive_source& source, const std::string& archive_path,
                        file_entry& scratch, member_sink sink, void* sink_context,
                        member_bytes_offer* offer) {
    source_scratch buffer(zip_window_size);
    source_window window;
    source_window_init(window, source, buffer.bytes.get(), buffer.size);
    zip_directory_place place;
    if (!find_directory(window, place) || place.empty) return;
    // The directory is parsed in the tail where it lies there, as it mostly
    // does; one that starts out of its reach is read from its start, a
    // window at a time.
    uint64_t offset = place.directory_offset;
    zip_member_data data;  // the bytes of the member offered, while it is handed on
    for (;;) {
        // An end record or a fault ends the directory, without a read past it.
        const unsigned char* signature = source_view(window, offset, 4);
        if (signature == nullptr || !signature_at(signature, central_signature)) return;
        const unsigned char* header = source_view(window, offset + 4, central_fixed_size);
        if (header == nullptr) return;
        uint16_t name_length = get_le16(header + central_name_length);
        uint16_t extra_length = get_le16(header + central_extra_length);
        uint16_t comment_length = get_le16(header + central_comment_length);
        uint16_t date = get_le16(header + central_date);
        uint16_t time = get_le16(header + central_time);
        uint64_t size = get_le32(header + central_uncompressed);
        zip_member_fields fields;
        if (offer != nullptr) {
            fields = {get_le16(header + central_flags), get_le16(header + central_method),
                      get_le32(header + central_compressed), size,
                      get_le32(header + central_local_offset)};
        }
        offset += 4 + central_fixed_size;

        const unsigned char* stored = source_view(window, offset, name_length);
        if (stored == nullptr) return;
        member_name(std::string_view(reinterpret_cast<const char*>(stored), name_length),
                    scratch.name, scratch.member_path);
        offset += name_length;

        if (size == all_ones32 && extra_length > 0) {
            // An extra field cut by the end of the file is read as far as it goes.
            size_t length = extra_length;
            if (offset >= source.size) {
                length = 0;
            } else if (source.size - offset < length) {
                length = static_cast<size_t>(source.size - offset);
            }
            const unsigned char* extra = source_view(window, offset, length);
            if (extra != nullptr) zip64_uncompressed_size(extra, length, size);
        }

        // A member is a file: a directory (a name ending in "/") is passed over.
        if (!scratch.name.empty()) {
            scratch.write_date = date;
            scratch.write_time = time;
            scratch.size = size;
            scratch.attributes = 0;
            scratch.load_meta = nullptr;
            if (member_bytes_wanted(offer, scratch.name)) {
                offer_member_data(window, offset, extra_length, place.shift, fields, data, *offer);
            }
            sink(sink_context, archive_path, scratch);
            if (offer != nullptr) offer->bytes = nullptr;
        }

        offset += static_cast<uint64_t>(extra_length) + comment_length;
    }
}
