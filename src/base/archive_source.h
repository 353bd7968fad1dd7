// What an archive reader reads from and where it hands its members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Members read into memory, to be handed on later, maybe on another thread
// than the one that read them: one text holding every name and stored path,
// and a record per member, so that a list costs two allocations however
// many members it holds.
struct member_record {
    size_t name_at = 0;  // the name, in text
    size_t name_len = 0;
    size_t path_at = 0;  // the stored path (file_entry::member_path), in text
    size_t path_len = 0;
    uint64_t size = 0;
    uint16_t write_date = 0;
    uint16_t write_time = 0;
    uint32_t attributes = 0;
};

struct member_list {
    std::string text;
    std::vector<member_record> members;
};
