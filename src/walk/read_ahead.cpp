// The threads that read directories ahead of the walk.
//
// Who owns what, and which lock guards it:
// - A job is created by the thread that read its parent's batch (the walk, or a
//   reading thread; or the walk later, for the subdirectories of a batch that
//   had no room in the queue when it was read) and owned by one ahead_job_ptr
//   at a time: its parent's children list (in a job, then in the walk's
//   level), then the level that took it. The queue links jobs that are queued
//   or being read, through their prev and next, and keeps the first job not
//   begun (first), all under the lock; a job leaves it (under the lock)
//   before its owner may free it: when it is done, or dropped while queued.
// - A job the walk takes while a thread still reads it, with nothing else to
//   read meanwhile, is left to that thread: the walk sets abandoned under the
//   lock and lets go of it, and reads the directory itself. The thread then
//   owns it: it takes it off the queue without linking its children (never
//   queued), and frees them, closes the job's descriptor and frees the job.
// - A job's fields describing what to read are written before it is queued and
//   never again. Its results (open, batch, entries, children, chunks) are
//   written by the one thread that runs it, the job's state moving queued ->
//   running -> done under the lock; the walk reads them only after it has seen
//   done (acquire), and then alone, except for entry metadata below. The one
//   that runs a job is a reading thread, or the walk: for a job it takes that
//   no thread has begun, and for the first queued job while it waits.
// - A job's descriptor is counted in the walk's fd_budget from its open. It is
//   the job's until the walk takes the result (read_ahead_result), then the
//   level's; the job keeps reading metadata through it, so the level drops
//   the job before it hands the descriptor back (read_ahead_close). A job
//   that was never taken closes its own, after dropping its children, which
//   read relative to it.
// - Descriptors handed back and jobs the walk is done with wait in
//   walk_retired (the walk's alone), then in retired_items (under
//   retire_lock, which is never held with the other) until a thread closes
//   and frees them, or the walk does: when it needs room, when every thread
//   sleeps, and when the read-ahead stops. The descriptors stay counted in
//   the budget until closed. A retired job has left the queue, has no
//   children and no thread inside its chunks.
// - The metadata of a large batch is read in chunks, queued under the lock
//   once the job is done. Each entry is claimed on its own by moving its state
//   from wanted to reading (compare and exchange) by a thread reading its
//   chunk or by the walk; the claimer alone writes the entry's meta, then its
//   state (release). chunks_busy counts the threads inside a job's chunks,
//   under the lock (at most max_threads_per_directory); the walk frees the
//   job only once it is 0. The walk waits a few microseconds for an entry a
//   thread reads, then reads its metadata itself into its own record.
// - An archive among a job's entries is claimed the same way (its archive
//   state from wanted to reading); the claimer alone reads the archive, with
//   a descriptor counted in the budget from its open to its close, and writes
//   the entry's members, then the state (release). The members are the job's
//   and counted in held_bytes (through member_bytes) until it is freed. The
//   walk claims an archive no thread came to and reads it itself; for one a
//   thread reads it sleeps on finished, which the thread signals at the end
//   of its chunk. A list of members the walk is done with goes back to the
//   thread that closes and frees what was retired, which keeps it with its
//   room for the next archive it reads (t_spares, that thread's alone) or
//   frees it.
// - The threads start in a tree: the walk's thread starts the thread of slot
//   0 (start_threads_if_worth) and joins it when the read-ahead stops
//   (read_ahead_stop, as the process ends) or is destroyed; the thread of
//   slot i starts those of slots 2i+1 and 2i+2 before it reads anything and
//   joins them before it ends. A slot's host_thread is written and joined by
//   its starter alone. max_threads and slots are written by the walk's thread
//   before the first start and only read after; started is the walk's.
//   thread_count counts the threads started, by their starters, for the
//   walk and the threads to read. stopping is set under the lock before the
//   join: from then on no thread begins a job, starts a thread or opens a
//   directory.
// - The scratch buffer of a thread is its own; the walk's is walk_scratch.
// - held_bytes and job_bytes count what the read-ahead holds (max_ahead_bytes,
//   max_job_bytes); whoever allocates or frees a job or its batch adds or
//   takes its size, atomically, without the lock, and whoever starts a thread
//   counts its scratch buffer, as the walk counts its own.
// - active (jobs begun and not yet taken or dropped) and idle (threads asleep)
//   are atomic, so that the walk may free room without the lock: a thread
//   counts itself idle before it looks at the window again, and the walk looks
//   at idle after it changed active, so one of them always sees the other.
//   starved does the same for threads waiting for a descriptor. The lengths
//   of the job and chunk queues are mirrored in atomics stored under the lock,
//   that of retired_items in one stored under retire_lock, for threads that
//   watch for work without the lock; the walk stores the latter before it
//   looks at idle, and wakes a thread when all of them sleep.
// - A thread that can take no work (no job, the window or the budget full)
//   watches for a few microseconds, then sleeps on work until what it waits
//   for signals it: a job queued, room in the window, a descriptor freed,
//   something handed over, or the end.
// - runners (the threads that work, each counting itself from the work it
//   takes to its next sleep) and small_score (how much the last directories
//   read were nearly empty) are changed under the lock, and read without it
//   by those who decide whether a sleeping thread may work (runner_room):
//   while the directories are nearly empty, no more than
//   max_threads_on_small threads work, and none is woken past them. Those
//   awake go on with what is queued, so a thread kept asleep leaves no work
//   undone.
// - walk_dir is the walk's directory, stored by the walk's thread as it enters
//   and leaves; walk_next_queued, stored under the lock with the queue
//   lengths, says that the first job not begun is below it, which a thread
//   may begin past the window (never past the budget or max_ahead_bytes).
// - The walk's context (the names whose metadata is wanted, the files the run
//   writes, the dot-names passed over) is made when a walk begins, while no
//   job is outstanding and no thread reads (read_ahead_end waited for busy
//   to be 0), and is only read: by the threads, which take it under the lock
//   as they begin a job, counted in busy until they are done with it, and by
//   the walk's thread, which made it.
#include "walk/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "base/dot_name.h"
#include "host/start_point.h"
#include "host/thread_start.h"

namespace {

enum class job_state : uint8_t { queued, running, done };
enum class entry_meta : uint8_t { none, wanted, reading, read, failed };
// An archive among the entries: its members are read like its metadata, and
// left to the walk (unread) when no descriptor is to be had for it.
enum class entry_archive : uint8_t { none, wanted, reading, read, unread };

constexpr uint32_t chunk_entries = 32;        // entries per meta_chunk
constexpr int max_threads_per_directory = 4;  // in one directory's chunks at once
// While most directories read are nearly empty, at most this many threads
// work at once: such a directory costs little more than its open and its
// close, which take a lock of the process's table of descriptors, and past
// this many the threads mostly wait for each other there. A directory of at
// most small_batch bytes of entries counts as nearly empty.
constexpr int max_threads_on_small = 8;
constexpr long small_batch = 128;
constexpr int small_mark = 32;  // small_score from which the threads are so few
constexpr int small_top = 64;   // small_score at most
constexpr int small_drop = 8;   // what a directory with more entries takes off small_score
constexpr size_t max_chunks_looked_at = 64;  // for one a thread may read, past full directories
constexpr size_t retire_batch = 16;          // descriptors and jobs the walk hands over at once
// All that the read-ahead holds, at most, in two parts. The batches, entries
// and chunks of the jobs read and not yet freed, and the scratch buffers of
// the threads and the walk: past max_ahead_bytes no thread begins a job. The
// jobs themselves, queued or read and not yet freed: past max_job_bytes no
// subdirectory is queued, and the walk queues it when it enters its parent
// (or opens it itself). Apart, so that the jobs queued far ahead of the walk
// below a few directories of thousands of subdirectories each never keep
// the threads from the jobs the walk needs next. With what the allocator
// keeps besides, the read-ahead stays well within the twenty megabytes a run
// may take.
constexpr size_t max_ahead_bytes = size_t{4} << 20;
constexpr size_t max_job_bytes = size_t{3} << 20;
// The members of one archive read ahead, at most: a larger archive is left to
// the walk, which hands its members on as it reads them, in bounded memory.
constexpr size_t max_archive_members = 1024;

// Below this much room in the scratch buffer, a directory is left to the walk
// to read on: a longer name might not fit.
constexpr size_t reread_room = 4096;

struct walk_context {
    meta_wanted wanted;
    archive_ahead archives;
    written_files written;
    int skip_dot_names = 0;
    dir_skip skip;
};

}  // namespace

