// What an archive reader reads from and where it hands its members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/entry.h"

// Random-access reads of one archive file.
struct archive_source {
    // Reads up to len bytes at offset; returns the count read (0 at the end), -1 on error.
    long long (*read_at)(void* context, uint64_t offset, void* buffer, size_t len);
    void* context;
    uint64_t size;  // length of the file in bytes
};

// Receives each member: archive_path is the archive's display path.
using member_sink = void (*)(void* context, const std::string& archive_path, file_entry& member);
