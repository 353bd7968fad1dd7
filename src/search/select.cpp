// Entry selection: the item's pattern list, then the criteria of the filter set,
// in a fixed order; the first test that fails drops the entry.
#include "search/select.h"

#include "base/check.h"
#include "base/run_state.h"
#include "console/console.h"
#include "search/wildcard.h"

int g_pattx = 0;

namespace {

[[maybe_unused]] const int registered = register_reset([] { g_pattx = 0; });

// A packed date or a bound, as comparable fields. The year counts from 1980;
// a bound's year word from 0x8000 up stands for a year before 1980.
struct day_fields {
    int32_t year;
    uint32_t month;
    uint32_t day;
};

day_fields from_packed(uint16_t packed) {
    return {static_cast<int32_t>(packed >> 9), (packed >> 5) & 0x0Fu, packed & 0x1Fu};
}

day_fields from_bound(const date_bound& bound) {
    return {static_cast<int16_t>(bound.year), bound.month, bound.day};
}

bool before(const day_fields& a, const day_fields& b) {
    if (a.year != b.year) return a.year < b.year;
    if (a.month != b.month) return a.month < b.month;
    return a.day < b.day;
}

bool same_day(const day_fields& a, const day_fields& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// The diagnostic lines of one pattern select_entry tries, told by the name
// tests only while they are shown. They show the entry's name (context),
// which a subdirectory hand-off has empty, not the path it is matched by.
[[gnu::cold, gnu::noinline]] void print_pattern_debug(const void* context, std::string_view pattern,
                                                      int index) {
    const std::string& name = *static_cast<const std::string*>(context);
    console_write("name=%s\n", console_quoted(name).c_str());
    console_write("patt=%s=#%d\n", console_quoted(pattern).c_str(), index);
}

// The name tests on the walk's thread with their diagnostic lines.
[[gnu::cold, gnu::noinline]] bool pick_with_debug_lines(const pick_rule& rule,
                                                        const std::string& text,
                                                        const std::string& name) {
    if (rule.by_pattern) console_write("pattx=%d max=%d\n", g_pattx, g_item.pattern_count);
    pattern_watch watch{print_pattern_debug, &name};
    return pick_by_name(rule, text, true, g_pattx, &watch);
}

// Tests 3 to 6, once the name tests kept the entry: its metadata fetched
// now, and an entry that vanished meanwhile dropped. With no criterion in
// force every entry passes them.
bool criteria_hold(const pick_rule& rule, file_entry& entry) {
    if (!rule.needs_meta) return true;
    if (entry_ensure_meta(entry) != 0) return false;
    return passes_criteria(rule.filters, entry) != 0;
}

}  // namespace

int passes_criteria(const filter_set& f, const file_entry& entry) {
    if (f.attribute_mask != 0 && (entry.attributes & f.attribute_mask) == 0) return 0;

    if (f.max_size_set && entry.size > f.max_size) return 0;
    if (f.min_size_set && entry.size < f.min_size) return 0;

    day_fields date = from_packed(entry.write_date);
    if (f.age_set && before(date, from_bound(f.age_date))) return 0;
    if (f.min_date.year != 0 && before(date, from_bound(f.min_date))) return 0;
    if (f.max_date.year != 0 && before(from_bound(f.max_date), date)) return 0;
    if (f.exact_date.year != 0 && !same_day(date, from_bound(f.exact_date))) return 0;

    if (f.weekday_set) {
        unsigned weekday =
            day_of_week(static_cast<unsigned>(date.year) + 1980, date.month, date.day);
        if (static_cast<int32_t>(weekday) != f.weekday) return 0;
    }
    return 1;
}

bool needs_metadata(const filter_set& f) {
    return f.attribute_mask != 0 || f.max_size_set || f.min_size_set || f.age_set ||
           f.min_date.year != 0 || f.max_date.year != 0 || f.exact_date.year != 0 || f.weekday_set;
}

void pick_rule_of_run(pick_rule& out) {
    out.files = !g_filters.dirs_only;
    out.by_pattern = g_item.do_pattern != 0;
    out.patterns.clear();
    out.any_thread = true;
    int count = g_item.pattern_count < max_patterns ? g_item.pattern_count : max_patterns;
    for (int i = 0; out.by_pattern && i < count; ++i) {
        const std::string& pattern = g_item.patterns[i];
        out.patterns.push_back({pattern, is_sounds_like(pattern)});
        out.any_thread = out.any_thread && !is_sounds_like(pattern);
    }
    out.exclude = {g_filters.exclude_mask, is_sounds_like(g_filters.exclude_mask)};
    out.any_thread = out.any_thread && !out.exclude.walk_thread_only;
    out.filters = g_filters;
    out.needs_meta = needs_metadata(g_filters);
    out.test = name_matches;
}

int select_entry(const pick_rule& rule, const std::string& path, file_entry& entry,
                 entry_kind kind) {
    const std::string& text = kind == entry_kind::subdir ? path : entry.name;
    bool kept = g_debug ? pick_with_debug_lines(rule, text, entry.name)
                        : pick_by_name(rule, text, true, g_pattx);
    return kept && criteria_hold(rule, entry) ? 1 : 0;
}

bool select_member(const pick_rule& rule, file_entry& entry) {
    VEK_ASSERT(rule.any_thread);
    int tried = 0;
    return pick_by_name(rule, entry.name, false, tried) && criteria_hold(rule, entry);
}

unsigned day_of_week(unsigned year, unsigned month, unsigned day) {
    unsigned m = month + 1;
    unsigned y = year;
    if (month < 3) {
        m = month + 13;
        y = year - 1;
    }
    unsigned h = (day + 26 * m / 10 + y + y / 4 - y / 100 + y / 400 + 7) % 7;
    return (h + 6) % 7;
}
