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

// touch_member, and a member that must be a file as every reader hands it
// on: a name without "/", the stored path ending in it, a sound packed date.
inline void touch_listed_member(void* context, const std::string& archive_path,
                                file_entry& member) {
    touch_member(context, archive_path, member);
    const std::string& name = member.name;
    const std::string& path = member.member_path;
    if (name.find('/') != std::string::npos) __builtin_trap();
    if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name)) {
        __builtin_trap();
    }
    int day = member.write_date & 0x1F, month = (member.write_date >> 5) & 0x0F;
    int seconds = member.write_time & 0x1F, minutes = (member.write_time >> 5) & 0x3F;
    int hours = member.write_time >> 11;
    if (day < 1 || month < 1 || month > 12 || seconds > 29 || minutes > 59 || hours > 23) {
        __builtin_trap();
    }
}
