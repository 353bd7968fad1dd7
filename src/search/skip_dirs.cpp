/*
 * Tests a directory name against the skip patterns, and scans an archive member's stored path for
 * such a directory, part by part.
 */
#include "search/skip_dirs.h"

#include "search/wildcard.h"

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool skipped(std::string_view name, const std::vector<std::string>& patterns) {
    // A leading or doubled separator gives an empty part, which no pattern may match.
    if (name.empty() || name == "." || name == "..") return false;
    for (const std::string& pattern : patterns) {
        if (skip_pattern_matches(name, pattern)) return true;
    }
    return false;
}

}  // namespace

int skip_pattern_matches(std::string_view name, std::string_view pattern) {
    return pattern == "*.*" ? 1 : wildcard_match(name, pattern);
}

bool member_path_skipped(std::string_view member_path, const std::vector<std::string>& patterns) {
    size_t part = 0;
    for (size_t at = 0; at < member_path.size(); ++at) {
        if (!is_separator(member_path[at])) continue;
        // "//": what came before is an inner archive's name, not a directory.
        bool boundary = member_path.compare(at, 2, "//") == 0;
        if (!boundary && skipped(member_path.substr(part, at - part), patterns)) return true;
        // Steps over the second slash. In "a.zip//docs/x" a.zip is not tested, docs is, and x is
        // not, as no separator follows it.
        if (boundary) ++at;
        part = at + 1;
    }
    return false;
}
