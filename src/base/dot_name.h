// Names that begin with a period. "." and ".." name a directory itself and its
// parent and are never examined; every other such name is the host's hidden
// entry: it carries the hidden bit and is listed, unless the profile asks to
// pass over them all (dot-names=skip).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/entry.h"

// 1 for "." and "..".
inline bool is_self_or_parent(std::string_view name) {
    return (name.size() == 1 && name[0] == '.') || name == "..";
}

// attr_hidden for a hidden name (one that begins with a period, other than
// "." and ".."), else 0.
inline uint32_t hidden_bit_of(std::string_view name) {
    return !name.empty() && name[0] == '.' && !is_self_or_parent(name) ? uint32_t{attr_hidden}
                                                                       : uint32_t{0};
}

// Whether the walk and process_entry pass over a name: "." and "..", and with
// skip_dot_names every name that begins with a period. An empty name (a
// subdirectory handed over) is not passed over.
inline bool dot_name_passed_over(std::string_view name, int skip_dot_names) {
    if (name.empty() || name[0] != '.') return false;
    return skip_dot_names != 0 || is_self_or_parent(name);
}

// The same for a NUL-terminated name straight from a directory read, without
// measuring it first.
inline bool dot_name_passed_over(const char* name, int skip_dot_names) {
    if (name[0] != '.') return false;
    return skip_dot_names != 0 || name[1] == '\0' || (name[1] == '.' && name[2] == '\0');
}

// Whether an archive member's stored path ("dir/.git/config", the paths of
// archives inside archives joined by "//") goes through a dot-directory: a
// part between separators ("/", or the "\" of LZH paths) that begins with a
// period, other than "." and "..".
inline bool has_dot_directory(std::string_view path) {
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part[0] == '.' && !is_self_or_parent(part)) return true;
        at = end + 1;
    }
    return false;
}
