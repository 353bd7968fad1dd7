// The directory walk: depth first, in pre-order, in each directory's own order,
// with every entry handed to process_entry and then to the archive dispatch.
#include "search/walk.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive_types.h"
#include "archive/dispatch.h"
#include "base/dot_name.h"
#include "base/exit_hooks.h"
#include "base/run_state.h"
#include "console/console.h"
#include "exits/exec_run.h"
#include "host/clock.h"
#include "host/dir_io.h"
#include "host/output_fd.h"
#include "host/start_point.h"
#include "listing/destination.h"
#include "listing/template.h"
#include "search/member_layout.h"
#include "search/select.h"
#include "search/skip_dirs.h"
#include "search/wildcard.h"
#include "walk/dir_walk.h"

namespace {

// One walk at a time; the levels, buffers and strings are kept for the next
// search path so that a walk allocates nothing per entry. The walk is never
// destroyed: at the end of the process it is stopped (stop_walk_at_exit) and
// no destructor runs after exit.
dir_walk& walk_state = *new dir_walk;
std::string walk_path;                  // the directory being walked, as displayed
std::vector<size_t> walk_path_lengths;  // walk_path's length at each level
file_entry walk_entry;                  // each search result overwrites it

// A new run starts with nothing open and the budget read again from the
// open-file limit; the reading threads are kept for it.
[[maybe_unused]] const int registered = register_reset([] { dir_walk_reset(walk_state); });

// However the process ends through exit (the listing's reader gone, the
// listing lost, the end of the run), the read-ahead stops first: no directory
// is opened after that, the threads are joined and the descriptors closed. A
// signal that ends the process ends the threads with it.
void stop_walk_at_exit() {
    dir_walk_stop(walk_state);
}

void stop_walk_at_exit_once() {
    register_exit_hook(exit_phase::stop_work, stop_walk_at_exit);
}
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

// For the reading threads: archive_types.h's test and the dispatch's reader.
int archive_is_of(std::string_view name, uint64_t types) {
    archive_type type;
    return archive_type_of(name, types, type);
}

// What the reading threads read archives by: written on the walk's thread
// when a walk starts, before any thread is handed it, and only read until the
// walk has ended. Never destroyed, as the walk is not.
struct member_reading {
    int depth = 1;                        // archive levels read
    const member_choice* pick = nullptr;  // the members picked and laid out by it; null: not
};
member_reading& walk_reading = *new member_reading;

// On a reading thread: the members of an archive, or with the walk's choice
// only their lines laid out. The members themselves are then read into a
// list of the thread's own, kept for its next archive (unless it grew
// large), so that what waits for the walk is only what the walk will copy.
int read_members(int dir_fd, const char* name, uint64_t types, size_t max_members, member_list& out,
                 const void* context) {
    const member_reading& reading = *static_cast<const member_reading*>(context);
    auto read_into = [&](member_list& list) {
        return archive_read_members(dir_fd, name, types, reading.depth, max_members, list) ==
               archive_read::done;
    };
    if (!reading.pick) return read_into(out);
    thread_local member_list read;
    constexpr size_t kept_room = 64 * 1024;
    int rc = read_into(read);
    if (rc) lay_out_members(*reading.pick, read, out.laid_out);
    if (read.text.capacity() + read.members.capacity() * sizeof(member_record) > kept_room)
        read = {};
    return rc;
}

// The choice the reading threads pick members by: written on the walk's
// thread when a walk starts, before any thread is handed it, and only read
// until the walk has ended. Never destroyed, as the walk is not.
member_choice& walk_choice = *new member_choice;

// What the walk is told of this search: which entries' metadata it will fetch
// (those whose names pass the name tests; sounds-like patterns keep state
// between calls, so with one of them every entry's), and the listing file.
dir_walk_options walk_options(const std::string& host_dir) {
    dir_walk_options options;
    options.start_dir = host_dir;
    options.threads = g_settings.walk_threads;
    meta_wanted& wanted = options.wanted;
    wanted.matches = name_matches;
    wanted.none = g_filters.dirs_only;
    wanted.all = !g_item.do_pattern;
    int count = g_item.pattern_count < max_patterns ? g_item.pattern_count : max_patterns;
    for (int i = 0; g_item.do_pattern && i < count; ++i) {
        if (is_sounds_like(g_item.patterns[i])) {
            wanted.all = 1;  // and matches is never handed a sounds-like pattern
        } else {
            wanted.patterns.push_back(g_item.patterns[i]);
        }
    }
    wanted.exclude = is_sounds_like(g_filters.exclude_mask) ? "" : g_filters.exclude_mask;
    options.skip_dot_names = g_settings.skip_dot_names;
    options.skip.patterns = g_settings.skip_dirs;
    options.skip.matches = skip_pattern_matches;
    archive_prepare_reading();
    options.archives.types = archive_types_wanted();
    options.archives.is_archive = archive_is_of;
    options.archives.read = read_members;
    walk_reading.depth = archive_depth_wanted();
    walk_reading.pick = nullptr;
    if (options.archives.types != 0 && member_choice_of_run(walk_choice))
        walk_reading.pick = &walk_choice;
    options.archives.context = &walk_reading;
    // The files the run writes into while it walks.
    const int written[] = {listing_descriptor(), output_stdout_fd, output_stderr_fd};
    static_assert(std::size(written) == std::size(written_files{}.file));
    for (size_t i = 0; i < std::size(written); ++i) {
        if (written[i] >= 0 && dir_identity_of(written[i], options.written.file[i]) != 0)
            options.written.file[i] = dir_identity{};
    }
    return options;
}

void fill_meta(file_entry& entry, const raw_meta& meta) {
    entry.size = (entry.attributes & attr_directory) ? 0 : meta.size;
    entry.host_mode = meta.mode;
    pack_local_time(meta.mtime, entry.write_date, entry.write_time);
    if (raw_meta_read_only(meta)) entry.attributes |= attr_read_only;
}

// The lazy metadata of an entry, read relative to its directory.
int load_meta_at(file_entry& entry) {
    raw_meta meta;
    if (dir_read_meta(entry.meta_dir_fd, entry.name.c_str(), meta) != 0) return -1;
    fill_meta(entry, meta);
    return 0;
}

// The metadata read ahead of the walk.
int load_meta_ahead(file_entry& entry) {
    fill_meta(entry, *entry.meta_ahead);
    return 0;
}

// The metadata of a subdirectory just entered, read from its descriptor.
int load_own_meta(file_entry& entry) {
    dir_identity id;
    raw_meta meta;
    if (dir_read_own_meta(entry.meta_dir_fd, id, meta) != 0) return -1;
    fill_meta(entry, meta);
    return 0;
}

// An entry that vanished before the read-ahead could fetch its metadata.
int load_meta_gone(file_entry&) {
    return -1;
}

// Reads the next entry of the current directory into walk_entry.
int next_entry(dir_item& item) {
    int rc = dir_walk_next(walk_state, item);
    if (rc == 0) {
        walk_entry.name.assign(item.name, item.name_len);
        walk_entry.attributes = item.is_dir ? uint32_t{attr_directory} : uint32_t{0};
        walk_entry.attributes |= hidden_bit_of(walk_entry.name);
        walk_entry.size = 0;
        walk_entry.host_mode = 0;
        walk_entry.write_date = 0;
        walk_entry.write_time = 0;
        walk_entry.meta_dir_fd = item.dir_fd;
        walk_entry.meta_ahead = item.meta;
        walk_entry.load_meta = item.meta_state == ahead_meta::read   ? load_meta_ahead
                               : item.meta_state == ahead_meta::gone ? load_meta_gone
                                                                     : load_meta_at;
    }
    return rc;
}

// Hands a file (or a directory handed over) to the command in place of its
// listing line, by its host path.
void run_on_file(const file_entry& entry, entry_kind kind) {
    static std::string host_path;  // kept from one file to the next
    if (!entry.host_path) {
        exec_file_without_path();
        return;
    }
    host_path.clear();
    if (kind == found) {
        append_host_child(host_path, *entry.host_path, entry.name);
    } else {
        host_path = *entry.host_path;
    }
    exec_file(host_path);
}

// Hands one subdirectory of the current directory to the listing and enters
// it: true when the walk now stands in it with its first entry read.
bool enter_subdir(dir_item& item) {
    dir_enter entered = dir_walk_enter(walk_state, walk_entry.name);
    if (entered.outcome == subdir_outcome::pass_over) return false;
    walk_entry.attributes = attr_directory | hidden_bit_of(walk_entry.name);
    walk_entry.load_meta = nullptr;
    if (entered.meta_later) {
        walk_entry.meta_dir_fd = dir_walk_fd(walk_state);
        walk_entry.load_meta = load_own_meta;
    } else {
        fill_meta(walk_entry, entered.meta);
    }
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
    if (g_filters.dirs_only) {
        if (exec_active()) {
            run_on_file(walk_entry, subdir);
        } else {
            listing_dir_line(walk_path, &walk_entry);
        }
    }
    if (g_debug) console_write("In do_dir Search-path=%s\r\n", console_quoted(walk_path).c_str());
    int rc = entered.rc;
    if (entered.outcome == subdir_outcome::entered) rc = next_entry(item);
    if (g_debug) console_write("rc from findfirst=%d\n", rc);
    if (rc == 0) {
        walk_path_lengths.push_back(walk_path.size());
        return true;
    }
    // On a machine shared with others a whole-disk search meets many of these:
    // they are counted and listed as ever, and said only when asked for.
    if (entered.outcome == subdir_outcome::cannot_search && g_settings.show_errors) {
        console_write("Cannot search %s (%s)\r\n", console_quoted(walk_path).c_str(),
                      std::strerror(entered.error));
    }
    if (entered.outcome == subdir_outcome::entered) dir_walk_leave(walk_state);
    cut_walk_path(parent_length);
    return false;
}

// The host path of the start directory, as the entries' host paths begin
// ("" for /): the host directory the walk started in, or the search path's.
bool start_host_path(const std::string& path, const std::string& host_dir, std::string& out) {
    if (host_dir.empty()) return host_search_path_dir(path, out) == dir_ok;
    out = host_dir == "/" ? std::string() : host_dir;
    return true;
}

// Where the archive dispatch hands each member of an archive the walk met.
void process_member(void*, const std::string& archive_path, file_entry& member) {
    process_entry(archive_path, member, entry_kind::member);
}

// Reads the current entry as an archive, when it is one, its descriptor
// counted in the walk's budget; when the system has none to give, the walk
// makes room and tries again rather than pass the archive over.
void read_archive(const std::string& dir_path, const dir_item& item) {
    if (item.members) {
        const member_lines& laid_out = item.members->laid_out;
        if (!laid_out.made) {
            archive_hand_on(dir_path, walk_entry, *item.members, process_member, nullptr);
        } else if (laid_out.examined != 0) {
            hand_on_laid_out(dir_path + "\\" + walk_entry.name, laid_out);
        }
        return;
    }
    if (!archive_wanted(walk_entry.name)) return;
    for (;;) {
        dir_walk_hold_file(walk_state);
        archive_read rc = archive_dispatch(dir_path, walk_entry, dir_walk_fd(walk_state),
                                           process_member, nullptr);
        dir_walk_release_file(walk_state);
        if (rc != archive_read::no_descriptors) return;
        if (!dir_walk_out_of_descriptors(walk_state)) return;
    }
}

}  // namespace

