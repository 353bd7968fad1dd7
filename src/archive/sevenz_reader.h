// 7z header reader: lists members from the archive's header alone, never
// decompressing their data.
#pragma once

#include <cstdint>
#include <string>

#include "archive/member_bytes.h"
#include "base/archive_source.h"

// Most bytes of a header the reader takes, read as stored or decoded: about
// a million and a half members. A header said to be larger is not read.
enum : uint64_t { sevenz_max_header = 128u << 20 };

// Hands each member of the 7z archive in source to sink, in the header's
// order: the stored name after its last "/", the stored path in UTF-8, the
// size, the modification time packed in local time, attributes 0.
// Directories, deletion marks and special files are passed over. A header
// that is damaged, encrypted or coded by a method it cannot decode lists
// nothing, silently. The members offer wants are handed on with their data
// offered where their folder's coders can be decoded (copy, LZMA, LZMA2 and
// the filters); a solid folder is decoded only when one of its members is
// wanted, and only as far as the last one wanted.
void read_7z_header(const archive_source& source, const std::string& archive_path,
                    file_entry& scratch, member_sink sink, void* sink_context,
                    member_bytes_offer* offer);
inline void read_7z_header(const archive_source& source, const std::string& archive_path,
                           file_entry& scratch, member_sink sink, void* sink_context) {
    read_7z_header(source, archive_path, scratch, sink, sink_context, nullptr);
}
