// The directory walk's engine: one open directory per level of depth, entries
// in the directory's own order, metadata fetched only when asked for.
//
// Every level works relative to its parent's descriptor, so paths of any length
// are walked. The walk's levels count in a budget of open directories
// (walk/fd_budget.h): past it, the shallowest open level is closed, and
// reopened through ".." of its child (its device and inode checked) when the
// walk comes back to it. The top levels keep a read buffer each; deeper
// levels share one and read again from their offset.
//
// With more than one walk thread, the subdirectories are opened and read ahead
// by threads with descriptors of their own (walk/read_ahead.h); the walk takes
// what was read when it enters them, and opens such a directory itself only
// when it needs to read through it (dir_walk_open_fd): again by its name
// below its parent, while it is still the directory that was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dir_io.h"
#include "walk/dir_skip.h"
#include "walk/fd_budget.h"
#include "walk/read_ahead.h"

// The directory of a level and where its reading stands.
struct level_dir {
    // The open directory; empty while closed for the budget, or until the
    // walk needs a directory the read-ahead read (opened then).
    counted_fd fd;
    dir_identity id;       // to know it again when it is reopened; ino 0 when not read
    uint64_t serial = 0;   // the read-ahead's name of it
    uint32_t name_at = 0;  // its name in the walk's path: name_at .. path_end
    uint32_t path_end = 0;
    int64_t resume = 0;   // directory offset after the last entry handed out
    bool seek = false;    // the descriptor must first go back to resume
    bool reread = false;  // and the batch read there holds entries handed out before
    bool closed = false;  // closed for the budget
    bool gone = false;    // it could not be opened again: another directory lies there now
    bool at_end = false;  // no more entries
};

// The batch of entries being handed out.
struct level_batch {
    char* buf = nullptr;    // the level's buffer, or the batch of the job it took
    uint32_t pos = 0;       // bytes of the batch handed out
    uint32_t len = 0;       // bytes in the batch
    bool buffered = false;  // buf holds this level's batch
    int pending_rc = 0;     // what the next read returns: the read-ahead met the end or an error
};

// What was read ahead of the level and below it.
struct level_ahead {
    ahead_job_ptr taken;    // while set, the batch is its first batch
    uint32_t index = 0;     // the next of taken's entries
    bool complete = false;  // taken's batch holds the last entry
    ahead_list children;    // subdirectories read ahead, in order
    size_t next_child = 0;  // the first child not yet entered
    size_t child_base = 0;  // subdirectories of the batches before children's
    // taken's entry whose members the walk handed out last; UINT32_MAX: none.
    uint32_t members_out = UINT32_MAX;
    // The batch's subdirectories from this offset on are not queued: the
    // read-ahead had no room for them. UINT32_MAX: none left out.
    uint32_t unqueued_from = UINT32_MAX;
    walk_position position;  // where the level comes in the walk's order
};

struct dir_level {
    level_dir dir;
    level_batch batch;
    level_ahead ahead;
};

// What a walk needs to know of its caller.
struct dir_walk_options {
    int threads = 1;         // walk threads; 1 reads nothing ahead
    meta_wanted wanted;      // which entries' metadata to read ahead
    written_files written;   // the files the run writes, whose metadata is never read ahead
    int skip_dot_names = 0;  // the caller passes over every dot-name, not only . and ..
    archive_ahead archives;  // which entries' members to read ahead
    dir_skip skip;           // the subdirectories neither the walk nor the read-ahead enters
    const dir_calls* calls = &host_dir_calls;  // the directory calls; outlive the walk
    std::string start_dir;  // a host directory to start in; then the search path only names it
};

