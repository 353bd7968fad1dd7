// Directories read ahead of the walk by a few threads: each subdirectory the
// walk will enter is opened, its first batch of entries read and the metadata
// of the entries the walk will want fetched, while the walk itself goes on in
// its own order. The walk takes a directory's result when it gets there, or
// reads it itself when no thread has; what it sees is the same either way.
//
// At most `window` directories are read ahead and not yet taken, so memory and
// open descriptors stay bounded whatever the tree.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/dir_io.h"

// 1 when the walk will want the metadata of an entry of this name; called
// from the reading threads, so it must only read what stays fixed during a walk.
using wants_meta_fn = int (*)(const char* name, size_t len);

enum ahead_state : uint8_t {
    ahead_none = 0,    // metadata not read ahead
    ahead_meta = 1,    // meta holds it
    ahead_failed = 2,  // it could not be read: the entry vanished
    ahead_wanted = 3,  // to be read with its chunk
};

// Directories this deep or deeper are never read ahead: the batches held for
// the levels above the walk's own stay bounded in a tree of any depth.
constexpr uint32_t prefetch_max_depth = 32;

// Where a directory comes in the walk's depth-first order: on the way down to
// it, the index of each directory among its parent's subdirectories. The
// threads read the queued directory that comes first.
struct walk_position {
    uint32_t step[prefetch_max_depth] = {};
    uint32_t length = 0;
};

// One entry of a batch read ahead, in the batch's order. is_dir and skip are
// set before the job is done; state and meta may be filled later by the
// entry's chunk (see prefetch_entry_ready).
struct ahead_entry {
    uint8_t is_dir = 0;
    uint8_t skip = 0;  // the entry's type could not be read: not handed out
    uint8_t state = ahead_none;
    uint32_t offset = 0;  // of its record in the batch
    raw_meta meta;
};

struct dir_job;

// The metadata of a run of entries of a large directory, read by any thread
// once the directory itself is done, so that the walk does not wait for one
// thread to read thousands.
struct meta_chunk {
    std::atomic<int> state{0};  // queued, running, done; or taken by the walk
    uint32_t first = 0;         // entries first .. end-1
    uint32_t end = 0;
    dir_job* job = nullptr;
};

struct dir_job {
    // What to read: the subdirectory name of parent_fd, entered as the walk would.
    int parent_fd = -1;
    uint64_t parent_dev = 0;
    uint64_t start_dev = 0;
    int one_device = 0;
    std::string name;
    walk_position position;  // its length is the walk's level index of the directory
    // What was found; read only once the job is taken.
    subdir_open open;
    long batch_len = 0;  // bytes of the first batch, 0 at the end, -1 on an error
    int batch_errno = 0;
    int complete = 0;  // the batch holds the directory's last entry
    std::unique_ptr<char[]> batch;
    std::unique_ptr<ahead_entry[]> entries;
    std::vector<std::unique_ptr<dir_job>> children;  // its subdirectories, in batch order
    std::unique_ptr<meta_chunk[]> chunks;            // for a large batch, else null
    uint32_t chunk_count = 0;
    int chunks_busy = 0;        // chunks being read by a thread; under the pool's lock
    std::atomic<int> state{0};  // queued, running or done
};

constexpr uint32_t chunk_entries = 128;  // entries per meta_chunk

// Readies the threads for a walk. threads below 2 read nothing ahead.
void prefetch_configure(int threads, int window, wants_meta_fn wants_meta);

// 1 when directories are read ahead.
int prefetch_enabled();

// Queues a job for every subdirectory of a batch the walk read itself in the
// directory at parent; they are appended to children.
void prefetch_queue_batch(std::vector<std::unique_ptr<dir_job>>& children, const char* batch,
                          size_t len, int parent_fd, uint64_t parent_dev, int one_device,
                          uint64_t start_dev, const walk_position& parent);

// The position of the next subdirectory entered below parent, whose children
// list has `index` entries before it.
walk_position prefetch_child_position(const walk_position& parent, size_t index);

// Waits until the job is done (reading it in this thread when no other has
// begun it) and gives it back to the walk, which then owns its descriptor.
void prefetch_take(dir_job& job);

// 1 when the state and meta of entry i of a taken job may be read: its chunk
// is done, or is read now by the walk itself; 0 while another thread reads it.
int prefetch_entry_ready(dir_job& job, uint32_t i);

// Before a taken job's batch is freed: no thread reads its chunks any more.
void prefetch_release(dir_job& job);

// Drops jobs[from..] and everything below them, closing what they opened.
void prefetch_cancel(std::vector<std::unique_ptr<dir_job>>& jobs, size_t from);
