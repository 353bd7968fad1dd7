// LZH header reader: walks the member headers from the start of the file and
// skips each member's packed data; nothing is decompressed.
#pragma once

#include <cstdint>
#include <string>

#include "base/archive_source.h"

// Hands each member of the LZH archive (header levels 0, 1 and 2) to sink: the
// name after its last "\" upper-cased, the header's date, time and original
// size, attributes 0. A fault ends the archive silently; members handed on
// before it stay handed on. A level-2 member without a file-name extended
// header gets an empty name.
void read_lzh_headers(const archive_source& source, const std::string& archive_path,
                      file_entry& scratch, member_sink sink, void* sink_context);

// Packs a UNIX time stamp, in local time, into a packed date and time; times
// outside 1980..2107 are clamped to its ends.
void unix_time_to_packed(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time);
