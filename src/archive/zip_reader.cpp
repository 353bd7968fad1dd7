// The ZIP reader walks the central directory by its signatures alone: the end
// record's counts and directory size only tell an empty archive. Local headers
// and file data are read only where no end record names a directory (a file
// cut short): the members are then taken from the local headers instead.
#include "archive/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "archive/source_reader.h"
#include "archive/zip_member.h"
#include "archive/zip_name.h"

namespace {

const unsigned char central_signature[4] = {0x50, 0x4B, 0x01, 0x02};
const unsigned char end_signature[4] = {0x50, 0x4B, 0x05, 0x06};
const unsigned char zip64_locator_signature[4] = {0x50, 0x4B, 0x06, 0x07};
const unsigned char zip64_end_signature[4] = {0x50, 0x4B, 0x06, 0x06};
const unsigned char local_signature[4] = {0x50, 0x4B, 0x03, 0x04};
const unsigned char descriptor_signature[4] = {0x50, 0x4B, 0x07, 0x08};

constexpr uint32_t all_ones32 = 0xFFFFFFFFu;
constexpr uint16_t zip64_extra_id = 0x0001;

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

// A local file header, signature included, before its name and extra field.
enum {
    local_fixed_size = 30,
    local_flags = 6,
    local_time = 10,
    local_date = 12,
    local_compressed = 18,
    local_uncompressed = 22,
    local_name_length = 26,
    local_extra_length = 28,
};

// General purpose flag: the sizes follow the data, in a data descriptor.
constexpr uint16_t flag_descriptor = 1u << 3;
// A data descriptor with its signature: CRC-32 and the two sizes, 4 bytes
// each, or 8 each in an archive of ZIP64 members.
constexpr size_t descriptor_size = 16;
constexpr size_t descriptor64_size = 24;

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
// stores. An offset of all ones without the ZIP64 records it calls for is
// such an offset too. Fills place; else 0. The tail may grow back to what
// the checks read; the bytes it held stay where they are.
int zip_end_record_names_directory(source_window& tail, uint64_t file_size, uint64_t end_offset,
                                   const unsigned char* record, zip_directory_place& place) {
    directory_fields fields{get_le32(record + end_directory_offset),
                            get_le16(record + end_total_records),
                            get_le32(record + end_directory_size), end_offset};
    if (fields.offset == all_ones32) zip64_directory(tail, file_size, end_offset, fields);
    place.end_offset = end_offset;
    place.directory_offset = fields.offset;
    place.shift = 0;
    place.by_size = false;
    place.empty = fields.count == 0 && fields.size == 0 && fields.offset == fields.end;
    if (place.empty) return 1;
    if (fields.offset <= file_size && central_header_at(tail, fields.offset)) return 1;
    // A directory of no bytes is no directory to look for: an end record
    // quoted in a comment would otherwise name the place it stands at.
    if (fields.size == 0 || fields.size > fields.end) return 0;
    uint64_t moved = fields.end - fields.size;
    if (moved == fields.offset || !central_header_at(tail, moved)) return 0;
    place.directory_offset = moved;
    place.by_size = true;
    // An offset of all ones is no offset the archive stores: its others are
    // taken to be right.
    if (fields.offset != all_ones32) place.shift = static_cast<int64_t>(moved - fields.offset);
    return 1;
}

// The sizes a ZIP64 extra field gives: one for each of the two 32-bit sizes
// of the header that is all ones, in that order (uncompressed first). A size
// the field does not give is left alone.
void zip64_sizes(const unsigned char* extra, size_t length, uint64_t& uncompressed,
                 uint64_t& compressed) {
    const unsigned char* data = nullptr;
    size_t data_length = 0;
    if (!zip_extra_find(extra, length, zip64_extra_id, data, data_length)) return;
    size_t at = 0;
    if (uncompressed == all_ones32 && data_length >= 8) {
        uncompressed = get_le64(data);
        at = 8;
    }
    if (compressed == all_ones32 && data_length - at >= 8) compressed = get_le64(data + at);
}

// The name and extra field of a header, as they stand in the file.
struct header_text {
    std::string_view stored;               // the stored name
    const unsigned char* extra = nullptr;  // the extra field's bytes
    size_t extra_length = 0;  // their count: the header's, or fewer where the file ends first
};

// Views the name of name_length bytes at offset and the extra field of
// extra_length bytes after it, together in the window, or with the name
// copied to spill where both do not fit in it at once; false when the name
// is not all in the file. The views stay valid until the window moves.
bool view_header_text(source_window& window, uint64_t offset, size_t name_length,
                      size_t extra_length, std::string& spill, header_text& text) {
    uint64_t file_size = window.source->size;
    if (offset > file_size || file_size - offset < name_length) return false;
    uint64_t extra_at = offset + name_length;
    size_t extra_have = static_cast<size_t>(std::min<uint64_t>(extra_length, file_size - extra_at));
    const unsigned char* bytes = nullptr;
    if (name_length + extra_have <= window.capacity) {
        bytes = source_view(window, offset, name_length + extra_have);
        if (bytes == nullptr) return false;
        text.extra = bytes + name_length;
    } else {
        bytes = source_view(window, offset, name_length);
        if (bytes == nullptr) return false;
        spill.assign(reinterpret_cast<const char*>(bytes), name_length);
        bytes = reinterpret_cast<const unsigned char*>(spill.data());
        text.extra = source_view(window, extra_at, extra_have);
        if (text.extra == nullptr) extra_have = 0;
    }
    text.stored = std::string_view(reinterpret_cast<const char*>(bytes), name_length);
    text.extra_length = extra_have;
    return true;
}

// Hands on the member whose name and path scratch holds, unless it is a
// directory (a name ending in "/"): a member is a file.
void hand_on(file_entry& scratch, uint16_t date, uint16_t time, uint64_t size,
             const std::string& archive_path, member_sink sink, void* sink_context) {
    if (scratch.name.empty()) return;
    scratch.write_date = date;
    scratch.write_time = time;
    scratch.size = size;
    scratch.attributes = 0;
    scratch.load_meta = nullptr;
    sink(sink_context, archive_path, scratch);
}

// One member as its local header gives it.
struct local_member {
    uint64_t data_start = 0;  // file offset of its data
    uint64_t compressed = 0;  // bytes of data, unless a data descriptor gives them
    uint64_t size = 0;        // uncompressed bytes, unless a data descriptor gives them
    uint16_t flags = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    bool zip64 = false;  // the header has a ZIP64 field: a descriptor's sizes are 8 bytes
};

// true with member filled from the local header at offset, and its name and
// path put in names unless that is null, when the header stands whole in the
// file; false for anything else there (the central directory, the damage,
// the end of the file).
bool read_local_header(source_window& window, uint64_t offset, std::string& spill,
                       local_member& member, file_entry* names) {
    const unsigned char* header = source_view(window, offset, local_fixed_size);
    if (header == nullptr || !signature_at(header, local_signature)) return false;
    member.flags = get_le16(header + local_flags);
    member.date = get_le16(header + local_date);
    member.time = get_le16(header + local_time);
    member.compressed = get_le32(header + local_compressed);
    member.size = get_le32(header + local_uncompressed);
    uint16_t name_length = get_le16(header + local_name_length);
    uint16_t extra_length = get_le16(header + local_extra_length);
    header_text text;
    if (!view_header_text(window, offset + local_fixed_size, name_length, extra_length, spill,
                          text) ||
        text.extra_length < extra_length) {
        return false;
    }
    const unsigned char* zip64 = nullptr;
    size_t zip64_length = 0;
    member.zip64 = zip_extra_find(text.extra, extra_length, zip64_extra_id, zip64, zip64_length);
    zip64_sizes(text.extra, extra_length, member.size, member.compressed);
    if (names != nullptr) {
        zip_member_name(text.stored, member.flags, text.extra, extra_length, names->name,
                        names->member_path);
    }
    member.data_start = offset + local_fixed_size + name_length + extra_length;
    return true;
}

// true with end just past the data descriptor that follows the data from
// data_start, and size its uncompressed size: the first descriptor whose
// compressed size is its distance from data_start. Without a decompressor
// the data's end is found only so. false when no descriptor is in the file.
bool find_descriptor(source_window& window, uint64_t data_start, bool zip64, uint64_t& end,
                     uint64_t& size) {
    uint64_t file_size = window.source->size;
    size_t form = zip64 ? descriptor64_size : descriptor_size;
    for (uint64_t at = data_start; at < file_size && file_size - at >= form;) {
        size_t length = static_cast<size_t>(std::min<uint64_t>(window.capacity, file_size - at));
        const unsigned char* chunk = source_view(window, at, length);
        if (chunk == nullptr) return false;
        bool last = at + length == file_size;
        // A descriptor that may run past this chunk is looked at in the next,
        // which starts where it does.
        size_t limit = length - (last ? form : descriptor64_size);  // the last start tested
        for (size_t i = 0; i <= limit; ++i) {
            const void* hit = memmem(chunk + i, limit + 4 - i, descriptor_signature, 4);
            if (hit == nullptr) break;
            i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - chunk);
            const unsigned char* descriptor = chunk + i;
            uint64_t distance = at + i - data_start;
            uint64_t compressed = zip64 ? get_le64(descriptor + 8) : get_le32(descriptor + 8);
            if (compressed == distance) {
                size = zip64 ? get_le64(descriptor + 16) : get_le32(descriptor + 12);
                end = at + i + form;
                return true;
            }
        }
        if (last) return false;
        at += limit + 1;
    }
    return false;
}

