// The records the parts of the read-ahead share (private to src/walk/): a job
// and its entries, the read-ahead itself, and who owns each of them.
//
// The parts: job_queue (the order in which directories are read, pure data),
// reader_pool (the threads: start, sleep, wake, stop), job_runner (the
// system calls: open, read a batch, metadata, archives), reader_table (a
// thread's own table of descriptors), ahead_memory and fd_budget (what is
// held), handover (what the walk is done with, freed off its way), and
// read_ahead.cpp, which decides who does what when.
//
// Who owns what, and which lock guards it:
// - A job is created by the thread that read its parent's batch (the walk, or
//   a reading thread; or the walk later, for the subdirectories of a batch
//   that had no room in the queue when it was read; or the walk, for a batch
//   of a directory it reads without a job of its own, its start directory's
//   first above all, which it reads at once as a job) and owned by one
//   ahead_job_ptr at a time: its parent's children list (in a job, then in
//   the walk's level), then the level that took it. The queue links jobs
//   that are queued or being read, under the lock; a job leaves it (under
//   the lock) before its owner may free it: when it is done, or dropped while
//   queued.
// - A job's state moves queued -> running -> done, or running -> abandoned,
//   under the lock, checked at each change (job_set_state). A job the walk
//   takes while a thread still reads it, with nothing else to read
//   meanwhile, is abandoned: the walk lets go of it and reads the directory
//   itself. The thread then owns it: it takes it off the queue without
//   linking its children (never queued), and frees them and the job. The
//   walk abandons a job only once it has been read for a while
//   (read_ahead.cpp): reading a directory twice costs more than a wait.
// - A job's fields describing what to read are written before it is queued
//   and never again. Its results (open, fd, batch, entries, children,
//   chunks) are written by the one thread that runs it; the walk reads them
//   only after it has seen done (acquire), and then alone, except for entry
//   metadata below. The one that runs a job is a reading thread, or the
//   walk: for a batch of a directory it has open (read_ahead_batch), and,
//   while it waits, for the first queued job when that is a subdirectory of
//   the directory it stands in.
// - Descriptors never pass from one thread to another. A reading thread
//   opens, reads and closes in a table of its own (reader_table.h), found
//   again by serial or path, never through another's descriptor; what it
//   keeps open there is its own, counted in its own budget. The walk's
//   descriptors are counted in the walk's fd_budget and closed by the walk
//   alone: those of its levels, of a job it read itself (fd: the job's until
//   the walk takes it, then the level's; closed as the walk drops a job it
//   never took, before the job is handed over), and of the archives it reads
//   for a batch it reads itself. A job read by a thread hands the walk no
//   descriptor: the level opens the directory again when it needs one.
// - Jobs and members the walk is done with wait in walk_retired (the walk's
//   alone), then in retired_items (under retire_lock, which is never held
//   with the other) until a thread frees them, or the walk does: when every
//   thread sleeps, and when the read-ahead stops. A retired job has left
//   the queue, has no children, no descriptor and no thread inside its
//   chunks.
// - The metadata of a large batch is read in chunks, queued under the lock
//   once the job is done, each read through the job's directory in the
//   reading thread's own table. Each entry is claimed on its own by moving
//   its state from wanted to reading (compare and exchange) by a thread
//   reading its chunk or by the walk; the claimer alone writes the entry's
//   state, then (a thread) its meta and read or failed, or (the walk) left,
//   for its caller to read (release). chunks_busy counts the threads
//   inside a job's chunks, under the lock (at most max_threads_per_directory);
//   the walk frees the job only once it is 0.
// - An archive among a job's entries is claimed the same way (its archive
//   state from wanted to reading); the claimer alone reads the archive, with a
//   count claimed in the budget for its descriptor, and writes the entry's
//   members, then the state (release). The members are the job's and counted
//   in held_bytes (through member_bytes) until it is freed. The walk claims
//   an archive no thread came to and reads it itself; for one a thread reads
//   it sleeps on finished, which the thread signals at the end of its chunk.
//   A list of members the walk is done with goes back to the thread that
//   closes and frees what was retired, which keeps it with its room for the
//   next archive it reads (job_runner's spare lists, that thread's alone).
// - The scratch buffer of a thread is its own; the walk's is walk_scratch.
// - active (jobs begun and not yet taken or dropped) and the pool's idle
//   (threads asleep) are atomic, so that the walk may free room without the
//   lock: a thread counts
//   itself idle before it looks at the window again, and the walk looks at
//   idle after it changed active, so one of them always sees the other. The
//   lengths of the job and chunk queues are mirrored in atomics stored under
//   the lock, that of retired_items in one stored under retire_lock, for
//   threads that watch for work without the lock.
// - runners and small_score are changed under the lock and read without it
//   by those who decide whether a sleeping thread may work (read_ahead.cpp);
//   so is yield_cap, stored by the walk alone (reader_yield.cpp), whose
//   measures (readers, stretch and the fields after them) are its own.
// - walk_dir is the serial of the walk's directory, stored by the walk's
//   thread as it enters and leaves; walk_next_queued, stored under the lock
//   with the queue lengths, says that the first job not begun is below it,
//   which a thread may begin past the window (never past max_ahead_bytes):
//   a hint, stale once the walk moves on, so the walk that reads a sibling
//   while it waits asks the queue itself. next_serial names each directory,
//   on any thread (relaxed: only uniqueness matters).
// - The walk's context is made when a walk begins, while no job is
//   outstanding and no thread reads (read_ahead_end waited for busy to be
//   0), and is only read: by the threads, which take it under the lock as
//   they begin a job, counted in busy until they are done with it, and by the
//   walk's thread, which made it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/check.h"
#include "walk/ahead_memory.h"
#include "walk/job_queue.h"
#include "walk/read_ahead.h"
#include "walk/reader_count.h"
#include "walk/reader_pool.h"

