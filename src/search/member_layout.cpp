// Archive members picked and their lines laid out off the walk's thread, as
// process_entry and the fixed layout would have them.
#include "search/member_layout.h"

#include <algorithm>

#include "base/dot_name.h"
#include "exits/exec_run.h"
#include "listing/destination.h"
#include "listing/fixed_layout.h"
#include "search/select.h"
#include "search/skip_dirs.h"
#include "search/wildcard.h"

namespace {

// select_entry's tests for a member, on the choice's copy of the run.
bool chosen(const member_choice& choice, const file_entry& entry) {
    auto matches = [&entry](const std::string& pattern) {
        return name_matches(entry.name, pattern) != 0;
    };
    if (choice.do_pattern && std::none_of(choice.patterns.begin(), choice.patterns.end(), matches))
        return false;
    if (!choice.exclude.empty() && name_matches(entry.name, choice.exclude)) return false;
    return !needs_metadata(choice.filters) || passes_criteria(choice.filters, entry);
}

}  // namespace

bool member_choice_of_run(member_choice& out) {
    if (g_debug || !listing_takes_laid_out_lines()) return false;
    if (is_sounds_like(g_filters.exclude_mask)) return false;
    out.do_pattern = g_item.do_pattern;
    out.patterns.clear();
    int count = g_item.pattern_count < max_patterns ? g_item.pattern_count : max_patterns;
    for (int i = 0; g_item.do_pattern && i < count; ++i) {
        if (is_sounds_like(g_item.patterns[i])) return false;
        out.patterns.push_back(g_item.patterns[i]);
    }
    out.exclude = g_filters.exclude_mask;
    out.filters = g_filters;
    out.skip_dot_names = g_settings.skip_dot_names;
    out.skip_dirs = g_settings.skip_dirs;
    out.no_list = g_settings.no_list || exec_active();  // commands take no member
    out.line_end = listing_line_end();
    return true;
}

void lay_out_members(const member_choice& choice, const member_list& list, member_lines& out) {
    member_lines_clear(out);
    file_entry entry;
    for (const member_record& record : list.members) {
        if (record.attributes & attr_directory) continue;
        entry.name.assign(list.text, record.name_at, record.name_len);
        if (dot_name_passed_over(entry.name, choice.skip_dot_names)) continue;
        std::string_view path(list.text.data() + record.path_at, record.path_len);
        if (choice.skip_dot_names && has_dot_directory(path)) continue;
        if (member_below_skipped_dir(path, choice.skip_dirs)) continue;
        ++out.examined;
        entry.size = record.size;
        entry.write_date = record.write_date;
        entry.write_time = record.write_time;
        entry.attributes = record.attributes;
        if (!chosen(choice, entry)) continue;
        ++out.found;
        out.found_bytes += entry.size;
        if (choice.no_list) continue;
        size_t start = out.text.size();
        append_fixed_head(out.text, entry);
        size_t head = out.text.size() - start;
        // A member of an inner archive: that archive's path goes before the name.
        out.text.append(list.text, record.name_at - record.inner_len, record.inner_len);
        append_fixed_tail(out.text, entry, member, choice.line_end);
        out.lines.push_back(
            {static_cast<uint32_t>(head), static_cast<uint32_t>(out.text.size() - start - head)});
    }
    out.made = 1;
}

void hand_on_laid_out(const std::string& archive_path, const member_lines& laid_out) {
    g_stats.files_processed += laid_out.examined;
    listing_laid_out_lines(archive_path, laid_out);
    g_stats.files_found += laid_out.found;
    g_stats.total_size += laid_out.found_bytes;
}