struct dir_walk {
    fd_budget budget;               // limit set from the open-file limit; outlives ahead
    read_ahead_ptr ahead;           // made by the first walk with threads; ends after the levels
    bool reading_ahead = false;     // this walk uses ahead
    std::vector<dir_level> levels;  // 0 is the start directory; depth are in use
    size_t depth = 0;
    size_t pinned = SIZE_MAX;  // a level whose descriptor is being opened below: kept open
    // The path of the current level below the start, names joined by "/".
    std::string path;
    std::string start_path;  // the start directory's host path, for opening it again
    std::vector<std::unique_ptr<char[]>> buffers;  // one per top level, kept for the next walk
    std::unique_ptr<char[]> shared;                // the buffer of the deeper levels
    size_t shared_owner = SIZE_MAX;                // level whose batch is in shared
    int open_count = 0;                            // the levels' directories open now
    uint64_t start_dev = 0;                        // the file system the walk stays on
    bool one_device = false;  // every directory of the mount has its device: see dir_open_subdir
    bool no_openat2 = false;  // the kernel refused openat2 once; not tried again
    int start_error = 0;      // why the last start failed: errno, or 0 when no drive was there
    dir_skip skip;            // the start's options.skip, for dir_walk_skips
    const dir_calls* calls = &host_dir_calls;  // the start's options.calls

    dir_walk() = default;
    dir_walk(const dir_walk&) = delete;
    dir_walk& operator=(const dir_walk&) = delete;
    ~dir_walk();
};

// An entry as the walk returns it; what it points to stays valid until the
// next dir_walk_next, dir_walk_leave or dir_walk_end.
struct dir_item {
    const char* name = nullptr;
    size_t name_len = 0;
    bool is_dir = false;                          // a real directory (a link never is)
    ahead_meta meta_state = ahead_meta::unknown;  // read: meta holds it; gone: it vanished
    const raw_meta* meta = nullptr;
    const member_list* members = nullptr;  // an archive's, read ahead; null: not read
};

// Starts at the directory of a search path (E: or E:\DOCS), or at
// options.start_dir when that is set: 0, or a code of host/start_point.h when
// it cannot be searched, with walk.start_error saying why.
int dir_walk_start(dir_walk& walk, const std::string& search_path, const dir_walk_options& options);

// The next entry of the current directory: dir_ok with item filled,
// dir_no_more_files after the last one, another code when the directory
// cannot be read further.
int dir_walk_next(dir_walk& walk, dir_item& item);

// What entering a subdirectory of the current directory found: with entered,
// it is now the current directory. Unless passed over, meta is the
// subdirectory's own, or with meta_later not read yet (dir_read_own_meta of
// dir_walk_open_fd reads it); with cannot_search, rc says why.
struct dir_enter {
    subdir_outcome outcome = subdir_outcome::pass_over;
    int rc = 0;
    int error = 0;  // with cannot_search, the system's error number
    bool meta_later = false;
    raw_meta meta;
};
dir_enter dir_walk_enter(dir_walk& walk, const std::string& name);

// Whether the caller must pass over the subdirectory name of the current
// directory: the read-ahead has not opened it, and dir_walk_enter must not
// be asked to.
inline bool dir_walk_skips(const dir_walk& walk, std::string_view name) {
    return !walk.skip.patterns.empty() && dir_skip_names(walk.skip, name);
}

// Goes back from the current directory to its parent.
void dir_walk_leave(dir_walk& walk);

// Closes whatever is still open.
void dir_walk_end(dir_walk& walk);

// A file the caller opens beside the walk's directories (an archive) counts
// in the budget while it is open: room is made for it before, and it is
// handed back after it is closed.
void dir_walk_hold_file(dir_walk& walk);
void dir_walk_release_file(dir_walk& walk);

// The system had no descriptor for such a file though the budget had room:
// the budget shrinks to what is open and one descriptor or more is freed;
// false when nothing could be freed, so that trying again is in vain.
bool dir_walk_out_of_descriptors(dir_walk& walk);

// As the process ends, from wherever the walk stands: stops the read-ahead
// (its threads joined, nothing opened after it) and closes everything. The
// walk is not used again.
void dir_walk_stop(dir_walk& walk);

// The descriptor of the current directory, for reading its entries'
// metadata and archives: opened when the walk has none yet, -1 when it
// cannot be opened again. Valid until the walk moves on.
int dir_walk_open_fd(dir_walk& walk);