enum class job_state : uint8_t { queued, running, done, abandoned };
// An entry's metadata: none (not wanted), wanted -> reading -> read or failed,
// or left: the walk came to it first and left it to its caller.
enum class entry_meta : uint8_t { none, wanted, reading, read, failed, left };
// An archive among the entries: its members are read like its metadata, and
// left to the walk (unread) when no descriptor is to be had for it.
enum class entry_archive : uint8_t { none, wanted, reading, read, unread };

constexpr uint32_t chunk_entries = 32;        // entries per meta_chunk
constexpr int max_threads_per_directory = 4;  // in one directory's chunks at once

// What the threads need of the walk, fixed from a walk's start to its end.
struct walk_context {
    meta_wanted wanted;
    archive_ahead archives;
    written_files written;
    int skip_dot_names = 0;
    dir_skip skip;
    const dir_calls* calls = &host_dir_calls;
    // Where the threads find the walk's directories again, in tables of
    // descriptors of their own: the start directory's host path and identity.
    std::string start_path;
    dir_identity start_id;
    uint64_t generation = 0;  // which walk of the read-ahead's this is
};

// One entry of a batch read ahead, in the batch's order. is_dir and skip are
// set before the job is done; in a large batch, state and meta are filled
// later by whoever claims the entry.
struct ahead_entry {
    bool is_dir = false;
    bool skip = false;  // the entry's type could not be read: not handed out
    std::atomic<entry_meta> state{entry_meta::none};
    std::atomic<entry_archive> archive{entry_archive::none};  // claimed as state is
    uint32_t offset = 0;                                      // of its record in the batch
    raw_meta meta;
    std::unique_ptr<member_list> members;  // when archive is read
};

// The metadata of a run of entries of a large directory, read by any thread
// once the directory itself is done, so that the walk does not wait for one
// thread to read thousands. Small, so that many threads share a directory.
struct meta_chunk {
    uint32_t first = 0;  // entries first .. end-1
    uint32_t end = 0;
    ahead_job* job = nullptr;
};

// What a batch read found, for the walk.
enum class batch_result : uint8_t { entries, empty, error };

