// The threads that read directories ahead of the walk. Queued jobs are read in
// the walk's own order, the first the walk will enter first; a job begins only
// while fewer than `window` are begun and not yet taken by the walk.
#include "host/dir_prefetch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace {

enum { job_queued = 0, job_running = 1, job_done = 2 };
enum { chunk_queued = 0, chunk_running = 1, chunk_done = 2, chunk_walk = 3 };

struct earlier_in_walk {
    bool operator()(const dir_job* a, const dir_job* b) const {
        const walk_position& x = a->position;
        const walk_position& y = b->position;
        uint32_t common = x.length < y.length ? x.length : y.length;
        for (uint32_t i = 0; i < common; ++i) {
            if (x.step[i] != y.step[i]) return x.step[i] < y.step[i];
        }
        if (x.length != y.length) return x.length < y.length;
        return a < b;
    }
};

struct prefetch_pool {
    std::mutex lock;
    std::condition_variable work;               // a job queued, or room in the window
    std::condition_variable finished;           // a job or chunk done
    std::set<dir_job*, earlier_in_walk> queue;  // queued jobs; the first is read first
    std::deque<meta_chunk*> chunks;             // queued chunks, read before any job
    std::atomic<int> active{0};                 // jobs begun and not yet taken or dropped
    int window = 1;
    int threads = 0;  // threads started
    wants_meta_fn wants_meta = nullptr;
    std::unique_ptr<char[]> scratch;  // the walk's own batch buffer for jobs it reads itself
    int idle = 0;                     // threads waiting for work
    std::atomic<int> idle_count{0};   // idle, for a look without the lock
    int walk_waiting = 0;             // the walk waits for a job to be done
    int busy = 0;                     // threads reading, outside the lock
    int stopping = 0;                 // the program ends: no more work begins
};

// Never destroyed: its threads wait on it until the process ends.
prefetch_pool* pool = nullptr;
int enabled = 0;

// Below this much room in the scratch buffer, a directory is left to the walk
// to read on: a longer name might not fit.
constexpr size_t reread_room = 4096;

const linux_dirent64* dirent_at(const char* batch, size_t pos) {
    return reinterpret_cast<const linux_dirent64*>(batch + pos);
}

std::unique_ptr<dir_job> new_child(const walk_position& parent, size_t index, const char* name,
                                   int parent_fd, uint64_t parent_dev, int one_device,
                                   uint64_t start_dev) {
    auto job = std::make_unique<dir_job>();
    job->position = prefetch_child_position(parent, index);
    job->parent_fd = parent_fd;
    job->parent_dev = parent_dev;
    job->one_device = one_device;
    job->start_dev = start_dev;
    job->name = name;
    return job;
}

// Reads the metadata of the wanted entries first .. end-1 of the job's batch.
void read_meta_of(dir_job& job, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i) {
        ahead_entry& entry = job.entries[i];
        if (entry.state != ahead_wanted) continue;
        const char* name = dirent_at(job.batch.get(), entry.offset)->d_name;
        entry.state = dir_read_meta(job.open.fd, name, entry.meta) == 0 ? ahead_meta : ahead_failed;
    }
}

// Reads the first batch of the job's directory, the type of every entry and
// the metadata of the entries the walk will want; queues nothing yet.
void read_ahead(dir_job& job, char* scratch, wants_meta_fn wants_meta) {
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
    job.batch = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(got));
    memcpy(job.batch.get(), scratch, static_cast<size_t>(got));
    size_t count = 0;
    for (size_t pos = 0; pos < static_cast<size_t>(got); pos += dirent_at(scratch, pos)->d_reclen)
        ++count;
    job.entries = std::make_unique<ahead_entry[]>(count);

    uint64_t dev = job.open.lazy ? job.parent_dev : job.open.st.st_dev;
    int one_device = job.open.no_openat2 ? 0 : job.one_device;
    bool queue_children = job.position.length + 1 < prefetch_max_depth;
    size_t i = 0;
    for (size_t pos = 0; pos < static_cast<size_t>(got); pos += dirent_at(scratch, pos)->d_reclen) {
        const linux_dirent64* d = dirent_at(scratch, pos);
        ahead_entry& entry = job.entries[i++];
        entry.offset = static_cast<uint32_t>(pos);
        int is_dir = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                entry.skip = 1;  // gone
                continue;
            }
            is_dir = S_ISDIR(st.st_mode);
        }
        entry.is_dir = static_cast<uint8_t>(is_dir);
        if (d->d_name[0] == '.') continue;  // never listed nor entered
        if (is_dir) {
            if (queue_children)
                job.children.push_back(new_child(job.position, job.children.size(), d->d_name, fd,
                                                 dev, one_device, job.start_dev));
            continue;
        }
        if (wants_meta && wants_meta(d->d_name, strlen(d->d_name))) entry.state = ahead_wanted;
    }
    uint32_t entries = static_cast<uint32_t>(count);
    if (entries <= chunk_entries) {
        read_meta_of(job, 0, entries);
        return;
    }
    // A large directory: its metadata in chunks, queued when the job is done.
    job.chunk_count = (entries + chunk_entries - 1) / chunk_entries;
    job.chunks = std::make_unique<meta_chunk[]>(job.chunk_count);
    for (uint32_t c = 0; c < job.chunk_count; ++c) {
        meta_chunk& chunk = job.chunks[c];
        chunk.first = c * chunk_entries;
        chunk.end = chunk.first + chunk_entries < entries ? chunk.first + chunk_entries : entries;
        chunk.job = &job;
    }
}