// true with end where the member's data (and its data descriptor) ends, and
// the descriptor's size in member; false, end the end of the file, when the
// data runs past the end of the file.
bool local_data_end(source_window& window, local_member& member, uint64_t& end) {
    uint64_t file_size = window.source->size;
    end = file_size;
    if ((member.flags & flag_descriptor) != 0) {
        return find_descriptor(window, member.data_start, member.zip64, end, member.size);
    }
    if (member.compressed > file_size - member.data_start) return false;
    end = member.data_start + member.compressed;
    return true;
}

// true when offset lies in the data of a member, walking the local headers
// from the start of the file: where an archive stored as a member stands.
bool inside_member_data(source_window& window, uint64_t offset) {
    std::string spill;
    local_member member;
    for (uint64_t at = 0; at <= offset && read_local_header(window, at, spill, member, nullptr);) {
        uint64_t end = 0;
        bool more = local_data_end(window, member, end);
        if (member.data_start <= offset && offset < end) return true;
        if (!more) return false;
        at = end;
    }
    return false;
}

// Hands on the members whose local headers stand whole from the start of the
// file on, up to the first place that holds none: the central directory, the
// damage. A member whose data runs past the end of the file is the last one,
// its size as its header gives it.
void list_local_members(source_window& window, const std::string& archive_path, file_entry& scratch,
                        member_sink sink, void* sink_context) {
    std::string spill;
    local_member member;
    for (uint64_t at = 0; read_local_header(window, at, spill, member, &scratch);) {
        uint64_t end = 0;
        bool more = local_data_end(window, member, end);
        hand_on(scratch, member.date, member.time, member.size, archive_path, sink, sink_context);
        if (!more) return;
        at = end;
    }
}