// A job is its queue node first: the queue links jobs through it.
struct ahead_job : queue_node {
    read_ahead* owner = nullptr;
    // What to read: the subdirectory of the parent named last in path,
    // entered as the walk would. The parent is found again by its serial in
    // the tables of descriptors of the threads, or by path.
    std::string path;            // below the start directory, names joined by "/"
    uint32_t name_at = 0;        // where the last name begins in path
    uint64_t serial = 0;         // this directory's, unique in the read-ahead
    uint64_t parent_serial = 0;  // its parent's
    dir_identity parent;         // dev: the device of the parent; ino 0 when not read
    bool one_device = false;     // see dir_open_subdir
    uint64_t start_dev = 0;
    size_t child_base = 0;  // the index among its subdirectories of the first it queues
    // What was found. open.fd is the directory's descriptor in the table of
    // the thread that read the job, kept there (reader_table.h) or closed:
    // no other thread reads through it. When the walk read the job itself,
    // it is fd's, which the walk owns and alone closes: the level's once it
    // takes the job, else closed as the walk drops the job.
    subdir_open open;
    counted_fd fd;
    batch_result batch_got = batch_result::empty;
    long batch_len = 0;     // bytes of the first batch
    int batch_errno = 0;    // with error
    bool complete = false;  // the batch holds the directory's last entry
    // Where in the batch the subdirectories stopped being queued for want of
    // room; the batch's length when none was left out.
    uint32_t unqueued_from = 0;
    std::unique_ptr<char[]> batch;
    std::unique_ptr<ahead_entry[]> entries;
    ahead_list children;
    std::unique_ptr<meta_chunk[]> chunks;  // for a large batch, else null
    uint32_t chunk_count = 0;
    int chunks_busy = 0;      // chunks being read by a thread; under the lock
    bool slot_freed = false;  // no longer counted in active
    int64_t begun_at = 0;     // when it was begun, on the monotonic clock in microseconds
    size_t bytes = 0;         // of its batch, entries and chunks, counted in held_bytes
    // Of the members of its archives, read after the job is done by whoever
    // reads its chunks; counted in held_bytes as they are read.
    std::atomic<size_t> member_bytes{0};
    std::atomic<job_state> state{job_state::queued};
};

// With the lock held: the job moves from one state to the next, as the
// state machine allows (queued -> running -> done or abandoned).
inline void job_set_state(ahead_job& job, job_state from, job_state to,
                          std::memory_order order = std::memory_order_relaxed) {
    VEK_ASSERT(job.state.load(std::memory_order_relaxed) == from);
    VEK_ASSERT(
        (from == job_state::queued && to == job_state::running) ||
        (from == job_state::running && (to == job_state::done || to == job_state::abandoned)));
    (void)from;
    job.state.store(to, order);
}

// Claims an entry's state from wanted to reading; true when this thread won it.
template <typename State>
bool entry_claim(std::atomic<State>& state, std::memory_order order = std::memory_order_relaxed) {
    State expected = State::wanted;
    return state.compare_exchange_strong(expected, State::reading, order);
}

// The claimer's last change of an entry's state: from reading to what it found.
template <typename State>
void entry_settle(std::atomic<State>& state, State got) {
    VEK_ASSERT(state.load(std::memory_order_relaxed) == State::reading);
    VEK_ASSERT(got != State::none && got != State::wanted && got != State::reading);
    state.store(got, std::memory_order_release);
}

// A job to free (or null) and an archive's members to free (or null), handed
// over by the walk so that freeing costs it nothing. The members were
// allocated by the thread that read them, in its own heap: freeing them there
// takes that heap's lock and may hand pages back to the system, which the
// walk should not wait for.
struct retired {
    ahead_job* job = nullptr;
    // Members the walk handed on, counted in held_bytes until freed.
    member_list* members = nullptr;
    size_t member_bytes = 0;
};

// Fields that different threads write often lie on cache lines of their own
// (line), so that a thread that writes one does not take from the others
// the lines they read: the walk, above all, which every thread waits for.
constexpr size_t line = 64;

