// LZH header reader: walks the member headers and skips the packed data.
#pragma once

#include <cstdint>

#include "archive/archive_source.h"

// Hands each member of the LZH archive to sink; a fault ends the archive silently.
void read_lzh_headers(const archive_source& source, const std::string& archive_path,
                      file_entry& scratch, member_sink sink, void* sink_context);

// Packs a UNIX time stamp, in local time, into a packed date and time.
void unix_time_to_packed(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time);
