// ZIP central directory reader: lists members without extracting anything.
#pragma once

#include <cstdint>
#include <string>

#include "base/archive_source.h"

// The end record may be followed by a comment of up to 65,535 bytes, so it
// starts within the last 22 + 65,535 bytes of the file.
enum : uint64_t { zip_end_record_size = 22, zip_end_search_span = 22 + 65535 };

// Hands each member of the ZIP archive to sink, in central directory order:
// the stored name after its last "/", the central directory's date, time and
// uncompressed size, attributes 0. A fault ends the archive silently; members
// handed on before it stay handed on.
void read_zip_directory(const archive_source& source, const std::string& archive_path,
                        file_entry& scratch, member_sink sink, void* sink_context);

// File offset of the end of central directory record nearest the end of the
// file that has room for its 22 bytes; -1 when there is none in the span.
int64_t zip_find_end_record(const archive_source& source);
