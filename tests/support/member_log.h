// For tests: members handed on by a reader, recorded in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/memory_source.h"
#include "base/archive_source.h"

struct listed_member {
    std::string path;  // archive path handed on with the member
    std::string name;
    uint64_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint32_t attributes = 0;
};

// A member_sink whose context is a std::vector<listed_member>.
inline void record_member(void* context, const std::string& archive_path, file_entry& member) {
    static_cast<std::vector<listed_member>*>(context)->push_back(
        {archive_path, member.name, member.size, member.write_date, member.write_time,
         member.attributes});
}

using archive_reader_fn = void (*)(const archive_source&, const std::string&, file_entry&,
                                   member_sink, void*);

// Runs reader over bytes held in memory under the path E:\A.
inline std::vector<listed_member> list_members(archive_reader_fn reader, const std::string& bytes) {
    memory_archive archive{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    archive_source source = memory_archive_source(archive);
    std::vector<listed_member> members;
    file_entry scratch;
    reader(source, "E:\\A", scratch, record_member, &members);
    return members;
}

// The names of members, in order.
inline std::vector<std::string> names_of(const std::vector<listed_member>& members) {
    std::vector<std::string> names;
    for (const listed_member& m : members) names.push_back(m.name);
    return names;
}
