// For fuzz targets: a member sink that reads every field of every member, so
// that the sanitizers see any byte a reader left unset or out of bounds.
#pragma once

#include <cstdint>
#include <string>

#include "base/entry.h"

inline void touch_member(void* context, const std::string& archive_path, file_entry& member) {
    uint64_t& sum = *static_cast<uint64_t*>(context);
    for (unsigned char c : archive_path) sum += c;
    for (unsigned char c : member.name) sum = sum * 31 + c;
    sum += member.size + member.write_date + member.write_time + member.attributes;
    if (member.attributes != 0 || member.load_meta != nullptr) __builtin_trap();
    // A member is a file: nothing nameless is handed on.
    if (member.name.empty()) __builtin_trap();
}
