// The directory search under the walk: one open directory per level of depth,
// entries in the directory's own order, metadata fetched only when asked for.
//
// Every level works relative to its parent's descriptor, so paths of any length
// are walked. At most fd_budget directories are open at once: past that the
// shallowest open level is closed, and reopened through ".." of its child (its
// device and inode checked) when the walk comes back to it. The top levels keep
// a read buffer each; deeper levels share one and read again from their offset.
//
// With more than one walk thread, the subdirectories are opened and read ahead
// (host/dir_prefetch.h); the walk takes what was read when it enters them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/dir_prefetch.h"
#include "search/entry.h"

struct dir_level {
    int fd = -1;          // the open directory; -1 while closed for the budget
    uint64_t dev = 0;     // device and inode, to check a reopened directory
    uint64_t ino = 0;     // 0 until the level is first closed for the budget
    int64_t resume = 0;   // directory offset after the last entry handed out
    char* buf = nullptr;  // where this level's batch of entries is read
    uint32_t pos = 0;     // bytes of the batch handed out
    uint32_t len = 0;     // bytes in the batch
    int buffered = 0;     // buf holds this level's batch
    int seek = 0;         // the descriptor must first go back to resume
    int at_end = 0;       // no more entries
    int pending_rc = 0;   // what the next read returns: the read ahead met the end or an error
    // The directory read ahead: while set, buf is its first batch and its
    // entries carry what was read of each entry.
    std::unique_ptr<dir_job> ahead;
    uint32_t ahead_index = 0;                        // the next of ahead's entries
    std::vector<std::unique_ptr<dir_job>> children;  // subdirectories read ahead, in order
    size_t next_child = 0;                           // the first child not yet entered
    walk_position position;                          // where it comes in the walk's order
};

struct dir_walk {
    std::vector<dir_level> levels;  // 0 is the start directory; depth are in use
    size_t depth = 0;
    size_t closed_prefix = 0;  // levels 0 .. closed_prefix-1 are closed for the budget
    std::vector<std::unique_ptr<char[]>> buffers;  // one per top level, kept for the next walk
    std::unique_ptr<char[]> shared;                // the buffer of the deeper levels
    size_t shared_owner = SIZE_MAX;                // level whose batch is in shared
    int open_count = 0;                            // directories open now
    int fd_budget = 0;                             // directories that may be open at once
    uint64_t start_dev = 0;                        // the file system the walk stays on
    int one_device = 0;  // every directory of a mount has its device: see dir_walk_enter
    int no_openat2 = 0;  // the kernel refused openat2 once; not tried again
    int threads = 1;     // walk threads; 1 reads nothing ahead
    wants_meta_fn wants_meta = nullptr;          // which entries' metadata to read ahead
    const ahead_entry* current_ahead = nullptr;  // what was read ahead of the last entry
};

// An entry as the search returns it; name stays valid until the next call.
struct dir_item {
    const char* name = nullptr;
    size_t name_len = 0;
    int is_dir = 0;  // a real directory (a link never is)
};

// Starts at the directory of a search path (E: or E:\DOCS): 0, or a code of
// host/start_point.h when it cannot be searched.
int dir_walk_start(dir_walk& walk, const std::string& search_path);

// The next entry of the current directory: 0 with item filled, 18 after the
// last one, another code when the directory cannot be read further.
int dir_walk_next(dir_walk& walk, dir_item& item);

// Enters the subdirectory entry.name of the current directory and fills the
// entry's metadata, or sets it up to be read lazily from the new directory. 0: entered, it is now
// the current directory. A code: it could not be opened (not entered). dir_pass_over: not to be
// entered or counted.
int dir_walk_enter(dir_walk& walk, file_entry& entry);

// Goes back from the current directory to its parent.
void dir_walk_leave(dir_walk& walk);

// Closes whatever is still open.
void dir_walk_end(dir_walk& walk);

// The open descriptor of the current directory.
inline int dir_walk_fd(const dir_walk& walk) {
    return walk.levels[walk.depth - 1].fd;
}

// Sets entry up to read its metadata lazily from the current directory.
void dir_walk_lazy_entry(const dir_walk& walk, file_entry& entry);
