// The directory walk: depth first, in pre-order, in each directory's own order,
// with every entry handed to process_entry and then to the archive dispatch.
#include "search/walk.h"

#include "archive/dispatch.h"
#include "console/console.h"
#include "driver/run_state.h"
#include "host/dir_search.h"
#include "host/start_point.h"
#include "listing/destination.h"
#include "listing/template.h"
#include "search/select.h"
#include "search/wildcard.h"

namespace {

// One walk at a time; the levels, buffers and strings are kept for the next
// search path so that a walk allocates nothing per entry.
dir_walk walk_state;
std::string walk_path;                  // the directory being walked, as displayed
std::vector<size_t> walk_path_lengths;  // walk_path's length at each level
file_entry walk_entry;                  // each search result overwrites it
// walk_path on the host, as the entries' host_path, while the listing shows
// host paths. Below the start it grows and shrinks with walk_path: the same
// names, "/" for "\\", so its length is walk_path's plus a fixed difference.
std::string walk_host;
size_t walk_host_start = 0;  // walk_host's length at the start directory
size_t walk_path_start = 0;  // walk_path's length there

// Cuts walk_path back to a parent's length, and walk_host with it.
void cut_walk_path(size_t length) {
    walk_path.resize(length);
    if (walk_entry.host_path) walk_host.resize(walk_host_start + length - walk_path_start);
}

// What the threads reading ahead test names against: copies of the item's
// patterns, fixed while a walk runs.
std::vector<std::string> ahead_patterns;
std::string ahead_exclude;
int ahead_all = 0;   // every entry's metadata is wanted
int ahead_none = 0;  // no entry's metadata is wanted: only directories are listed

bool sounds_like_pattern(const std::string& pattern) {
    return pattern.size() >= 2 && pattern[0] == '~';
}

// Whether the walk will fetch this entry's metadata: when its name passes the
// name tests. Sounds-like patterns keep state between calls, so with one of
// them every entry is read.
int wants_meta(const char* name, size_t len) {
    if (ahead_none) return 0;
    std::string_view text(name, len);
    if (!ahead_exclude.empty() && name_matches(text, ahead_exclude)) return 0;
    if (ahead_all) return 1;
    for (const std::string& pattern : ahead_patterns) {
        if (name_matches(text, pattern)) return 1;
    }
    return 0;
}

void set_up_read_ahead() {
    dir_walk_end(walk_state);  // no thread reads the patterns while they change
    walk_state.threads = g_settings.walk_threads;
    walk_state.wants_meta = wants_meta;
    ahead_none = g_filters.dirs_only;
    ahead_all = !g_item.do_pattern;
    ahead_patterns.clear();
    int count = g_item.pattern_count < max_patterns ? g_item.pattern_count : max_patterns;
    for (int i = 0; g_item.do_pattern && i < count; ++i) {
        if (sounds_like_pattern(g_item.patterns[i])) ahead_all = 1;
        ahead_patterns.push_back(g_item.patterns[i]);
    }
    ahead_exclude = sounds_like_pattern(g_filters.exclude_mask) ? "" : g_filters.exclude_mask;
}

// Reads the next entry of the current directory into walk_entry.
int next_entry(dir_item& item) {
    int rc = dir_walk_next(walk_state, item);
    if (rc == 0) {
        walk_entry.name.assign(item.name, item.name_len);
        walk_entry.attributes = item.is_dir ? uint32_t{attr_directory} : uint32_t{0};
        walk_entry.size = 0;
        walk_entry.write_date = 0;
        walk_entry.write_time = 0;
        dir_walk_lazy_entry(walk_state, walk_entry);
    }
    return rc;
}

// Hands one subdirectory of the current directory to the listing and enters
// it: true when the walk now stands in it with its first entry read.
bool enter_subdir(dir_item& item) {
    int rc = dir_walk_enter(walk_state, walk_entry);
    if (rc == dir_pass_over) return false;
    size_t parent_length = walk_path.size();
    walk_path += '\\';
    walk_path += walk_entry.name;
    if (walk_entry.host_path) {
        walk_host += '/';
        walk_host += walk_entry.name;
    }
    ++g_stats.dirs_processed;
    if (g_filters.with_dirs) {
        walk_entry.name.clear();
        process_entry(walk_path, walk_entry, subdir);
    }
    if (g_filters.dirs_only) listing_dir_line(walk_path);
    if (g_debug) console_write("In do_dir Search-path=%s\r\n", walk_path.c_str());
    bool entered = rc == 0;
    if (entered) rc = next_entry(item);
    if (g_debug) console_write("rc from findfirst=%d\n", rc);
    if (rc == 0) {
        walk_path_lengths.push_back(walk_path.size());
        return true;
    }
    if (entered) dir_walk_leave(walk_state);
    cut_walk_path(parent_length);
    return false;
}

}  // namespace

void do_dir(const std::string& path) {
    if (g_debug) console_write("In do_dir Search-path=%s\r\n", path.c_str());
    dir_item item;
    set_up_read_ahead();
    int rc = dir_walk_start(walk_state, path);
    if (rc == 0) rc = next_entry(item);
    if (g_debug) console_write("rc from findfirst=%d\n", rc);
    if (rc != 0) {
        dir_walk_end(walk_state);
        return;
    }
    walk_path = path;
    walk_entry.host_path = nullptr;
    if (listing_shows_host_paths() && host_search_path_dir(path, walk_host) == dir_ok) {
        walk_entry.host_path = &walk_host;
        walk_host_start = walk_host.size();
        walk_path_start = walk_path.size();
    }
    walk_path_lengths.clear();
    walk_path_lengths.push_back(walk_path.size());

    for (;;) {
        if (!g_filters.dirs_only) {
            process_entry(walk_path, walk_entry, found);
            // Only a search with archives looks at the entry again.
            if (g_settings.compressed_search != 0) {
                search_archive(walk_path, walk_entry, dir_walk_fd(walk_state));
            }
        }
        if ((walk_entry.attributes & attr_directory) && walk_entry.name[0] != '.' &&
            enter_subdir(item)) {
            continue;
        }
        for (;;) {
            rc = next_entry(item);
            if (g_debug) console_write("rc from findnext=%d\n", rc);
            if (rc == 0) break;
            if (walk_path_lengths.size() == 1) {
                dir_walk_end(walk_state);
                return;
            }
            dir_walk_leave(walk_state);
            walk_path_lengths.pop_back();
            cut_walk_path(walk_path_lengths.back());
        }
    }
}

void process_entry(const std::string& path, file_entry& entry, entry_kind kind) {
    if ((entry.attributes & attr_directory) && kind != subdir) return;
    if (!entry.name.empty() && entry.name[0] == '.') return;
    ++g_stats.files_processed;
    if (!select_entry(path, entry, kind)) return;
    if (entry_ensure_meta(entry) != 0) return;
    if (!g_settings.no_list) listing_entry(path, entry, kind);
    ++g_stats.files_found;
    g_stats.total_size += entry.size;
}