int do_dir(const std::string& path, const std::string& host_dir) {
    if (g_debug) console_write("In do_dir Search-path=%s\r\n", console_quoted(path).c_str());
    dir_item item;
    stop_walk_at_exit_once();
    int rc = dir_walk_start(walk_state, path, walk_options(host_dir));
    // Why the start directory cannot be searched; a start that could be but
    // then gives no entry has been searched.
    int why = 0;
    if (rc != 0) why = walk_state.start_error != 0 ? walk_state.start_error : -1;
    if (rc == 0) rc = next_entry(item);
    if (g_debug) console_write("rc from findfirst=%d\n", rc);
    if (rc != 0) {
        dir_walk_end(walk_state);
        return why;
    }
    walk_path = path;
    walk_entry.host_path = nullptr;
    bool host_paths = listing_shows_host_paths() || listing_links_names() || exec_active();
    if (host_paths && start_host_path(path, host_dir, walk_host)) {
        walk_entry.host_path = &walk_host;
        walk_host_start = walk_host.size();
        walk_path_start = walk_path.size();
    }
    walk_path_lengths.clear();
    walk_path_lengths.push_back(walk_path.size());

    for (;;) {
        // "." and ".." (and with dot-names=skip every dot-name) are neither
        // examined, read as archives, nor entered; nor is a directory that
        // --skip-dir or skip-dirs names, which is never opened.
        bool passed_over = dot_name_passed_over(walk_entry.name, g_settings.skip_dot_names) ||
                           ((walk_entry.attributes & attr_directory) &&
                            dir_walk_skips(walk_state, walk_entry.name));
        if (!g_filters.dirs_only && !passed_over) {
            process_entry(walk_path, walk_entry, found);
            // Only a search with archives looks at the entry again.
            if (g_settings.compressed_search != 0) read_archive(walk_path, item);
        }
        if ((walk_entry.attributes & attr_directory) && !passed_over && enter_subdir(item)) {
            continue;
        }
        for (;;) {
            rc = next_entry(item);
            if (g_debug) console_write("rc from findnext=%d\n", rc);
            if (rc == 0) break;
            if (walk_path_lengths.size() == 1) {
                dir_walk_end(walk_state);
                return 0;
            }
            dir_walk_leave(walk_state);
            walk_path_lengths.pop_back();
            cut_walk_path(walk_path_lengths.back());
        }
    }
}

bool can_search(const std::string& path) {
    int fd = -1;
    if (host_open_search_path(path, fd) != dir_ok) return false;
    dir_identity id;
    int rc = dir_searchable(fd, id);
    dir_close(fd);
    return rc == dir_ok;
}

void process_entry(const std::string& path, file_entry& entry, entry_kind kind) {
    if ((entry.attributes & attr_directory) && kind != subdir) return;
    if (dot_name_passed_over(entry.name, g_settings.skip_dot_names)) return;
    if (kind == member && g_settings.skip_dot_names && has_dot_directory(entry.member_path)) return;
    if (kind == member && member_below_skipped_dir(entry.member_path, g_settings.skip_dirs)) return;
    ++g_stats.files_processed;
    if (!select_entry(path, entry, kind)) return;
    if (entry_ensure_meta(entry) != 0) return;
    // Archive members are counted, never handed to a command.
    if (exec_active()) {
        if (kind != member) run_on_file(entry, kind);
    } else if (!g_settings.no_list) {
        listing_entry(path, entry, kind);
    }
    ++g_stats.files_found;
    g_stats.total_size += entry.size;
}