struct read_ahead {
    std::mutex lock;
    std::condition_variable finished;  // a job or chunk done, for the walk
    job_queue queue;
    std::deque<meta_chunk*> chunks;  // queued chunks, read before any job
    bool chunks_past_full = false;   // see open_chunk; set when a walk begins
    int walk_waiting = 0;            // the walk waits for a job, chunk or entry
    int busy = 0;                    // threads reading outside the lock
    reader_pool pool;
    alignas(line) std::atomic<int> active{0};
    // Threads that work (see max_threads_on_small), and how much the last
    // directories read were nearly empty: changed under the lock.
    std::atomic<int> runners{0};
    std::atomic<int> small_score{0};
    // Threads that may work at once, from the window: the budget of
    // descriptors gives no more of them something to read (read_ahead.cpp).
    std::atomic<int> max_runners{1};
    ahead_memory memory;
    // The lengths of the job and chunk queues, stored under the lock, so that
    // a thread with nothing to do can watch for work without taking it.
    alignas(line) std::atomic<size_t> queued_jobs{0};
    std::atomic<size_t> queued_chunks{0};
    // The first job not begun is a subdirectory of walk_dir: stored under the lock.
    std::atomic<bool> walk_next_queued{false};
    // The serial of the directory the walk stands in.
    alignas(line) std::atomic<uint64_t> walk_dir{0};
    std::atomic<uint64_t> next_serial{1};  // the next directory's serial
    // Seldom written.
    alignas(line) std::atomic<int> window{1};
    std::unique_ptr<const walk_context> context;
    uint64_t generation = 0;      // walks begun; the walk's thread's
    fd_budget* budget = nullptr;  // the walk's, which outlives the read-ahead
    // Readers that may work, from what they bring (reader_yield.h): stored
    // by the walk, read by those who decide whether a thread may work.
    alignas(line) std::atomic<int> yield_cap{1};
    // The walk's own, apart from what the threads read.
    alignas(line) reader_count readers;
    reader_stretch stretch;
    int64_t stretch_start = 0;     // on the monotonic clock, in microseconds
    int64_t walk_reads_since = 0;  // the walk reads an archive no thread came to; 0: not
    uint32_t unclocked = 0;        // entries since the clock was last read
    alignas(line) std::unique_ptr<char[]> walk_scratch;  // for the jobs the walk reads itself
    std::vector<retired> walk_retired;                   // handed over a handful at a time
    alignas(line) std::mutex retire_lock;
    std::vector<retired> retired_items;  // what the walk is done with; under retire_lock
    // The length of retired_items, stored under retire_lock.
    std::atomic<size_t> queued_retired{0};
};

// The name of the job's directory in its parent.
inline const char* job_name(const ahead_job& job) {
    return job.path.c_str() + job.name_at;
}

inline ahead_job* job_of(queue_node* node) {
    return static_cast<ahead_job*>(node);
}

inline bool stopping(const read_ahead& ahead) {
    return ahead.pool.stopping.load(std::memory_order_relaxed) != 0;
}

// A job for the subdirectory name of parent, or null when the read-ahead
// holds all it may (or its path is too long to open again): the walk then
// opens the subdirectory itself.
ahead_job_ptr new_child(read_ahead& ahead, const ahead_parent& parent, size_t index,
                        const char* name);

// A job for the next batch of the directory dir, which the walk has open:
// read through the walk's descriptor rather than opened; null when its path
// is too long for the threads to open it again.
ahead_job_ptr new_open_job(read_ahead& ahead, const ahead_parent& dir);

// Frees a job that left the queue, with what it counted.
void free_job(read_ahead& ahead, ahead_job* job);

// What the job read besides what was counted before (max_ahead_bytes).
void count_bytes(read_ahead& ahead, ahead_job& job, size_t bytes);

// For the handover: with the lock held, the queue lengths for those who look
// without it (read_ahead.cpp); wakes one thread that may work; wakes every
// sleeping thread that may work (reader_wake.cpp).
void note_queues(read_ahead& ahead);
void wake_one(read_ahead& ahead);
void wake_all_that_may_work(read_ahead& ahead);