void run_job(dir_job& job, char* scratch, wants_meta_fn wants_meta) {
    job.open = dir_open_subdir(job.parent_fd, job.parent_dev, job.name.c_str(), job.one_device,
                               job.start_dev);
    if (job.open.rc == 0) read_ahead(job, scratch, wants_meta);
}

// With the lock held: wakes as many waiting threads as there is new work for,
// so that threads do not wake only to find nothing.
void wake_threads(size_t jobs) {
    size_t wake = jobs < static_cast<size_t>(pool->idle) ? jobs : static_cast<size_t>(pool->idle);
    for (size_t i = 0; i < wake; ++i) pool->work.notify_one();
}

// With the lock held: pushes jobs so that the first of them is read first.
void push_jobs(std::vector<std::unique_ptr<dir_job>>& jobs, size_t from) {
    for (size_t i = from; i < jobs.size(); ++i) pool->queue.insert(jobs[i].get());
    if (pool->active.load(std::memory_order_relaxed) < pool->window)
        wake_threads(jobs.size() - from);
}

// With the lock held: the job is read, and its chunks and subdirectories queued.
void finish(dir_job& job) {
    for (uint32_t c = 0; c < job.chunk_count; ++c) pool->chunks.push_back(&job.chunks[c]);
    wake_threads(job.chunk_count);
    push_jobs(job.children, 0);
    // Last: once done shows, the walk may take the job without the lock.
    job.state.store(job_done, std::memory_order_release);
}

// With the lock held: takes a queued job off the queue.
void unqueue(dir_job& job) {
    pool->queue.erase(&job);
}

// Waits until a thread has read the job.
void wait_done(dir_job& job) {
    if (job.state.load(std::memory_order_acquire) == job_done) return;
    std::unique_lock<std::mutex> held(pool->lock);
    ++pool->walk_waiting;
    pool->finished.wait(held,
                        [&job] { return job.state.load(std::memory_order_acquire) == job_done; });
    --pool->walk_waiting;
}

// A job left the window. The threads that wait for room are woken only when
// half of it is free, so that they wake once for many jobs.
void release_slot() {
    int now = pool->active.fetch_sub(1) - 1;
    if (now > pool->window / 2 || pool->idle_count.load() == 0) return;
    std::lock_guard<std::mutex> held(pool->lock);
    if (!pool->queue.empty()) wake_threads(pool->queue.size());
}

// With the lock held: a chunk is queued, or a job with room for it in the window.
bool have_work() {
    if (pool->stopping) return false;
    return !pool->chunks.empty() || (!pool->queue.empty() && pool->active.load() < pool->window);
}

// With the lock held: reads the first queued chunk, unless the walk took it.
void read_chunk(std::unique_lock<std::mutex>& held) {
    meta_chunk* chunk = pool->chunks.front();
    pool->chunks.pop_front();
    int expected = chunk_queued;
    if (!chunk->state.compare_exchange_strong(expected, chunk_running)) return;
    dir_job& job = *chunk->job;
    ++job.chunks_busy;
    ++pool->busy;
    held.unlock();
    read_meta_of(job, chunk->first, chunk->end);
    held.lock();
    --pool->busy;
    chunk->state.store(chunk_done, std::memory_order_release);
    --job.chunks_busy;
    if (pool->walk_waiting || pool->stopping) pool->finished.notify_all();
}

void worker() {
    auto scratch = std::make_unique_for_overwrite<char[]>(dir_batch_bytes);
    dir_job* job = nullptr;
    std::unique_lock<std::mutex> held(pool->lock);
    for (;;) {
        // One lock for the job just read and the next one.
        if (job) {
            --pool->busy;
            finish(*job);
            if (pool->walk_waiting || pool->stopping) pool->finished.notify_all();
        }
        job = nullptr;
        while (!have_work()) {
            // Counted idle before the window is looked at again: a walk that
            // frees room after this sees the count and wakes the thread.
            ++pool->idle;
            pool->idle_count.store(pool->idle);
            if (!have_work()) pool->work.wait(held);
            --pool->idle;
            pool->idle_count.store(pool->idle);
        }
        if (!pool->chunks.empty()) {
            read_chunk(held);
            continue;
        }
        job = *pool->queue.begin();
        pool->queue.erase(pool->queue.begin());
        job->state.store(job_running, std::memory_order_relaxed);
        pool->active.fetch_add(1);
        wants_meta_fn wants_meta = pool->wants_meta;
        ++pool->busy;
        held.unlock();
        run_job(*job, scratch.get(), wants_meta);
        held.lock();
    }
}

