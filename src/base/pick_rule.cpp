// The name tests of the file-picking rule.
#include "base/pick_rule.h"

namespace {

// 1 or 0 for a test this thread may run; -1 for one it may not.
int try_pattern(const pick_rule& rule, const rule_pattern& pattern, std::string_view text,
                bool walk_thread) {
    if (pattern.walk_thread_only && !walk_thread) return -1;
    return rule.test(text, pattern.text) != 0 ? 1 : 0;
}

}  // namespace

name_pick pick_by_name(const pick_rule& rule, std::string_view text, bool walk_thread,
                       int& last_tried, const pattern_watch* watch) {
    bool untold = false;  // a pattern that might have matched was not tried
    if (rule.by_pattern) {
        bool matched = false;
        for (size_t i = 0; i < rule.patterns.size() && !matched; ++i) {
            int index = static_cast<int>(i);
            last_tried = index;
            if (watch) watch->trying(watch->context, rule.patterns[i].text, index);
            int rc = try_pattern(rule, rule.patterns[i], text, walk_thread);
            matched = rc == 1;
            untold = untold || rc < 0;
        }
        if (!matched && !untold) return name_pick::dropped;
        if (matched) untold = false;
    }
    if (!rule.exclude.text.empty()) {
        int rc = try_pattern(rule, rule.exclude, text, walk_thread);
        if (rc == 1) return name_pick::dropped;
        untold = untold || rc < 0;
    }
    return untold ? name_pick::unknown : name_pick::kept;
}

bool pick_may_keep_file(const pick_rule& rule, std::string_view name) {
    if (!rule.files) return false;
    int tried = 0;
    return pick_by_name(rule, name, false, tried) != name_pick::dropped;
}
