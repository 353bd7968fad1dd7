// Reading one archive's members and, down to a depth, the members of the
// archives among them: an inner archive's members follow it, under its path
// ("\\" and its name after the outer archive's), their stored paths behind
// its own and "//".
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive_types.h"
#include "base/archive_source.h"

// How deep a reading goes, and which members are read as archives.
struct nest_setup {
    uint64_t types = 0;  // the type set of archive_types.h whose members are read too
    int depth = 1;       // archive levels read: 1, the archive alone; at most nest_depth_max
    // While *stop, no inner archive is begun and those being read end: the
    // caller has all it will take. Null: never.
    const bool* stop = nullptr;
};

constexpr int nest_depth_max = 8;

// Lists source as an archive of the format reader names and hands each member
// to sink under archive_path, and after each member that is an archive of
// setup's types, while the depth allows, that archive's members. A fault of
// an inner archive ends its own list only; members handed on stay handed on.
void read_archive_nested(const archive_source& source, archive_reader reader,
                         const std::string& archive_path, file_entry& scratch, member_sink sink,
                         void* sink_context, const nest_setup& setup);
