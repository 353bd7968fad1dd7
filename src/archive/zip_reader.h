// ZIP central directory reader: lists members without extracting anything.
#pragma once

#include <cstdint>
#include <string>

#include "archive/member_bytes.h"
#include "base/archive_source.h"

// The end record may be followed by a comment of up to 65,535 bytes, so it
// starts within the last 22 + 65,535 bytes of the file.
enum : uint64_t { zip_end_record_size = 22, zip_end_search_span = 22 + 65535 };

// Hands each member of the ZIP archive to sink, in central directory order:
// its name after the last "/" (zip_member_name), the central directory's
// date, time and uncompressed size, attributes 0. Where no end record names
// a directory (a file cut short) the members are those whose local headers
// stand whole from the start of the file on, with the local headers' fields.
// Directories (names ending in "/") are passed over. A fault ends the archive
// silently; members handed on before it stay handed on. The members offer
// wants are handed on with their bytes offered, where they can be read.
void read_zip_directory(const archive_source& source, const std::string& archive_path,
                        file_entry& scratch, member_sink sink, void* sink_context,
                        member_bytes_offer* offer);
inline void read_zip_directory(const archive_source& source, const std::string& archive_path,
                               file_entry& scratch, member_sink sink, void* sink_context) {
    read_zip_directory(source, archive_path, scratch, sink, sink_context, nullptr);
}

// Where the central directory lies, as the chosen end record names it.
struct zip_directory_place {
    uint64_t end_offset = 0;        // file offset of the end of central directory record
    uint64_t directory_offset = 0;  // file offset of the first central directory header
    bool empty = false;             // an archive without members: no header to read
    // What the offsets the archive stores are off by, when bytes were put in
    // front of it: added to a stored offset (a local header's among them), it
    // gives the file offset. 0 for an archive that stands where it says.
    int64_t shift = 0;
    // The directory was found where its size puts it, right before the end
    // records, not at the offset the end record gives.
    bool by_size = false;
};

// 1 with place filled for the end record nearest the end of the file whose 22
// bytes and comment fit in the file and whose central directory (through the
// ZIP64 records where its offset is all ones) begins with a file header, at
// the offset it gives or, failing that, its size before the end records; or
// is the empty directory of an archive without members. Failing all of them,
// the nearest such record whose comment runs past the end of the file. 0
// when no record names a directory, or when the directory found by its size
// lies in the data of a member that the local headers from the start of the
// file reach (the directory of an archive stored as a member).
int zip_find_directory(const archive_source& source, zip_directory_place& place);
