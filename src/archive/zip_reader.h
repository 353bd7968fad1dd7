// ZIP central directory reader: lists members without extracting anything.
#pragma once

#include "archive/archive_source.h"

// Hands each member of the ZIP archive to sink; a fault ends the archive silently.
void read_zip_directory(const archive_source& source, const std::string& archive_path,
                        file_entry& scratch, member_sink sink, void* sink_context);
