// Directories the walk never enters, by name: the caller's rule, handed to
// the walk when it starts and copied to the reading threads, so that both
// pass over the same subdirectories and neither opens one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct dir_skip {
    std::vector<std::string> patterns;  // empty: every directory is entered
    // Whether a name matches a pattern; called on any thread, so it must be
    // a pure function of its arguments.
    int (*matches)(std::string_view name, std::string_view pattern) = nullptr;
};

// Whether the subdirectory name is passed over.
inline bool dir_skip_names(const dir_skip& skip, std::string_view name) {
    for (const std::string& pattern : skip.patterns) {
        if (skip.matches(name, pattern)) return true;
    }
    return false;
}
