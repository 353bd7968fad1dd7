// The rule a walk picks files by: the search item's patterns and the
// exclusion mask (the name tests), then the filter set's criteria over the
// metadata. The search builds one when a walk starts, on the walk's thread;
// from then until the walk has ended it is read unchanged, by the walk, by
// the threads that read ahead of it and by those that pick archive members,
// and pick_by_name over it is safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/run_state.h"

// 1 when text matches pattern, else 0. Pure for every pattern not marked
// walk_thread_only.
using pattern_test = int (*)(std::string_view text, std::string_view pattern);

struct rule_pattern {
    std::string text;
    // Its test keeps state from one call to the next (a sounds-like
    // pattern): only the walk's thread runs it.
    bool walk_thread_only = false;
};

struct pick_rule {
    bool files = true;        // false: only directories are listed, no file or member is kept
    bool by_pattern = false;  // a name is kept only when it matches one of patterns
    std::vector<rule_pattern> patterns;  // in the order they are tried
    rule_pattern exclude;                // a name it matches is dropped; empty text: none
    bool needs_meta = false;             // a criterion of filters is in force
    filter_set filters;                  // the criteria over the metadata
    bool any_thread = true;              // no pattern is walk_thread_only
    pattern_test test = nullptr;
};

// Told of each pattern as it is tried, for the diagnostic lines.
struct pattern_watch {
    void (*trying)(const void* context, std::string_view pattern, int index) = nullptr;
    const void* context = nullptr;
};

// The name tests of rule on text (a name, or a subdirectory's path handed
// over), in their order: the patterns, then the exclusion mask; true when
// they keep it. On the walk's thread (walk_thread) the answer is exact. On
// any other a walk_thread_only pattern is not run but taken to match, and a
// walk_thread_only mask to drop nothing, so that there true means the walk's
// thread may keep it. last_tried is set to the index of the last pattern
// tried and left as it was when none was. Inline, as every entry of a walk
// goes through it.
inline bool pick_by_name(const pick_rule& rule, std::string_view text, bool walk_thread,
                         int& last_tried, const pattern_watch* watch = nullptr) {
    bool all_run = walk_thread || rule.any_thread;  // every test may run here
    if (rule.by_pattern) {
        const rule_pattern* patterns = rule.patterns.data();
        size_t count = rule.patterns.size();
        size_t i = 0;
        for (; i < count; ++i) {
            if (watch) watch->trying(watch->context, patterns[i].text, static_cast<int>(i));
            if (!all_run && patterns[i].walk_thread_only) break;
            if (rule.test(text, patterns[i].text)) break;
        }
        if (count != 0) last_tried = static_cast<int>(i < count ? i : count - 1);
        if (i == count) return false;
    }
    const rule_pattern& exclude = rule.exclude;
    if (exclude.text.empty() || (!all_run && exclude.walk_thread_only)) return true;
    return !rule.test(text, exclude.text);
}

// On any thread: false when rule drops a file named name whatever its
// metadata, so that its metadata is never wanted; true when it may keep it.
bool pick_may_keep_file(const pick_rule& rule, std::string_view name);
