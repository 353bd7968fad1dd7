// The directory calls of the walk and of its reading threads, as a table, so
// that a test can say "the third open fails for want of descriptors" or "this
// entry is gone by the time its metadata is read" instead of racing real
// threads. A walk uses host_dir_calls unless its options name another table;
// every function must be safe to call on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/dir_io.h"

struct dir_calls {
    subdir_open (*open_subdir)(int parent_fd, const dir_identity& parent, const char* name,
                               bool one_device, uint64_t start_dev) = dir_open_subdir;
    parent_open (*open_parent)(int fd, const dir_identity& id) = dir_open_parent;
    long (*read_batch)(int fd, char* buf, size_t size) = dir_read_batch;
    int (*entry_is_dir)(int dir_fd, const linux_dirent64& entry) = dir_entry_is_dir;
    int (*read_meta)(int dir_fd, const char* name, raw_meta& meta) = dir_read_meta;
};

// The system's own calls (host/dir_io.h).
inline const dir_calls host_dir_calls{};