// One entry of a batch read ahead, in the batch's order. is_dir and skip are
// set before the job is done; in a large batch, state and meta are filled
// later by whoever claims the entry.
struct ahead_entry {
    uint8_t is_dir = 0;
    uint8_t skip = 0;  // the entry's type could not be read: not handed out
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

struct ahead_job {
    read_ahead* owner = nullptr;
    // What to read: the subdirectory name of parent_fd, entered as the walk would.
    int parent_fd = -1;
    dir_identity parent;  // dev: the device of the parent
    int one_device = 0;   // see dir_open_subdir
    uint64_t start_dev = 0;
    std::string name;
    archive_ahead archives;  // the walk's, for the jobs's chunks
    walk_position position;  // its length is the walk's level index of the directory
    // What was found.
    subdir_open open;
    int fd_taken = 0;    // the walk took over open.fd
    long batch_len = 0;  // bytes of the first batch, 0 at the end, -1 on an error
    int batch_errno = 0;
    int complete = 0;  // the batch holds the directory's last entry
    // Where in the batch the subdirectories stopped being queued for want of
    // room; the batch's length when none was left out.
    uint32_t unqueued_from = 0;
    std::unique_ptr<char[]> batch;
    std::unique_ptr<ahead_entry[]> entries;
    ahead_list children;
    std::unique_ptr<meta_chunk[]> chunks;  // for a large batch, else null
    uint32_t chunk_count = 0;
    int chunks_busy = 0;  // chunks being read by a thread; under the lock
    int slot_freed = 0;   // no longer counted in active
    int abandoned = 0;    // under the lock: the walk went on without it, its reader frees it
    // Its directory was opened: from then on nothing is read relative to parent_fd.
    std::atomic<int> opened{0};
    size_t bytes = 0;  // of its batch, entries and chunks, counted in held_bytes
    // Of the members of its archives, read after the job is done by whoever
    // reads its chunks; counted in held_bytes as they are read.
    std::atomic<size_t> member_bytes{0};
    ahead_job* prev = nullptr;  // neighbours in the queue while linked; under the lock
    ahead_job* next = nullptr;
    std::atomic<job_state> state{job_state::queued};
};

namespace {

// Whether the walk comes to directory x before directory y.
bool earlier_in_walk(const walk_position& x, const walk_position& y) {
    uint32_t common = x.length < y.length ? x.length : y.length;
    for (uint32_t i = 0; i < common; ++i) {
        if (x.step[i] != y.step[i]) return x.step[i] < y.step[i];
    }
    return x.length < y.length;
}

}  // namespace

// The jobs not yet done, in the walk's order: the queued ones, and those being
// read where they stood. Linked through the jobs themselves, so that queueing
// and taking one moves a few pointers under the lock and allocates nothing.
// A job's subdirectories take its place when it is done, which is where the
// walk will come to them; the threads read the first job not begun, which
// the queue keeps at hand, so that no thread looks past the jobs being read.
struct job_queue {
    ahead_job* head = nullptr;
    ahead_job* first = nullptr;  // the first job not begun; none before it is queued
    size_t queued = 0;           // linked jobs not begun
};

// A descriptor to close (or -1), a job to free (or null) and an archive's
// members to free (or null), handed over by the walk so that closing and
// freeing cost it nothing. The members were allocated by the thread that
// read them, in its own heap: freeing them there takes that heap's lock and
// may hand pages back to the system, which the walk should not wait for.
struct retired {
    int fd = -1;
    ahead_job* job = nullptr;
    // Members the walk handed on, counted in held_bytes until freed.
    member_list* members = nullptr;
    size_t member_bytes = 0;
};

struct read_ahead;

// A reading thread: slot i starts slots 2i+1 and 2i+2 and joins them before
// it ends; the walk starts and joins slot 0.
struct thread_slot {
    read_ahead* ahead = nullptr;
    int index = 0;
    host_thread thread;  // written by whoever starts it, before the start is counted
};

// Fields that different threads write often lie on cache lines of their own
// (line), so that a thread that writes one does not take from the others
// the lines they read: the walk, above all, which every thread waits for.
constexpr size_t line = 64;

struct read_ahead {
    std::mutex lock;
    std::condition_variable work;      // a job or chunk queued, room, or the end
    std::condition_variable finished;  // a job or chunk done
    job_queue queue;
    std::deque<meta_chunk*> chunks;  // queued chunks, read before any job
    int chunks_past_full = 0;        // see open_chunk; set when a walk begins
    int walk_waiting = 0;            // the walk waits for a job, chunk or entry
    int busy = 0;                    // threads reading outside the lock
    alignas(line) std::atomic<int> active{0};
    // Threads that work (see max_threads_on_small), and how much the last
    // directories read were nearly empty: changed under the lock.
    std::atomic<int> runners{0};
    std::atomic<int> small_score{0};
    alignas(line) std::atomic<int> idle{0};
    alignas(line) std::atomic<size_t> held_bytes{0};  // see max_ahead_bytes
    std::atomic<size_t> job_bytes{0};                 // see max_job_bytes
    // The lengths of the job and chunk queues, stored under the lock, so that
    // a thread with nothing to do can watch for work without taking it.
    alignas(line) std::atomic<size_t> queued_jobs{0};
    std::atomic<size_t> queued_chunks{0};
    // The first job not begun is a subdirectory of walk_dir: stored under the lock.
    std::atomic<int> walk_next_queued{0};
    alignas(line) std::atomic<int> starved{0};    // a thread waits for a descriptor
    alignas(line) std::atomic<int> walk_dir{-1};  // the directory the walk stands in, by the walk
    // Seldom written.
    alignas(line) std::atomic<int> window{1};
    std::atomic<int> stopping{0};      // the process ends: no job begins, threads end
    std::atomic<int> thread_count{0};  // threads started, for the threads to read
    std::unique_ptr<const walk_context> context;
    fd_budget* budget = nullptr;           // the walk's, which outlives the read-ahead
    int max_threads = 0;                   // started once there is work for them
    std::unique_ptr<thread_slot[]> slots;  // max_threads of them, see start_threads_if_worth
    // The walk's own.
    alignas(line) int started = 0;         // the threads were
    std::unique_ptr<char[]> walk_scratch;  // for the jobs the walk reads itself
    std::vector<retired> walk_retired;     // handed over a handful at a time
    alignas(line) std::mutex retire_lock;
    std::vector<retired> retired_items;  // what the walk is done with; under retire_lock
    // The length of retired_items, stored under retire_lock.
    std::atomic<size_t> queued_retired{0};
};

namespace {

// The lock is held for a few hundred instructions at a time: a thread that
// finds it taken tries again for some microseconds before it sleeps, which
// costs less than a sleep and a wake-up in the system.
constexpr int lock_spins = 1000;

void pause_a_moment() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void relock(std::unique_lock<std::mutex>& held) {
    for (int i = 0; i < lock_spins; ++i) {
        if (held.try_lock()) return;
        pause_a_moment();
    }
    held.lock();
}

std::unique_lock<std::mutex> hold(read_ahead& ahead) {
    std::unique_lock<std::mutex> held(ahead.lock, std::defer_lock);
    relock(held);
    return held;
}

const linux_dirent64* dirent_at(const char* batch, size_t pos) {
    return reinterpret_cast<const linux_dirent64*>(batch + pos);
}

// Whether another subdirectory may be queued (max_job_bytes).
bool room_to_queue(const read_ahead& ahead) {
    return ahead.job_bytes.load(std::memory_order_relaxed) < max_job_bytes;
}

// What a job itself takes, counted in job_bytes while it lives.
size_t own_bytes(const ahead_job& job) {
    return sizeof(ahead_job) + sizeof(ahead_job_ptr) + job.name.capacity();
}

// What the job read besides what was counted before (max_ahead_bytes).
void count_bytes(read_ahead& ahead, ahead_job& job, size_t bytes) {
    job.bytes += bytes;
    ahead.held_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void free_job(read_ahead& ahead, ahead_job* job) {
    size_t members = job->member_bytes.load(std::memory_order_relaxed);
    ahead.held_bytes.fetch_sub(job->bytes + members, std::memory_order_relaxed);
    ahead.job_bytes.fetch_sub(own_bytes(*job), std::memory_order_relaxed);
    delete job;
}

// A job for the subdirectory name of parent, or null when the read-ahead
// holds all it may: the walk then opens the subdirectory itself.
ahead_job_ptr new_child(read_ahead& ahead, const ahead_parent& parent, size_t index,
                        const char* name) {
    if (!room_to_queue(ahead)) return nullptr;
    ahead_job_ptr job(new ahead_job);
    job->owner = &ahead;
    job->position = walk_child_position(parent.position, index);
    job->parent_fd = parent.fd;
    job->parent = parent.id;
    job->one_device = parent.one_device;
    job->start_dev = parent.start_dev;
    job->name = name;
    ahead.job_bytes.fetch_add(own_bytes(*job), std::memory_order_relaxed);
    return job;
}

// Reads the metadata of entry i of the job's batch.
void read_meta(ahead_job& job, ahead_entry& entry) {
    const char* name = dirent_at(job.batch.get(), entry.offset)->d_name;
    entry_meta got =
        dir_read_meta(job.open.fd, name, entry.meta) == 0 ? entry_meta::read : entry_meta::failed;
    entry.state.store(got, std::memory_order_release);
}

// The bytes that a list of members holds, about.
size_t bytes_of(const member_list& members) {
    const member_lines& lines = members.laid_out;
    return members.members.capacity() * sizeof(member_record) + members.text.capacity() +
           lines.lines.capacity() * sizeof(member_line) + lines.text.capacity();
}

// Lists of members freed by this thread, kept with their room for the next
// archives it reads, so that reading archives seldom allocates: the heaps of
// many threads growing and shrinking at once wait for each other on the
// process's map of its memory. Each thread's own, walk's included; at most
// spare_room bytes, none larger than a quarter of it.
struct spare_lists {
    std::vector<std::unique_ptr<member_list>> lists;
    size_t bytes = 0;
};
thread_local spare_lists t_spares;
constexpr size_t spare_room = 128 * 1024;

std::unique_ptr<member_list> take_spare_list() {
    if (t_spares.lists.empty()) return std::make_unique<member_list>();
    std::unique_ptr<member_list> list = std::move(t_spares.lists.back());
    t_spares.lists.pop_back();
    t_spares.bytes -= bytes_of(*list);
    return list;
}

void free_member_list(member_list* list) {
    size_t bytes = bytes_of(*list);
    if (bytes > spare_room / 4 || t_spares.bytes + bytes > spare_room) {
        delete list;
        return;
    }
    member_list_clear(*list);
    t_spares.bytes += bytes;
    t_spares.lists.emplace_back(list);
}

// Reads the members of the archive of an entry claimed for it, its
// descriptor counted in the budget while it is open.
void read_members(read_ahead& ahead, ahead_job& job, ahead_entry& entry) {
    entry_archive got = entry_archive::unread;
    // Nothing is opened once the read-ahead stops.
    if (!ahead.stopping.load(std::memory_order_relaxed) && fd_budget_try_take(*ahead.budget)) {
        const char* name = dirent_at(job.batch.get(), entry.offset)->d_name;
        std::unique_ptr<member_list> members = take_spare_list();
        int read = job.archives.read(job.open.fd, name, job.archives.types, max_archive_members,
                                     *members, job.archives.context);
        fd_budget_give(*ahead.budget);
        if (read) {
            size_t bytes = bytes_of(*members);
            job.member_bytes.fetch_add(bytes, std::memory_order_relaxed);
            ahead.held_bytes.fetch_add(bytes, std::memory_order_relaxed);
            entry.members = std::move(members);
            got = entry_archive::read;
        } else {
            free_member_list(members.release());
        }
    }
    entry.archive.store(got, std::memory_order_release);
}

// Reads the metadata of the wanted entries first .. end-1 of the job's batch
// that nobody else claimed first: once the job is done, the walk and the
// threads reading its chunks claim entries one at a time.
//
// A thread reads its chunk from the last entry back, so that a walk that
// catches up with it reads the first entries while the thread reads the
// others, and the two meet in between instead of walking in step.
//
// An archive among them is read too, when a descriptor is to be had (else it
// is left to the walk). Once what the read-ahead holds reaches its bound,
// the reading stops: the end of the entries left, first .. end-1 (first when
// none are).
uint32_t read_meta_of(read_ahead& ahead, ahead_job& job, uint32_t first, uint32_t end) {
    for (uint32_t i = end; i-- > first;) {
        ahead_entry& entry = job.entries[i];
        entry_meta expected = entry_meta::wanted;
        if (entry.state.compare_exchange_strong(expected, entry_meta::reading,
                                                std::memory_order_relaxed))
            read_meta(job, entry);
        if (entry.archive.load(std::memory_order_relaxed) != entry_archive::wanted) continue;
        if (ahead.held_bytes.load(std::memory_order_relaxed) >= max_ahead_bytes) return i + 1;
        entry_archive wanted = entry_archive::wanted;
        if (entry.archive.compare_exchange_strong(wanted, entry_archive::reading,
                                                  std::memory_order_relaxed))
            read_members(ahead, job, entry);
    }
    return first;
}

// Reads the first batch of the job's directory, the type of every entry and
// the metadata of the entries the walk will want; queues nothing yet.
void read_batch(read_ahead& ahead, ahead_job& job, char* scratch, const walk_context& context) {
    int fd = job.open.fd;
    // Read on while the scratch buffer has room, so that most directories are
    // read to their end here and the walk need not ask again.
    long got = 0;
    for (;;) {
        long more = dir_read_batch(fd, scratch + got, dir_batch_bytes - static_cast<size_t>(got));
        if (more == 0) {
            job.complete = 1;
            break;
        }
        if (more < 0) {
            // The walk meets the same error when it reads on from here.
            if (got > 0) break;
            job.batch_errno = errno;
            job.batch_len = -1;
            return;
        }
        got += more;
        if (dir_batch_bytes - static_cast<size_t>(got) < reread_room) break;
    }
    if (got == 0) return;  // an empty directory: batch_len 0, complete
    job.batch_len = got;
    job.unqueued_from = static_cast<uint32_t>(got);
    job.batch = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(got));
    memcpy(job.batch.get(), scratch, static_cast<size_t>(got));
    size_t count = 0;
    for (size_t pos = 0; pos < static_cast<size_t>(got); pos += dirent_at(scratch, pos)->d_reclen)
        ++count;
    job.entries = std::make_unique<ahead_entry[]>(count);
    count_bytes(ahead, job, static_cast<size_t>(got) + count * sizeof(ahead_entry));

    // The files the run writes that may lie in this directory.
    const dir_identity* written[std::size(context.written.file)];
    size_t written_here = 0;
    for (const dir_identity& file : context.written.file) {
        if (file.ino != 0 && file.dev == job.open.id.dev) written[written_here++] = &file;
    }
    bool queue_children = job.position.length + 1 < read_ahead_max_depth;
    ahead_parent here;
    here.fd = fd;
    here.id = job.open.id;
    here.one_device = job.one_device && !job.open.no_openat2;
    here.start_dev = job.start_dev;
    here.position = job.position;
    size_t i = 0;
    for (size_t pos = 0; pos < static_cast<size_t>(got); pos += dirent_at(scratch, pos)->d_reclen) {
        const linux_dirent64* d = dirent_at(scratch, pos);
        ahead_entry& entry = job.entries[i++];
        entry.offset = static_cast<uint32_t>(pos);
        int is_dir = dir_entry_is_dir(fd, *d);
        if (is_dir < 0) {
            entry.skip = 1;  // gone
            continue;
        }
        entry.is_dir = static_cast<uint8_t>(is_dir);
        // Neither listed nor entered, as the walk passes them over.
        if (dot_name_passed_over(d->d_name, context.skip_dot_names)) continue;
        if (is_dir) {
            if (queue_children && !dir_skip_names(context.skip, d->d_name)) {
                ahead_job_ptr child = new_child(ahead, here, job.children.size(), d->d_name);
                if (child) {
                    job.children.push_back(std::move(child));
                } else {
                    queue_children = false;  // the walk queues the rest when it takes the job
                    job.unqueued_from = static_cast<uint32_t>(pos);
                }
            }
            continue;
        }
        // A file the run writes grows while the walk goes on: its size and
        // time are read when the walk comes to it.
        if (std::any_of(written, written + written_here,
                        [d](const dir_identity* file) { return d->d_ino == file->ino; }))
            continue;
        if (meta_wanted_for(context.wanted, d->d_name))
            entry.state.store(entry_meta::wanted, std::memory_order_relaxed);
        if (context.archives.types != 0 &&
            context.archives.is_archive(d->d_name, context.archives.types))
            entry.archive.store(entry_archive::wanted, std::memory_order_relaxed);
    }
    uint32_t entries = static_cast<uint32_t>(count);
    if (entries <= chunk_entries) {
        read_meta_of(ahead, job, 0, entries);
        return;
    }
    // A large directory: its metadata in chunks, queued when the job is done.
    job.chunk_count = (entries + chunk_entries - 1) / chunk_entries;
    job.chunks = std::make_unique<meta_chunk[]>(job.chunk_count);
    count_bytes(ahead, job, job.chunk_count * sizeof(meta_chunk));
    for (uint32_t c = 0; c < job.chunk_count; ++c) {
        meta_chunk& chunk = job.chunks[c];
        chunk.first = c * chunk_entries;
        chunk.end = chunk.first + chunk_entries < entries ? chunk.first + chunk_entries : entries;
        chunk.job = &job;
    }
}

// Opens and reads the job; its descriptor was counted in the budget before.
void run_job(read_ahead& ahead, ahead_job& job, char* scratch, const walk_context& context) {
    job.archives = context.archives;
    if (ahead.stopping.load(std::memory_order_relaxed)) {
        // The process ends: nothing more is opened. Should the walk take the
        // job all the same, it opens the directory itself.
        job.open.no_descriptors = 1;
        fd_budget_give(*ahead.budget);
        return;
    }
    job.open =
        dir_open_subdir(job.parent_fd, job.parent, job.name.c_str(), job.one_device, job.start_dev);
    job.opened.store(1, std::memory_order_release);
    if (job.open.outcome != subdir_outcome::entered) {
        fd_budget_give(*ahead.budget);
        return;
    }
    read_batch(ahead, job, scratch, context);
}

// With the lock held: the queued chunk a thread may read next, or -1. A
// directory has only so many threads in its chunks at once: with a cold
// cache, threads looking up names in one directory wait for each other. The
// first chunk is the one, unless archives are read: then a chunk of the next
// directories may go first, so that more threads read archives than one
// directory lets in, ahead of the walk, which hands out their members faster
// than one thread reads them.
long open_chunk(const read_ahead& ahead) {
    // Its archives would wait for the walk to hand on what is held.
    if (ahead.chunks_past_full &&
        ahead.held_bytes.load(std::memory_order_relaxed) >= max_ahead_bytes)
        return -1;
    size_t look = ahead.chunks_past_full ? ahead.chunks.size() : 1;
    if (look > max_chunks_looked_at) look = max_chunks_looked_at;
    for (size_t i = 0; i < look && i < ahead.chunks.size(); ++i) {
        if (ahead.chunks[i]->job->chunks_busy < max_threads_per_directory)
            return static_cast<long>(i);
    }
    return -1;
}

bool chunk_open(const read_ahead& ahead) {
    return open_chunk(ahead) >= 0;
}

// With the lock held: the queue lengths for those who look without it.
void note_queues(read_ahead& ahead) {
    ahead.queued_jobs.store(ahead.queue.queued, std::memory_order_relaxed);
    const ahead_job* first = ahead.queue.first;
    ahead.walk_next_queued.store(
        first && first->parent_fd == ahead.walk_dir.load(std::memory_order_relaxed),
        std::memory_order_relaxed);
    ahead.queued_chunks.store(chunk_open(ahead) ? ahead.chunks.size() : 0,
                              std::memory_order_relaxed);
}

// Whether a thread may begin another job: the walk is not too far behind, or
// the first job not begun is one the walk comes to next, in the directory it
// stands in (the window may be full of jobs further on, queued before the
// subdirectories that the walk queued late for want of room), and what the
// read-ahead holds leaves room.
bool window_open(const read_ahead& ahead) {
    return (ahead.active.load() < ahead.window.load(std::memory_order_relaxed) ||
            ahead.walk_next_queued.load(std::memory_order_relaxed)) &&
           ahead.held_bytes.load(std::memory_order_relaxed) < max_ahead_bytes;
}

// Whether a thread that does not work yet may: always, unless the directories
// read are nearly empty and max_threads_on_small work already.
bool runner_room(const read_ahead& ahead) {
    return ahead.small_score.load(std::memory_order_relaxed) < small_mark ||
           ahead.runners.load(std::memory_order_relaxed) < max_threads_on_small;
}

// Whether a thread that sleeps or watches would find something to do, as
// seen without the lock: nothing past runner_room, and a job only when the
// window and the descriptor budget both have room for it.
bool work_in_sight(const read_ahead& ahead) {
    if (!runner_room(ahead)) return false;
    if (ahead.queued_retired.load(std::memory_order_relaxed) != 0) return true;
    if (ahead.queued_chunks.load(std::memory_order_relaxed) != 0) return true;
    return ahead.queued_jobs.load(std::memory_order_relaxed) != 0 && window_open(ahead) &&
           fd_budget_room(*ahead.budget);
}

// Wakes one sleeping thread, if any; called after the work was queued under
// the lock. A thread that wakes and finds more work wakes the next, so one
// wake-up here starts as many threads as the work needs, and mostly the
// threads wake each other rather than the walk waking them.
void wake_one(read_ahead& ahead) {
    // With no room for another runner, the runners awake take the work.
    if (ahead.idle.load() == 0 || !runner_room(ahead)) return;
    ahead.work.notify_one();
}

// With the lock held: wakes the sleeping threads that may work, every one,
// or while the directories read are nearly empty as many as runner_room
// leaves room for.
void wake_all_that_may_work(read_ahead& ahead) {
    if (ahead.small_score.load(std::memory_order_relaxed) < small_mark) {
        ahead.work.notify_all();
        return;
    }
    int room = max_threads_on_small - ahead.runners.load(std::memory_order_relaxed);
    for (int i = 0; i < room; ++i) ahead.work.notify_one();
}

// With the lock held: links job in front of at, or last when at is null
// (then after tail).
void link_before(job_queue& queue, ahead_job* at, ahead_job* tail, ahead_job* job) {
    job->next = at;
    job->prev = at ? at->prev : tail;
    if (job->prev) {
        job->prev->next = job;
    } else {
        queue.head = job;
    }
    if (at) at->prev = job;
}

void unlink(job_queue& queue, ahead_job* job) {
    if (job->prev) {
        job->prev->next = job->next;
    } else {
        queue.head = job->next;
    }
    if (job->next) job->next->prev = job->prev;
    job->prev = job->next = nullptr;
}

// With the lock held: links jobs[from..] in front of at (null: at the end;
// tail, the last job linked then).
void link_jobs(read_ahead& ahead, ahead_list& jobs, size_t from, ahead_job* at, ahead_job* tail) {
    if (from >= jobs.size()) return;
    for (size_t i = from; i < jobs.size(); ++i) {
        link_before(ahead.queue, at, tail, jobs[i].get());
        tail = jobs[i].get();
    }
    ahead.queue.queued += jobs.size() - from;
    // The queue is in the walk's order, so the positions say whether the
    // new jobs come before the first one not begun.
    ahead_job* added = jobs[from].get();
    ahead_job*& first = ahead.queue.first;
    if (!first || earlier_in_walk(added->position, first->position)) first = added;
    note_queues(ahead);
}

bool is_queued(const ahead_job* job) {
    return job->state.load(std::memory_order_relaxed) == job_state::queued;
}

// With the lock held: the first job no thread has begun.
ahead_job* first_queued(job_queue& queue) {
    if (!queue.first) {
        ahead_job* job = queue.head;
        while (job && !is_queued(job)) job = job->next;
        queue.first = job;
    }
    return queue.first;
}

// With the lock held: job, which is queued, leaves the first place if it has
// it, to the next queued job after it (past those the walk began itself).
void pass_first(job_queue& queue, const ahead_job* job) {
    if (queue.first != job) return;
    ahead_job* next = job->next;
    while (next && !is_queued(next)) next = next->next;
    queue.first = next;
}

// With the lock held: takes a queued job off the queue for good.
void drop_queued(read_ahead& ahead, ahead_job* job) {
    pass_first(ahead.queue, job);
    unlink(ahead.queue, job);
    --ahead.queue.queued;
    note_queues(ahead);
}

// With the lock held: a queued job is being read; it keeps its place.
void begin_job(read_ahead& ahead, ahead_job* job) {
    pass_first(ahead.queue, job);
    job->state.store(job_state::running, std::memory_order_relaxed);
    --ahead.queue.queued;
    note_queues(ahead);
    ahead.active.fetch_add(1);
}

// With the lock held: the job is read; its chunks are queued and its
// subdirectories take its place.
void finish(read_ahead& ahead, ahead_job& job) {
    if (job.abandoned) {
        unlink(ahead.queue, &job);
        return;
    }
    for (uint32_t c = 0; c < job.chunk_count; ++c) ahead.chunks.push_back(&job.chunks[c]);
    link_jobs(ahead, job.children, 0, job.next, &job);
    unlink(ahead.queue, &job);
    // Last: once done shows, the walk may read the job without the lock.
    job.state.store(job_state::done, std::memory_order_release);
    if (ahead.walk_waiting) ahead.finished.notify_all();
}

// A begun job left the window. Threads that slept for want of room are woken
// once a quarter of it is free, all at once, so that they wake once for many
// jobs and together rather than one after another while the walk catches up
// with them. Under the lock: a thread between its last look at the window and
// its sleep cannot miss it.
void free_slot(read_ahead& ahead, ahead_job& job) {
    if (job.slot_freed) return;
    job.slot_freed = 1;
    int now = ahead.active.fetch_sub(1) - 1;
    int refill = ahead.window.load(std::memory_order_relaxed) * 3 / 4;
    if (now > refill) return;
    size_t sleeping = static_cast<size_t>(ahead.idle.load());
    if (sleeping == 0) return;
    // Below the mark, the threads awake wake the others as they take work;
    // only when every thread sleeps does the walk wake them again.
    if (now < refill && sleeping < static_cast<size_t>(ahead.thread_count.load())) return;
    std::unique_lock<std::mutex> held = hold(ahead);
    if (ahead.queue.queued != 0) wake_all_that_may_work(ahead);
}

// Before a done job's batch is freed: no thread reads its chunks any more.
void release_chunks(read_ahead& ahead, ahead_job& job) {
    if (!job.chunks) return;
    std::unique_lock<std::mutex> held = hold(ahead);
    auto& queued = ahead.chunks;
    queued.erase(std::remove_if(queued.begin(), queued.end(),
                                [&job](const meta_chunk* c) { return c->job == &job; }),
                 queued.end());
    note_queues(ahead);
    ++ahead.walk_waiting;
    ahead.finished.wait(held, [&job] { return job.chunks_busy == 0; });
    --ahead.walk_waiting;
}

// Who takes work off the queues: a thread wakes the next one when work is left.
enum class taker { thread, walk };

// After taking work, with the lock released.
void pass_on(read_ahead& ahead, taker who) {
    if (who != taker::thread || !work_in_sight(ahead)) return;
    // Only when more work waits than the other threads awake will take.
    int sleeping = ahead.idle.load();
    if (sleeping == 0) return;
    int others_awake = ahead.thread_count.load() - sleeping - 1;
    size_t waiting = ahead.queued_jobs.load(std::memory_order_relaxed) +
                     ahead.queued_chunks.load(std::memory_order_relaxed) +
                     ahead.queued_retired.load(std::memory_order_relaxed);
    if (others_awake < 0 || waiting > static_cast<size_t>(others_awake)) wake_one(ahead);
}

// With the lock held: reads the queued chunk at, which open_chunk named
// under the same hold. It is not asked again: what the read-ahead holds
// changes without the lock, and may have reached the bound meanwhile.
void read_chunk(read_ahead& ahead, std::unique_lock<std::mutex>& held, taker who, long at) {
    meta_chunk* chunk = ahead.chunks[static_cast<size_t>(at)];
    ahead.chunks.erase(ahead.chunks.begin() + at);
    ahead_job& job = *chunk->job;
    ++job.chunks_busy;
    note_queues(ahead);
    ++ahead.busy;
    held.unlock();
    pass_on(ahead, who);
    uint32_t left = read_meta_of(ahead, job, chunk->first, chunk->end);
    relock(held);
    --ahead.busy;
    --job.chunks_busy;
    if (left > chunk->first) {
        // What is left is read once the walk has handed on enough.
        chunk->end = left;
        ahead.chunks.push_front(chunk);
    }
    note_queues(ahead);
    if (ahead.walk_waiting) ahead.finished.notify_all();
}

// Archives' members were freed. Chunks wait for room once the bound is
// reached: the threads are woken when a quarter of it is free again, to
// read on for a while.
void members_freed(read_ahead& ahead, size_t bytes) {
    size_t was = ahead.held_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    constexpr size_t mark = max_ahead_bytes / 4 * 3;
    if (was < mark || was - bytes >= mark) return;
    std::unique_lock<std::mutex> held = hold(ahead);
    note_queues(ahead);
    if (!ahead.chunks.empty() || ahead.queue.queued != 0) wake_all_that_may_work(ahead);
}

// Closes the descriptors, each counted in the budget until now, and frees the
// jobs and members.
void release_all(read_ahead& ahead, std::vector<retired>& items) {
    size_t member_bytes = 0;
    for (const retired& item : items) {
        if (item.fd >= 0) {
            dir_close(item.fd);
            fd_budget_give(*ahead.budget);
        }
        if (item.job) free_job(ahead, item.job);
        if (item.members) {
            free_member_list(item.members);
            member_bytes += item.member_bytes;
        }
    }
    items.clear();
    if (member_bytes != 0) members_freed(ahead, member_bytes);
}

// Takes what the walk handed over.
void take_retired(read_ahead& ahead, std::vector<retired>& mine) {
    std::lock_guard<std::mutex> taken(ahead.retire_lock);
    mine.swap(ahead.retired_items);
    ahead.queued_retired.store(0);
}

// With the lock held: closes and frees what the walk handed over.
void release_handed(read_ahead& ahead, std::unique_lock<std::mutex>& held,
                    std::vector<retired>& mine) {
    ++ahead.busy;
    held.unlock();
    take_retired(ahead, mine);
    release_all(ahead, mine);
    relock(held);
    --ahead.busy;
    if (ahead.walk_waiting) ahead.finished.notify_all();
    if (ahead.starved.load()) {
        ahead.starved.store(0);
        if (ahead.queue.queued != 0) wake_one(ahead);
    }
}

// In the walk's thread: hands the item over, a handful at a time. With every
// thread asleep, the walk closes and frees them itself rather than wake one.
void retire(read_ahead& ahead, const retired& item) {
    ahead.walk_retired.push_back(item);
    if (ahead.walk_retired.size() < retire_batch) return;
    size_t threads = static_cast<size_t>(ahead.thread_count.load());
    if (static_cast<size_t>(ahead.idle.load()) < threads) {
        {
            std::lock_guard<std::mutex> taken(ahead.retire_lock);
            ahead.retired_items.insert(ahead.retired_items.end(), ahead.walk_retired.begin(),
                                       ahead.walk_retired.end());
            ahead.queued_retired.store(ahead.retired_items.size());
        }
        ahead.walk_retired.clear();
        // Published before idle is read again, and a thread counts itself
        // idle before it looks for work: should the last awake thread have
        // gone to sleep meanwhile, the walk sees it and wakes one.
        if (static_cast<size_t>(ahead.idle.load()) < threads) return;
        std::unique_lock<std::mutex> held = hold(ahead);
        wake_one(ahead);
        return;
    }
    release_all(ahead, ahead.walk_retired);
    read_ahead_room(ahead);
}

enum class next_work { none, release, chunk, job, stop };

// With the lock held: what a thread may do now; for a chunk, which one. A
// thread that does not work yet (runner) takes nothing past runner_room.
next_work next_for_thread(read_ahead& ahead, long& chunk_at, bool runner = true) {
    if (ahead.stopping.load(std::memory_order_relaxed)) return next_work::stop;
    if (!runner && !runner_room(ahead)) return next_work::none;
    if (ahead.queued_retired.load() != 0) return next_work::release;
    chunk_at = open_chunk(ahead);
    if (chunk_at >= 0) return next_work::chunk;
    if (ahead.queue.queued == 0 || !window_open(ahead)) return next_work::none;
    if (fd_budget_room(*ahead.budget)) return next_work::job;
    // Counted starved before the budget is looked at again: a walk that
    // closes a descriptor after this sees it and wakes the thread.
    ahead.starved.store(1);
    return fd_budget_room(*ahead.budget) ? next_work::job : next_work::none;
}

// A job the walk went on without, off the queue: nothing of it is handed on.
// Its subdirectories were never queued.
void free_abandoned(read_ahead& ahead, ahead_job* job) {
    for (ahead_job_ptr& child : job->children) free_job(ahead, child.release());
    job->children.clear();
    if (job->open.outcome == subdir_outcome::entered) {
        dir_close(job->open.fd);
        fd_budget_give(*ahead.budget);
    }
    free_job(ahead, job);
    read_ahead_room(ahead);
}

// With the lock held: reads the first queued job, unless the walk took the
// last descriptor meant for it first.
void run_first_job(read_ahead& ahead, std::unique_lock<std::mutex>& held, char* scratch,
                   taker who) {
    if (!fd_budget_try_take(*ahead.budget)) return;
    ahead_job* job = first_queued(ahead.queue);
    begin_job(ahead, job);
    const walk_context& context = *ahead.context;
    ++ahead.busy;
    held.unlock();
    pass_on(ahead, who);
    run_job(ahead, *job, scratch, context);
    relock(held);
    int score = ahead.small_score.load(std::memory_order_relaxed);
    score = job->batch_len <= small_batch ? std::min(score + 1, small_top)
                                          : std::max(score - small_drop, 0);
    ahead.small_score.store(score, std::memory_order_relaxed);
    // Read before finish: once it shows done, the walk may free a job it took.
    bool left = job->abandoned;
    finish(ahead, *job);
    if (left) {
        held.unlock();
        free_abandoned(ahead, job);
        relock(held);
    }
    --ahead.busy;
    if (ahead.walk_waiting) ahead.finished.notify_all();
}

// Rounds of a pause while the walk waits for a job or an entry about to be
// done, and while a thread looks for work before it sleeps: a few
// microseconds, after which each sleeps until what it waits for signals it.
constexpr int wait_rounds = 400;
constexpr int watch_rounds = 100;

// True when work came in sight before the watch ended.
bool watch_for_work(const read_ahead& ahead) {
    for (int i = 0; i < watch_rounds; ++i) {
        if (work_in_sight(ahead)) return true;
        pause_a_moment();
    }
    return false;
}

// In the walk's thread: waits until a thread has read the job. Meanwhile the
// walk reads what no thread has begun, a chunk or a job that it will need
// later, rather than sleep while work waits for a thread. With go_on, once
// nothing of the kind is left and the thread has opened the directory, the
// walk goes on without the job rather than sleep: the thread may have lost
// its processor, and the walk reads the directory itself sooner than that
// thread would wake it. The job is then the thread's, which frees it
// (false). Until the directory is open the walk sleeps all the same, since
// the job opens it relative to the parent's descriptor, which the walk may
// close once it has gone on.
bool wait_done(read_ahead& ahead, ahead_job& job, int go_on) {
    auto done = [&job] { return job.state.load(std::memory_order_acquire) == job_state::done; };
    for (int i = 0; i < wait_rounds; ++i) {
        if (done()) return true;
        pause_a_moment();
    }
    std::unique_lock<std::mutex> held = hold(ahead);
    ++ahead.walk_waiting;
    bool read = true;
    while (!done()) {
        long chunk_at = -1;
        next_work next = next_for_thread(ahead, chunk_at);
        if (next == next_work::release) {
            std::vector<retired> mine;
            release_handed(ahead, held, mine);
        } else if (next == next_work::chunk) {
            read_chunk(ahead, held, taker::walk, chunk_at);
        } else if (next == next_work::job) {
            run_first_job(ahead, held, ahead.walk_scratch.get(), taker::walk);
        } else if (go_on && job.opened.load(std::memory_order_acquire)) {
            job.abandoned = 1;
            read = false;
            break;
        } else {
            ahead.finished.wait(held);
        }
    }
    --ahead.walk_waiting;
    return read;
}

void start_slot(read_ahead& ahead, int index);

void read_jobs(read_ahead& ahead) {
    auto scratch = std::make_unique_for_overwrite<char[]>(dir_batch_bytes);
    std::vector<retired> releasing;
    bool runner = false;  // counted in runners
    std::unique_lock<std::mutex> held = hold(ahead);
    for (;;) {
        long chunk_at = -1;
        next_work next = next_for_thread(ahead, chunk_at, runner);
        if (next == next_work::none || next == next_work::stop) {
            if (runner) ahead.runners.fetch_sub(1, std::memory_order_relaxed);
            runner = false;
        } else if (!runner) {
            ahead.runners.fetch_add(1, std::memory_order_relaxed);
            runner = true;
        }
        if (next == next_work::none) {
            held.unlock();
            bool seen = watch_for_work(ahead);
            relock(held);
            if (seen) continue;
            // Counted idle before the window is looked at again: a walk that
            // frees room after this sees the count and wakes the thread.
            ahead.idle.fetch_add(1);
            if (next_for_thread(ahead, chunk_at, false) == next_work::none) ahead.work.wait(held);
            ahead.idle.fetch_sub(1);
            continue;
        }
        if (next == next_work::stop) return;
        if (next == next_work::release) {
            release_handed(ahead, held, releasing);
            continue;
        }
        if (next == next_work::chunk) {
            read_chunk(ahead, held, taker::thread, chunk_at);
            continue;
        }
        run_first_job(ahead, held, scratch.get(), taker::thread);
    }
}

// A thread first starts the two below it, off the walk's way, then reads
// until the read-ahead stops, and joins them before it ends.
void thread_main(void* arg) {
    thread_slot& slot = *static_cast<thread_slot*>(arg);
    read_ahead& ahead = *slot.ahead;
    int below[2] = {2 * slot.index + 1, 2 * slot.index + 2};
    for (int child : below) {
        if (child >= ahead.max_threads || ahead.stopping.load()) break;
        start_slot(ahead, child);
        if (!ahead.slots[child].thread.started) break;
    }
    read_jobs(ahead);
    for (int child : below) {
        if (child < ahead.max_threads) host_join_thread(ahead.slots[child].thread);
    }
}

// Starts the thread of slot index, and counts it (its scratch buffer too).
// A system that gives no more threads (a process limit) gets a walk with
// those it gave, or none: the walk then reads every job itself.
void start_slot(read_ahead& ahead, int index) {
    thread_slot& slot = ahead.slots[index];
    // Counted first, so that no thread counts itself idle before it is counted.
    ahead.held_bytes.fetch_add(dir_batch_bytes);
    ahead.thread_count.fetch_add(1);
    if (host_start_thread(slot.thread, thread_main, &slot) == 0) return;
    ahead.thread_count.fetch_sub(1);
    ahead.held_bytes.fetch_sub(dir_batch_bytes);
}

// In the walk's thread, after it queued jobs: when every thread sleeps and
// there is more work than the waking ones take, one is woken, who wakes the
// next as long as work is left.
void start_more(read_ahead& ahead) {
    size_t sleeping = static_cast<size_t>(ahead.idle.load());
    if (sleeping == 0) return;
    size_t awake = static_cast<size_t>(ahead.thread_count.load()) - sleeping;
    if (ahead.queued_jobs.load(std::memory_order_relaxed) > awake) wake_one(ahead);
}

// In the walk's thread, after it queued jobs: the threads start once two jobs
// are queued at once. Until then there is nothing to run ahead on: a chain of
// single subdirectories or a flat directory is read by the walk alone, which
// is faster than handing each directory to a thread and waiting for it.
void start_threads_if_worth(read_ahead& ahead) {
    if (ahead.started) return;
    {
        std::unique_lock<std::mutex> held = hold(ahead);
        if (ahead.queue.queued < 2) return;
    }
    ahead.started = 1;
    // The descriptors the walk and the threads may hold, and some for the rest
    // of the program, fit the table before it is shared.
    dir_reserve_descriptors(ahead.budget->limit.load() + 64);
    // Starting a thread costs the thread that starts it a fraction of a
    // millisecond: the walk starts one, which starts the rest with the
    // others it starts, two each.
    ahead.slots = std::make_unique<thread_slot[]>(static_cast<size_t>(ahead.max_threads));
    for (int i = 0; i < ahead.max_threads; ++i) {
        ahead.slots[i].ahead = &ahead;
        ahead.slots[i].index = i;
    }
    start_slot(ahead, 0);
}

// The threads end once they have finished what they read; none begins a job.
void join_threads(read_ahead& ahead) {
    {
        std::unique_lock<std::mutex> held = hold(ahead);
        ahead.stopping.store(1);
        ahead.work.notify_all();
    }
    if (!ahead.slots) return;
    host_join_thread(ahead.slots[0].thread);
    int count = ahead.thread_count.exchange(0);
    ahead.held_bytes.fetch_sub(static_cast<size_t>(count) * dir_batch_bytes);
}

}  // namespace

// A queued subdirectory's step is odd, one entered without a job even, so
// that the latter comes between the queued ones before and after it.
walk_position walk_child_position(const walk_position& parent, size_t index) {
    walk_position position = parent;
    if (position.length < read_ahead_max_depth) {
        position.step[position.length++] = static_cast<uint32_t>(2 * index + 1);
    }
    return position;
}

walk_position walk_unqueued_position(const walk_position& parent, size_t queued) {
    walk_position position = parent;
    if (position.length < read_ahead_max_depth) {
        position.step[position.length++] = static_cast<uint32_t>(2 * queued);
    }
    return position;
}

int meta_wanted_for(const meta_wanted& wanted, std::string_view name) {
    if (wanted.none) return 0;
    if (!wanted.exclude.empty() && wanted.matches(name, wanted.exclude)) return 0;
    if (wanted.all) return 1;
    for (const std::string& pattern : wanted.patterns) {
        if (wanted.matches(name, pattern)) return 1;
    }
    return 0;
}

void read_ahead_free::operator()(read_ahead* ahead) const {
    join_threads(*ahead);
    read_ahead_close_now(*ahead);
    delete ahead;
}

read_ahead_ptr read_ahead_create(int threads, fd_budget& budget) {
    read_ahead_ptr ahead(new read_ahead);
    ahead->walk_scratch = std::make_unique_for_overwrite<char[]>(dir_batch_bytes);
    ahead->held_bytes.store(dir_batch_bytes);
    ahead->budget = &budget;
    ahead->max_threads = threads;
    return ahead;
}

void read_ahead_begin(read_ahead& ahead, const read_ahead_setup& setup) {
    auto context = std::make_unique<walk_context>();
    context->wanted = setup.wanted;
    context->written = setup.written;
    context->skip_dot_names = setup.skip_dot_names;
    context->skip = setup.skip;
    context->archives = setup.archives;
    std::unique_lock<std::mutex> held = hold(ahead);
    ahead.window.store(setup.window < 1 ? 1 : setup.window);
    ahead.chunks_past_full = setup.archives.types != 0;
    ahead.context = std::move(context);
}

void read_ahead_end(read_ahead& ahead) {
    read_ahead_close_now(ahead);
    std::unique_lock<std::mutex> held = hold(ahead);
    ++ahead.walk_waiting;
    ahead.finished.wait(held, [&ahead] { return ahead.busy == 0; });
    --ahead.walk_waiting;
}

void read_ahead_walk_in(read_ahead& ahead, int fd) {
    ahead.walk_dir.store(fd, std::memory_order_relaxed);
}

void read_ahead_set_window(read_ahead& ahead, int window) {
    ahead.window.store(window < 1 ? 1 : window);
}

void read_ahead_stop(read_ahead& ahead) {
    join_threads(ahead);
    read_ahead_close_now(ahead);
}

void ahead_job_free::operator()(ahead_job* job) const {
    read_ahead& ahead = *job->owner;
    if (job->state.load(std::memory_order_acquire) == job_state::queued) {
        std::unique_lock<std::mutex> held = hold(ahead);
        if (job->state.load(std::memory_order_relaxed) == job_state::queued) {
            drop_queued(ahead, job);
            held.unlock();
            free_job(ahead, job);
            return;
        }
    }
    wait_done(ahead, *job, 0);
    free_slot(ahead, *job);
    // Its chunks and what lies below it first: they read relative to its descriptor.
    release_chunks(ahead, *job);
    job->children.clear();
    retired item;
    if (job->open.outcome == subdir_outcome::entered && !job->fd_taken) item.fd = job->open.fd;
    item.job = job;
    retire(ahead, item);
}

size_t read_ahead_queue(read_ahead& ahead, ahead_list& children, const char* batch, size_t len,
                        const ahead_parent& parent) {
    if (parent.position.length + 1 >= read_ahead_max_depth) return len;
    // The walk's own thread made the context; nothing else changes it.
    int skip_dot_names = ahead.context->skip_dot_names;
    const dir_skip& skip = ahead.context->skip;
    size_t from = children.size();
    size_t pos = 0;
    for (; pos < len; pos += dirent_at(batch, pos)->d_reclen) {
        const linux_dirent64* d = dirent_at(batch, pos);
        if (d->d_type != dirent_type_dir || dot_name_passed_over(d->d_name, skip_dot_names) ||
            dir_skip_names(skip, d->d_name))
            continue;
        ahead_job_ptr child = new_child(ahead, parent, children.size(), d->d_name);
        if (!child) break;  // no room: the rest are the walk's, for now
        children.push_back(std::move(child));
    }
    if (children.size() == from) return pos;
    {
        // Before the first job that comes after them in the walk. The walk
        // reads a batch of its own once it is done with every subdirectory
        // before it, so the queue holds nothing earlier and the search from
        // the head ends at once; it goes further only past jobs queued below
        // earlier subdirectories that the walk has not dropped yet.
        std::unique_lock<std::mutex> held = hold(ahead);
        ahead_job* tail = nullptr;
        ahead_job* at = ahead.queue.head;
        while (at && earlier_in_walk(at->position, children[from]->position)) {
            tail = at;
            at = at->next;
        }
        link_jobs(ahead, children, from, at, tail);
    }
    start_more(ahead);
    start_threads_if_worth(ahead);
    return pos;
}

ahead_job_ptr read_ahead_take(read_ahead& ahead, ahead_list& children, size_t& next,
                              std::string_view name) {
    if (next >= children.size() || children[next]->name != name) return nullptr;
    ahead_job_ptr job = std::move(children[next]);
    ++next;
    if (job->state.load(std::memory_order_acquire) == job_state::queued) {
        std::unique_lock<std::mutex> held = hold(ahead);
        if (job->state.load(std::memory_order_relaxed) == job_state::queued) {
            // No thread has begun it: the walk reads it itself, now.
            begin_job(ahead, job.get());
            held.unlock();
            fd_budget_take(*ahead.budget);
            run_job(ahead, *job, ahead.walk_scratch.get(), *ahead.context);
            relock(held);
            finish(ahead, *job);
            held.unlock();
            start_more(ahead);
            start_threads_if_worth(ahead);
        }
    }
    // Its slot first: free_slot may take the lock, and a job left to its
    // thread is no longer the walk's to touch.
    free_slot(ahead, *job);
    if (!wait_done(ahead, *job, 1)) {
        [[maybe_unused]] ahead_job* the_threads = job.release();  // which frees it
    }
    return job;
}

ahead_result read_ahead_result(ahead_job& job) {
    ahead_result r;
    r.open = job.open;
    job.fd_taken = 1;
    r.position = job.position;
    r.complete = job.complete;
    if (job.batch_len > 0) {
        r.batch = job.batch.get();
        r.len = static_cast<uint32_t>(job.batch_len);
        r.unqueued_from = job.unqueued_from;
    } else {
        r.batch_rc = job.batch_len == 0 ? dir_no_more_files : host_dir_error_code(job.batch_errno);
    }
    return r;
}

ahead_list& read_ahead_children(ahead_job& job) {
    return job.children;
}

namespace {

// Waits a few microseconds while a thread reads an entry's state (its
// metadata or its archive).
template <typename State>
State spin_while_reading(const std::atomic<State>& entry_state) {
    State state = entry_state.load(std::memory_order_acquire);
    for (int round = 0; state == State::reading && round < wait_rounds; ++round) {
        pause_a_moment();
        state = entry_state.load(std::memory_order_acquire);
    }
    return state;
}

// Waits while a thread reads an entry's archive, which the walk needs now:
// waiting costs less than reading it again.
template <typename State>
State wait_while_reading(ahead_job& job, const std::atomic<State>& entry_state) {
    State state = spin_while_reading(entry_state);
    if (state == State::reading) {
        // The thread may have lost its processor: it signals the end of its
        // chunk, which holds this entry.
        read_ahead& ahead = *job.owner;
        std::unique_lock<std::mutex> held = hold(ahead);
        ++ahead.walk_waiting;
        ahead.finished.wait(held, [&] {
            state = entry_state.load(std::memory_order_acquire);
            return state != State::reading;
        });
        --ahead.walk_waiting;
    }
    return state;
}

// The members of an entry's archive when a thread read them; an archive no
// thread came to yet is the walk's to read.
const member_list* members_of(ahead_job& job, ahead_entry& entry) {
    entry_archive state = wait_while_reading(job, entry.archive);
    if (state == entry_archive::wanted &&
        entry.archive.compare_exchange_strong(state, entry_archive::unread))
        return nullptr;
    state = wait_while_reading(job, entry.archive);
    return state == entry_archive::read ? entry.members.get() : nullptr;
}

}  // namespace

ahead_seen read_ahead_entry(ahead_job& job, uint32_t i) {
    ahead_entry& entry = job.entries[i];
    ahead_seen seen;
    seen.skip = entry.skip;
    seen.is_dir = entry.is_dir;
    // A thread that has not read it after a few microseconds may have lost
    // its processor: the walk reads it itself, which costs less than a sleep.
    entry_meta state = spin_while_reading(entry.state);
    // In a large directory no thread may have come to it yet: the walk reads
    // it now. Should a thread claim it first, the walk reads it itself.
    if (state == entry_meta::wanted &&
        entry.state.compare_exchange_strong(state, entry_meta::reading)) {
        read_meta(job, entry);
        state = entry.state.load(std::memory_order_relaxed);
    }
    if (state == entry_meta::read) {
        seen.state = ahead_meta::read;
        seen.meta = &entry.meta;
    } else if (state == entry_meta::failed) {
        seen.state = ahead_meta::gone;
    }
    seen.members = members_of(job, entry);
    return seen;
}

void read_ahead_members_done(ahead_job& job, uint32_t i) {
    ahead_entry& entry = job.entries[i];
    if (!entry.members) return;
    retired item;
    item.member_bytes = bytes_of(*entry.members);
    item.members = entry.members.release();
    // No longer the job's: held until a thread frees them.
    job.member_bytes.fetch_sub(item.member_bytes, std::memory_order_relaxed);
    retire(*job.owner, item);
}

void read_ahead_close(read_ahead& ahead, int fd) {
    retired item;
    item.fd = fd;
    retire(ahead, item);
}

bool read_ahead_close_now(read_ahead& ahead) {
    std::vector<retired> mine;
    take_retired(ahead, mine);
    bool any = !mine.empty() || !ahead.walk_retired.empty();
    release_all(ahead, mine);
    release_all(ahead, ahead.walk_retired);
    if (any) read_ahead_room(ahead);
    return any;
}

void read_ahead_room(read_ahead& ahead) {
    if (!ahead.starved.load()) return;
    std::unique_lock<std::mutex> held = hold(ahead);
    ahead.starved.store(0);
    if (ahead.queue.queued != 0) wake_one(ahead);
}