// At exit: the threads finish what they read and begin nothing more, so that
// none of them is inside the walk's code while its objects are destroyed.
void stop_threads() {
    std::unique_lock<std::mutex> held(pool->lock);
    pool->stopping = 1;
    pool->finished.wait(held, [] { return pool->busy == 0; });
}

// Starts threads until there are `count`, with every signal blocked in them so
// that signals reach the walk's thread.
void start_threads(int count) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    for (; pool->threads < count; ++pool->threads) {
        // A system that gives no more threads (a process limit) gets a walk
        // with those it gave, or none.
        try {
            std::thread(worker).detach();
        } catch (const std::system_error&) {
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void prefetch_configure(int threads, int window, wants_meta_fn wants_meta) {
    enabled = threads >= 2;
    if (!enabled) return;
    if (!pool) {
        pool = new prefetch_pool;
        atexit(stop_threads);
        pool->scratch = std::make_unique_for_overwrite<char[]>(dir_batch_bytes);
    }
    {
        std::lock_guard<std::mutex> held(pool->lock);
        pool->window = window < 1 ? 1 : window;
        pool->wants_meta = wants_meta;
    }
    start_threads(threads);
    if (pool->threads == 0) enabled = 0;
}

int prefetch_enabled() {
    return enabled;
}

walk_position prefetch_child_position(const walk_position& parent, size_t index) {
    walk_position position = parent;
    if (position.length < prefetch_max_depth) {
        position.step[position.length++] = static_cast<uint32_t>(index);
    }
    return position;
}

void prefetch_queue_batch(std::vector<std::unique_ptr<dir_job>>& children, const char* batch,
                          size_t len, int parent_fd, uint64_t parent_dev, int one_device,
                          uint64_t start_dev, const walk_position& parent) {
    if (!enabled || parent.length + 1 >= prefetch_max_depth) return;
    size_t from = children.size();
    for (size_t pos = 0; pos < len; pos += dirent_at(batch, pos)->d_reclen) {
        const linux_dirent64* d = dirent_at(batch, pos);
        if (d->d_type != DT_DIR || d->d_name[0] == '.') continue;
        children.push_back(new_child(parent, children.size(), d->d_name, parent_fd, parent_dev,
                                     one_device, start_dev));
    }
    std::lock_guard<std::mutex> held(pool->lock);
    push_jobs(children, from);
}

void prefetch_take(dir_job& job) {
    if (job.state.load(std::memory_order_acquire) == job_queued) {
        std::unique_lock<std::mutex> held(pool->lock);
        if (job.state.load(std::memory_order_relaxed) == job_queued) {
            // No thread has begun it: the walk reads it itself, now.
            unqueue(job);
            job.state.store(job_running, std::memory_order_relaxed);
            pool->active.fetch_add(1, std::memory_order_relaxed);
            wants_meta_fn wants_meta = pool->wants_meta;
            held.unlock();
            run_job(job, pool->scratch.get(), wants_meta);
            held.lock();
            finish(job);
        }
    }
    wait_done(job);
    release_slot();
}

int prefetch_entry_ready(dir_job& job, uint32_t i) {
    if (!job.chunks) return 1;
    meta_chunk& chunk = job.chunks[i / chunk_entries];
    int state = chunk.state.load(std::memory_order_acquire);
    if (state == chunk_done || state == chunk_walk) return 1;
    if (state == chunk_queued && chunk.state.compare_exchange_strong(state, chunk_walk)) {
        read_meta_of(job, chunk.first, chunk.end);  // no thread had begun it
        return 1;
    }
    return 0;
}

void prefetch_release(dir_job& job) {
    if (!job.chunks) return;
    std::unique_lock<std::mutex> held(pool->lock);
    auto& queued = pool->chunks;
    queued.erase(std::remove_if(queued.begin(), queued.end(),
                                [&job](const meta_chunk* c) { return c->job == &job; }),
                 queued.end());
    ++pool->walk_waiting;
    pool->finished.wait(held, [&job] { return job.chunks_busy == 0; });
    --pool->walk_waiting;
}

void prefetch_cancel(std::vector<std::unique_ptr<dir_job>>& jobs, size_t from) {
    if (jobs.size() <= from) return;
    for (size_t i = from; i < jobs.size(); ++i) {
        dir_job* job = jobs[i].get();
        if (!job) continue;
        {
            std::lock_guard<std::mutex> held(pool->lock);
            if (job->state.load(std::memory_order_relaxed) == job_queued) {
                unqueue(*job);
                continue;
            }
        }
        wait_done(*job);
        release_slot();
        // Its chunks and what lies below it first: they read relative to its descriptor.
        prefetch_release(*job);
        prefetch_cancel(job->children, 0);
        if (job->open.rc == 0) close(job->open.fd);
    }
    jobs.resize(from);
}
