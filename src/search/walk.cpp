// The directory walk: depth first, in pre-order, in each directory's own order,
// with every entry handed to process_entry and then to the archive dispatch.
#include "search/walk.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive_types.h"
#include "archive/dispatch.h"
#include "base/check.h"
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

// What the reading threads read archives by.
struct member_reading {
    int depth = 1;                        // archive levels read
    const member_choice* pick = nullptr;  // the members picked and laid out by it; null: not
};

// Who owns what: the driver owns a run's search_walk (search_walk_create) and
// hands it to every do_dir, and only the walk's thread uses it, but for rule,
// choice and reading: the reading threads read those through the pointers
// the walk's options give them, from a walk's start until it has ended, and
// the walk's thread writes them only as a walk starts, before any thread is
// handed them.
struct search_walk {
    // The levels, buffers and strings are kept from one search path to the
    // next, so that a walk allocates nothing per entry.
    dir_walk dirs;
    std::string path;                  // the directory being walked, as displayed
    std::vector<size_t> path_lengths;  // path's length at each level: the depth is its size
    file_entry entry;                  // each search result overwrites it
    // path on the host, as the entries' host_path, while the listing shows
    // host paths. Below the start it grows and shrinks with path: the same
    // names, "/" for "\\", so its length is path's plus a fixed difference.
    std::string host;
    size_t host_start = 0;   // host's length at the start directory
    size_t path_start = 0;   // path's length there
    std::string exec_path;   // the host path handed to a command, kept from one file to the next
    pick_rule rule;          // the files this walk keeps, built when it starts
    member_choice choice;    // how the reading threads pick members by rule
    member_reading reading;  // what the reading threads read archives by
};