// The end record nearest the end of the file that names a directory, through
// the window tail, which is left holding the end of the file: at least the
// bytes the search went through and those its checks read within a window's
// reach of the end.
int choose_end_record(source_window& tail, zip_directory_place& place) {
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

// zip_find_directory through the window tail, which is left holding the end
// of the file as choose_end_record leaves it, unless the directory was found
// by its size and local headers had to be read.
int find_directory(source_window& tail, zip_directory_place& place) {
    if (!choose_end_record(tail, place)) return 0;
    // A file cut short in a member that is an archive itself, stored, ends
    // in that archive's end records: its directory, found by its size,
    // stands in the member's data.
    if (place.by_size && inside_member_data(tail, place.directory_offset)) return 0;
    return 1;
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
    if (!find_directory(window, place)) {
        list_local_members(window, archive_path, scratch, sink, sink_context);
        return;
    }
    if (place.empty) return;
    // The directory is parsed in the tail where it lies there, as it mostly
    // does; one that starts out of its reach is read from its start, a
    // window at a time.
    uint64_t offset = place.directory_offset;
    std::string spill;
    zip_member_data data;  // the bytes of the member offered, while it is handed on
    for (;;) {
        // An end record or a fault ends the directory, without a read past it.
        const unsigned char* signature = source_view(window, offset, 4);
        if (signature == nullptr || !signature_at(signature, central_signature)) return;
        const unsigned char* header = source_view(window, offset + 4, central_fixed_size);
        if (header == nullptr) return;
        uint16_t flags = get_le16(header + central_flags);
        uint16_t name_length = get_le16(header + central_name_length);
        uint16_t extra_length = get_le16(header + central_extra_length);
        uint16_t comment_length = get_le16(header + central_comment_length);
        uint16_t date = get_le16(header + central_date);
        uint16_t time = get_le16(header + central_time);
        uint64_t size = get_le32(header + central_uncompressed);
        zip_member_fields fields;
        if (offer != nullptr) {
            fields = {flags, get_le16(header + central_method),
                      get_le32(header + central_compressed), size,
                      get_le32(header + central_local_offset)};
        }
        offset += 4 + central_fixed_size;

        // The name and extra field, in the window as they mostly are; an
        // extra field cut by the end of the file is read as far as it goes.
        std::string_view stored;
        const unsigned char* extra = nullptr;
        size_t extra_have = extra_length;
        if (source_window_holds(window, offset, name_length + extra_length)) {
            const unsigned char* bytes = window.data + (offset - window.start);
            stored = std::string_view(reinterpret_cast<const char*>(bytes), name_length);
            extra = bytes + name_length;
        } else {
            header_text text;
            if (!view_header_text(window, offset, name_length, extra_length, spill, text)) return;
            stored = text.stored;
            extra = text.extra;
            extra_have = text.extra_length;
        }
        zip_member_name(stored, flags, extra, extra_have, scratch.name, scratch.member_path);
        if (size == all_ones32) {
            uint64_t compressed = 0;  // not listed
            zip64_sizes(extra, extra_have, size, compressed);
        }
        // A member read as an archive of its own: its bytes offered while it is handed on.
        if (!scratch.name.empty() && member_bytes_wanted(offer, scratch.name)) {
            zip_member_fields_zip64(extra, extra_have, fields);
            if (zip_member_data_open(data, source, fields, place.shift)) offer->bytes = &data.bytes;
        }
        hand_on(scratch, date, time, size, archive_path, sink, sink_context);
        if (offer != nullptr) offer->bytes = nullptr;

        offset += static_cast<uint64_t>(name_length) + extra_length + comment_length;
    }
}
