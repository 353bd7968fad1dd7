// The directory walk: depth first, in pre-order, in each directory's own order,
// with every entry handed to process_entry and then to the archive dispatch.
#include "search/walk.h"

#include "archive/dispatch.h"
#include "console/console.h"
#include "driver/run_state.h"
#include "host/dir_search.h"
#include "listing/destination.h"
#include "search/select.h"

namespace {

// One walk at a time; the levels, buffers and strings are kept for the next
// search path so that a walk allocates nothing per entry.
dir_walk walk_state;
std::string walk_path;                  // the directory being walked, as displayed
std::vector<size_t> walk_path_lengths;  // walk_path's length at each level
file_entry walk_entry;                  // each search result overwrites it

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
    walk_path.resize(parent_length);
    return false;
}

}  // namespace

void do_dir(const std::string& path) {
    if (g_debug) console_write("In do_dir Search-path=%s\r\n", path.c_str());
    dir_item item;
    int rc = dir_walk_start(walk_state, path);
    if (rc == 0) rc = next_entry(item);
    if (g_debug) console_write("rc from findfirst=%d\n", rc);
    if (rc != 0) {
        dir_walk_end(walk_state);
        return;
    }
    walk_path = path;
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
            walk_path.resize(walk_path_lengths.back());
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
