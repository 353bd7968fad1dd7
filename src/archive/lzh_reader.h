// LZH header reader: walks the member headers from the start of the file and
// skips each member's packed data; nothing is decompressed.
#pragma once

#include <cstdint>
#include <string>

#include "archive/member_bytes.h"
#include "base/archive_source.h"

// Hands each member of the LZH archive (header levels 0, 1 and 2) to sink: the
// name after its last "\" upper-cased (a file-name extended header naming it
// at levels 1 and 2; a name that is not UTF-8 read as Shift-JIS and given in
// UTF-8), the header's date, time and original size, attributes 0.
// Directories (method -lhd-) and members with no name after their last "\"
// are passed over. A fault, a header too short for its name among them, ends
// the archive silently; members handed on before it stay handed on. The
// members offer wants are handed on with their data offered where it is
// stored (-lh0-, -lz4-) or libarchive decodes it (-lh5- to -lh7-).
void read_lzh_headers(const archive_source& source, const std::string& archive_path,
                      file_entry& scratch, member_sink sink, void* sink_context,
                      member_bytes_offer* offer);
inline void read_lzh_headers(const archive_source& source, const std::string& archive_path,
                             file_entry& scratch, member_sink sink, void* sink_context) {
    read_lzh_headers(source, archive_path, scratch, sink, sink_context, nullptr);
}

// Packs a UNIX time stamp, in local time, into a packed date and time; times
// outside 1980..2107 are clamped to its ends.
void unix_time_to_packed(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time);
