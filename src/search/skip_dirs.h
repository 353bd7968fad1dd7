// The directories --skip-dir and the profile's skip-dirs pass over, by name:
// on the disk (the walk is handed the test) and inside archives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether name matches one skip pattern: vek's wildcards, ignoring case,
// without sounds-like patterns (which keep state between calls), so that any
// thread may call it.
int skip_pattern_matches(std::string_view name, std::string_view pattern);

// Whether an archive member's stored path lies below a directory of a name
// that one of patterns matches: any part of the path before a separator ("/",
// or the "\" of LZH paths), but the name of an archive read inside the
// archive (the part before a "//" that joins the paths of nested archives).
bool member_path_skipped(std::string_view member_path, const std::vector<std::string>& patterns);
// The same, at the cost of one test per member when there are no patterns.
inline bool member_below_skipped_dir(std::string_view member_path,
                                     const std::vector<std::string>& patterns) {
    return !patterns.empty() && member_path_skipped(member_path, patterns);
}
