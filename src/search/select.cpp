// Entry selection: the item's pattern list, then the criteria of the filter set,
// in a fixed order; the first test that fails drops the entry.
#include "search/select.h"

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

// The diagnostic lines of one pattern test, kept out of the loop that every
// entry goes through.
[[gnu::cold, gnu::noinline]] void print_pattern_debug(const std::string& name,
                                                      const std::string& pattern, int i) {
    console_write("name=%s\n", console_quoted(name).c_str());
    console_write("patt=%s=#%d\n", console_quoted(pattern).c_str(), i);
}

// Test 1: 1 when the match text fits one of the item's patterns. The
// diagnostic line shows the entry's name, which a subdirectory hand-off has
// empty, not the path it is matched by.
int matches_pattern_list(const std::string& text, const std::string& name) {
    if (g_debug) console_write("pattx=%d max=%d\n", g_pattx, g_item.pattern_count);
    int count = g_item.pattern_count < max_patterns ? g_item.pattern_count : max_patterns;
    for (int i = 0; i < count; ++i) {
        g_pattx = i;
        const std::string& pattern = g_item.patterns[i];
        if (g_debug) print_pattern_debug(name, pattern, i);
        if (name_matches(text, pattern)) return 1;
    }
    return 0;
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

int select_entry(const std::string& path, file_entry& entry, entry_kind kind) {
    const std::string& text = kind == entry_kind::subdir ? path : entry.name;
    if (g_item.do_pattern && !matches_pattern_list(text, entry.name)) return 0;
    if (!g_filters.exclude_mask.empty() && name_matches(text, g_filters.exclude_mask)) return 0;
    // The name tests need only what the directory read gave; the rest is
    // fetched now, and an entry that vanished meanwhile is dropped. With no
    // criterion in force every entry passes them.
    if (!needs_metadata(g_filters)) return 1;
    if (entry_ensure_meta(entry) != 0) return 0;
    return passes_criteria(g_filters, entry);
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
