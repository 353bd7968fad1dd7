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
    size_t name_at = 0;  // the name, in text, right after the inner path
    // The path of the archive inside the listed one that holds the member,
    // as it goes behind the listed archive's path ("\\" and a name for
    // each level), in text right before the name; 0 for the listed archive's
    // own members.
    uint32_t inner_len = 0;
    size_t name_len = 0;
    size_t path_at = 0;  // the stored path (file_entry::member_path), in text
    size_t path_len = 0;
    uint64_t size = 0;
    uint16_t write_date = 0;
    uint16_t write_time = 0;
    uint32_t attributes = 0;
};

// The listing lines of a list's members, laid out by the thread that read
// them when the run's listing allows it, so that the walk only copies them:
// for each member listed, its head (size, date, time, attributes) and its
// tail (the separator, the name, the line's end) lie one after the other in
// text, and the archive's path goes in between. With made 0 nothing was laid
// out and the walk hands the members on one by one.
struct member_line {
    uint32_t head_len = 0;
    uint32_t tail_len = 0;
};

struct member_lines {
    int made = 0;
    std::string text;
    std::vector<member_line> lines;
    uint64_t examined = 0;              // members the search looked at
    uint64_t found = 0;                 // members it selected (each listed, unless nothing is)
    unsigned __int128 found_bytes = 0;  // their sizes, summed (members may claim 2^64 - 1 each)
};

struct member_list {
    std::string text;
    std::vector<member_record> members;
    member_lines laid_out;
};

// Empty lines and lists for the next archive, their room kept.
inline void member_lines_clear(member_lines& lines) {
    lines.made = 0;
    lines.text.clear();
    lines.lines.clear();
    lines.examined = 0;
    lines.found = 0;
    lines.found_bytes = 0;
}

inline void member_list_clear(member_list& list) {
    list.text.clear();
    list.members.clear();
    member_lines_clear(list.laid_out);
}
