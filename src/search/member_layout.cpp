// Archive members picked and their lines laid out off the walk's thread, as
// process_entry and the fixed layout would have them.
#include "search/member_layout.h"

#include "base/dot_name.h"
#include "exits/exec_run.h"
#include "listing/destination.h"
#include "listing/fixed_layout.h"
#include "search/select.h"
#include "search/skip_dirs.h"

// On false, out is left untouched. The settings are copied so that the threads read this record
// and not g_settings, whereas the rule is kept as a pointer.
bool member_choice_of_run(const pick_rule& rule, member_choice& out) {
    if (g_debug || !listing_takes_laid_out_lines() || !rule.any_thread) return false;
    out.rule = &rule;
    out.skip_dot_names = g_settings.skip_dot_names;
    out.skip_dirs = g_settings.skip_dirs;
    out.no_list = g_settings.no_list || exec_active();  // commands take no member
    out.line_end = listing_line_end();
    return true;
}

// Works on its arguments alone and leaves g_stats to hand_on_laid_out. Directories, dot names and
// members below a skipped directory are passed over before examined is raised; a member that
// select_member turns down counts as examined but not as found.
void lay_out_members(const member_choice& choice, const member_list& list, member_lines& out) {
    member_lines_clear(out);
    // One entry serves all records, so each field used below must be set anew for each member.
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
        if (!select_member(*choice.rule, entry)) continue;
        ++out.found;
        out.found_bytes += entry.size;
        // Without a listing the counts above still have to be right, so only the layout is left
        // out.
        if (choice.no_list) continue;
        size_t start = out.text.size();
        append_fixed_head(out.text, entry);
        size_t head = out.text.size() - start;
        // A member of an inner archive: that archive's path goes before the name.
        out.text.append(list.text, record.name_at - record.inner_len, record.inner_len);
        append_fixed_tail(out.text, entry, entry_kind::member, choice.line_end);
        // No offset is kept, just two lengths: lines lie end to end in text, so a head of 40 and a
        // tail of 12 put the next line at 52.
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