namespace {

// The walk of the run, for the exit hook alone, which takes no argument.
// Set and read on the program's own thread.
search_walk* live_walk = nullptr;

// However the process ends through exit (the listing's reader gone, the
// listing lost) while a run walks, the read-ahead stops first: no directory
// is opened after that, the threads are joined and the descriptors closed. A
// signal that ends the process ends the threads with it.
void stop_walk_at_exit() {
    if (live_walk) dir_walk_stop(live_walk->dirs);
}

// Cuts the walk's path back to a parent's length, and its host path with it.
void cut_walk_path(search_walk& walk, size_t length) {
    walk.path.resize(length);
    if (walk.entry.host_path) walk.host.resize(walk.host_start + length - walk.path_start);
}

// For the reading threads: archive_types.h's test and the dispatch's reader.
int archive_is_of(std::string_view name, uint64_t types) {
    archive_type type;
    return archive_type_of(name, types, type);
}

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

// What the walk is told of this search: which entries' metadata it will
// fetch (those of the files the walk's rule may keep), how archives are read
// and members picked, and the files the run writes.
dir_walk_options walk_options(search_walk& walk, const std::string& host_dir) {
    dir_walk_options options;
    options.start_dir = host_dir;
    options.threads = g_settings.walk_threads;
    pick_rule_of_run(walk.rule);
    options.wanted.rule = &walk.rule;
    options.skip_dot_names = g_settings.skip_dot_names;
    options.skip.patterns = g_settings.skip_dirs;
    options.skip.matches = skip_pattern_matches;
    archive_prepare_reading();
    options.archives.types = archive_types_wanted();
    options.archives.is_archive = archive_is_of;
    options.archives.read = read_members;
    walk.reading.depth = archive_depth_wanted();
    walk.reading.pick = nullptr;
    if (options.archives.types != 0 && member_choice_of_run(walk.rule, walk.choice))
        walk.reading.pick = &walk.choice;
    options.archives.context = &walk.reading;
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

// The directory the walk stands in, for an entry's lazy fetch: the walk
// hands out the next entry only after the fetch, or never fetches it.
int current_dir_fd(void* walk) {
    return dir_walk_open_fd(*static_cast<dir_walk*>(walk));
}

// The lazy metadata of an entry, read relative to its directory.
int load_meta_at(file_entry& entry) {
    raw_meta meta;
    int dir_fd = entry_meta_dir_fd(entry);
    if (dir_fd < 0 || dir_read_meta(dir_fd, entry.name.c_str(), meta) != 0) return -1;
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
    int dir_fd = entry_meta_dir_fd(entry);
    if (dir_fd < 0 || dir_read_own_meta(dir_fd, id, meta) != 0) return -1;
    fill_meta(entry, meta);
    return 0;
}

// An entry that vanished before the read-ahead could fetch its metadata.
int load_meta_gone(file_entry&) {
    return -1;
}

// Reads the next entry of the current directory into the walk's entry.
int next_entry(search_walk& walk, dir_item& item) {
    int rc = dir_walk_next(walk.dirs, item);
    if (rc == 0) {
        file_entry& entry = walk.entry;
        entry.name.assign(item.name, item.name_len);
        entry.attributes = item.is_dir ? uint32_t{attr_directory} : uint32_t{0};
        entry.attributes |= hidden_bit_of(entry.name);
        entry.size = 0;
        entry.host_mode = 0;
        entry.write_date = 0;
        entry.write_time = 0;
        entry.meta_dir = current_dir_fd;
        entry.meta_dir_owner = &walk.dirs;
        entry.meta_ahead = item.meta;
        entry.load_meta = item.meta_state == ahead_meta::read   ? load_meta_ahead
                          : item.meta_state == ahead_meta::gone ? load_meta_gone
                                                                : load_meta_at;
    }
    return rc;
}

// Hands a file (or a directory handed over) to the command in place of its
// listing line, by its host path.
void run_on_file(search_walk& walk, const file_entry& entry, entry_kind kind) {
    if (!entry.host_path) {
        exec_file_without_path();
        return;
    }
    std::string& host_path = walk.exec_path;
    host_path.clear();
    if (kind == entry_kind::found) {
        append_host_child(host_path, *entry.host_path, entry.name);
    } else {
        host_path = *entry.host_path;
    }
    exec_file(host_path);
}

// Hands one subdirectory of the current directory to the listing and enters
// it: true when the walk now stands in it with its first entry read.
bool enter_subdir(search_walk& walk, dir_item& item) {
    file_entry& entry = walk.entry;
    dir_enter entered = dir_walk_enter(walk.dirs, entry.name);
    if (entered.outcome == subdir_outcome::pass_over) return false;
    entry.attributes = attr_directory | hidden_bit_of(entry.name);
    entry.load_meta = nullptr;
    if (entered.meta_later) {
        entry.meta_dir = current_dir_fd;
        entry.meta_dir_owner = &walk.dirs;
        entry.load_meta = load_own_meta;
    } else {
        fill_meta(entry, entered.meta);
    }
    size_t parent_length = walk.path.size();
    walk.path += '\\';
    walk.path += entry.name;
    if (entry.host_path) {
        walk.host += '/';
        walk.host += entry.name;
    }
    ++g_stats.dirs_processed;
    if (g_filters.with_dirs) {
        entry.name.clear();
        process_entry(walk, walk.path, entry, entry_kind::subdir);
    }
    if (g_filters.dirs_only) {
        if (exec_active()) {
            run_on_file(walk, entry, entry_kind::subdir);
        } else {
            listing_dir_line(walk.path, &entry);
        }
    }
    if (g_debug) console_write("In do_dir Search-path=%s\r\n", console_quoted(walk.path).c_str());
    int rc = entered.rc;
    if (entered.outcome == subdir_outcome::entered) rc = next_entry(walk, item);
    if (g_debug) console_write("rc from findfirst=%d\n", rc);
    if (rc == 0) {
        walk.path_lengths.push_back(walk.path.size());
        VEK_ASSERT(walk.path_lengths.size() == walk.dirs.depth);
        return true;
    }
    // On a machine shared with others a whole-disk search meets many of these:
    // they are counted and listed as ever, and said only when asked for.
    if (entered.outcome == subdir_outcome::cannot_search && g_settings.show_errors) {
        console_write("Cannot search %s (%s)\r\n", console_quoted(walk.path).c_str(),
                      std::strerror(entered.error));
    }
    if (entered.outcome == subdir_outcome::entered) dir_walk_leave(walk.dirs);
    cut_walk_path(walk, parent_length);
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
void process_member(void* context, const std::string& archive_path, file_entry& member) {
    process_entry(*static_cast<search_walk*>(context), archive_path, member, entry_kind::member);
}

// Reads the current entry as an archive, when it is one, its descriptor
// counted in the walk's budget; when the system has none to give, the walk
// makes room and tries again rather than pass the archive over.
void read_archive(search_walk& walk, const dir_item& item) {
    const std::string& dir_path = walk.path;
    file_entry& entry = walk.entry;
    if (item.members) {
        const member_lines& laid_out = item.members->laid_out;
        if (!laid_out.made) {
            archive_hand_on(dir_path, entry, *item.members, process_member, &walk);
        } else if (laid_out.examined != 0) {
            hand_on_laid_out(dir_path + "\\" + entry.name, laid_out);
        }
        return;
    }
    if (!archive_wanted(entry.name)) return;
    for (;;) {
        dir_walk_hold_file(walk.dirs);
        // Through the walk's descriptor of the directory, never by its path:
        // one that is another directory now is read no further.
        int dir_fd = dir_walk_open_fd(walk.dirs);
        if (dir_fd < 0) {
            dir_walk_release_file(walk.dirs);
            return;
        }
        archive_read rc = archive_dispatch(dir_path, entry, dir_fd, process_member, &walk);
        dir_walk_release_file(walk.dirs);
        if (rc != archive_read::no_descriptors) return;
        if (!dir_walk_out_of_descriptors(walk.dirs)) return;
    }
}

}  // namespace

void search_walk_free::operator()(search_walk* walk) const {
    if (live_walk == walk) live_walk = nullptr;
    delete walk;
}

search_walk_ptr search_walk_create() {
    search_walk_ptr walk(new search_walk);
    live_walk = walk.get();
    register_exit_hook(exit_phase::stop_work, stop_walk_at_exit);
    return walk;
}

int do_dir(search_walk& walk, const std::string& path, const std::string& host_dir) {
    if (g_debug) console_write("In do_dir Search-path=%s\r\n", console_quoted(path).c_str());
    dir_item item;
    int rc = dir_walk_start(walk.dirs, path, walk_options(walk, host_dir));
    // Why the start directory cannot be searched; a start that could be but
    // then gives no entry has been searched.
    int why = 0;
    if (rc != 0) why = walk.dirs.start_error != 0 ? walk.dirs.start_error : -1;
    if (rc == 0) rc = next_entry(walk, item);
    if (g_debug) console_write("rc from findfirst=%d\n", rc);
    if (rc != 0) {
        dir_walk_end(walk.dirs);
        return why;
    }
    file_entry& entry = walk.entry;
    walk.path = path;
    entry.host_path = nullptr;
    bool host_paths = listing_shows_host_paths() || listing_links_names() || exec_active();
    if (host_paths && start_host_path(path, host_dir, walk.host)) {
        entry.host_path = &walk.host;
        walk.host_start = walk.host.size();
        walk.path_start = walk.path.size();
    }
    walk.path_lengths.clear();
    walk.path_lengths.push_back(walk.path.size());

    for (;;) {
        // "." and ".." (and with dot-names=skip every dot-name) are neither
        // examined, read as archives, nor entered; nor is a directory that
        // --skip-dir or skip-dirs names, which is never opened.
        bool passed_over =
            dot_name_passed_over(entry.name, g_settings.skip_dot_names) ||
            ((entry.attributes & attr_directory) && dir_walk_skips(walk.dirs, entry.name));
        if (!g_filters.dirs_only && !passed_over) {
            process_entry(walk, walk.path, entry, entry_kind::found);
            // Only a search with archives looks at the entry again.
            if (g_settings.compressed_search != 0) read_archive(walk, item);
        }
        if ((entry.attributes & attr_directory) && !passed_over && enter_subdir(walk, item)) {
            continue;
        }
        for (;;) {
            rc = next_entry(walk, item);
            if (g_debug) console_write("rc from findnext=%d\n", rc);
            if (rc == 0) break;
            if (walk.path_lengths.size() == 1) {
                dir_walk_end(walk.dirs);
                return 0;
            }
            dir_walk_leave(walk.dirs);
            walk.path_lengths.pop_back();
            VEK_ASSERT(walk.path_lengths.size() == walk.dirs.depth);
            cut_walk_path(walk, walk.path_lengths.back());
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

void process_entry(search_walk& walk, const std::string& path, file_entry& entry, entry_kind kind) {
    if ((entry.attributes & attr_directory) && kind != entry_kind::subdir) return;
    if (dot_name_passed_over(entry.name, g_settings.skip_dot_names)) return;
    if (kind == entry_kind::member && g_settings.skip_dot_names &&
        has_dot_directory(entry.member_path))
        return;
    if (kind == entry_kind::member &&
        member_below_skipped_dir(entry.member_path, g_settings.skip_dirs))
        return;
    ++g_stats.files_processed;
    if (!select_entry(walk.rule, path, entry, kind)) return;
    if (entry_ensure_meta(entry) != 0) return;
    // Archive members are counted, never handed to a command.
    if (exec_active()) {
        if (kind != entry_kind::member) run_on_file(walk, entry, kind);
    } else if (!g_settings.no_list) {
        listing_entry(path, entry, kind);
    }
    ++g_stats.files_found;
    g_stats.total_size += entry.size;
}
