// Who reads what when: the read-ahead's schedule over its parts (ahead_job.h
// names them and says who owns what). A reading thread takes, in this order,
// what the walk handed over to free, a chunk of metadata of a large
// directory, or the first queued job; with none it may take, it watches for
// work a few microseconds and then sleeps in the pool until what it waits for
// signals it: a job queued, room in the window, something handed over, or
// the end (reader_wake.cpp says when). Each thread reads in a table of
// descriptors of its own (reader_table.h).
#include "walk/read_ahead.h"

#include <algorithm>
#include <utility>

#include "base/dot_name.h"
#include "host/clock.h"
#include "host/start_point.h"
#include "walk/ahead_job.h"
#include "walk/handover.h"
#include "walk/job_runner.h"
#include "walk/reader_table.h"
#include "walk/reader_wake.h"
#include "walk/reader_yield.h"
#include "walk/spin_lock.h"

namespace {

constexpr size_t max_chunks_looked_at = 64;  // for one a thread may read, past full directories
// A job read this long may have lost its thread's processor: the walk reads
// the directory itself rather than wait on. Most jobs take a few
// microseconds; reading a directory twice costs more than waiting for one.
constexpr int64_t abandon_after_micros = 1000;
// Queued jobs a thread looks at for one whose parent it keeps open.
constexpr size_t jobs_looked_at = 8;

const linux_dirent64* dirent_at(const char* batch, size_t pos) {
    return reinterpret_cast<const linux_dirent64*>(batch + pos);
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
    if (ahead.chunks_past_full && !memory_room_to_read(ahead.memory)) return -1;
    size_t look = ahead.chunks_past_full ? ahead.chunks.size() : 1;
    if (look > max_chunks_looked_at) look = max_chunks_looked_at;
    for (size_t i = 0; i < look && i < ahead.chunks.size(); ++i) {
        if (ahead.chunks[i]->job->chunks_busy < max_threads_per_directory)
            return static_cast<long>(i);
    }
    return -1;
}

// With the lock held: links the job's subdirectories in its place, in order.
void link_children(read_ahead& ahead, ahead_job& job) {
    queue_node* after = &job;
    for (ahead_job_ptr& child : job.children) {
        queue_link_after(ahead.queue, after, child.get());
        after = child.get();
    }
}

// With the lock held: takes a queued job off the queue for good.
void drop_queued(read_ahead& ahead, ahead_job* job) {
    queue_remove(ahead.queue, job);
    note_queues(ahead);
}

// With the lock held: a queued job is being read; it keeps its place.
void begin_job(read_ahead& ahead, ahead_job* job) {
    queue_begin(ahead.queue, job);
    job_set_state(*job, job_state::queued, job_state::running);
    job->begun_at = host_monotonic_micros();
    note_queues(ahead);
    ahead.active.fetch_add(1);
}

// With the lock held: the job is read; its chunks are queued and its
// subdirectories take its place. An abandoned job only leaves the queue.
void finish(read_ahead& ahead, ahead_job& job) {
    if (job.state.load(std::memory_order_relaxed) == job_state::abandoned) {
        queue_remove(ahead.queue, &job);
        return;
    }
    for (uint32_t c = 0; c < job.chunk_count; ++c) ahead.chunks.push_back(&job.chunks[c]);
    link_children(ahead, job);
    queue_remove(ahead.queue, &job);
    note_queues(ahead);
    // Last: once done shows, the walk may read the job without the lock.
    job_set_state(job, job_state::running, job_state::done, std::memory_order_release);
    if (ahead.walk_waiting) ahead.finished.notify_all();
}

// Before a done job's batch is freed: no thread reads its chunks any more.
void release_chunks(read_ahead& ahead, ahead_job& job) {
    if (!job.chunks) return;
    std::unique_lock<std::mutex> held = hold(ahead.lock);
    auto& queued = ahead.chunks;
    queued.erase(std::remove_if(queued.begin(), queued.end(),
                                [&job](const meta_chunk* c) { return c->job == &job; }),
                 queued.end());
    note_queues(ahead);
    if (job.chunks_busy == 0) return;
    int64_t since = yield_clock();
    ++ahead.walk_waiting;
    ahead.finished.wait(held, [&job] { return job.chunks_busy == 0; });
    --ahead.walk_waiting;
    held.unlock();
    yield_waited(ahead, since);
}

// With the lock held: reads the queued chunk at, which open_chunk named
// under the same hold, through the chunk's directory in the thread's table.
// It is not asked again: what the read-ahead holds changes without the
// lock, and may have reached the bound meanwhile. When the directory cannot
// be had, its entries are left to the walk.
void read_chunk(read_ahead& ahead, std::unique_lock<std::mutex>& held, reader_table& table,
                long at) {
    meta_chunk* chunk = ahead.chunks[static_cast<size_t>(at)];
    ahead.chunks.erase(ahead.chunks.begin() + at);
    ahead_job& job = *chunk->job;
    ++job.chunks_busy;
    VEK_ASSERT(job.chunks_busy <= max_threads_per_directory);
    note_queues(ahead);
    ++ahead.busy;
    const walk_context& context = *ahead.context;
    held.unlock();
    pass_on(ahead, taker::thread);
    uint32_t left = chunk->first;
    int dir_fd = job_dir_in(table, job, context);
    if (dir_fd >= 0) left = read_meta_of(ahead, job, chunk->first, chunk->end, dir_fd, &table);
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

enum class next_work { none, release, chunk, job, stop };

// Who asks for work: a thread that works (a runner) or one that does not yet.
enum class asker { runner, idle };

// With the lock held: what a thread may do now; for a chunk, which one. A
// thread that does not work yet takes nothing past runner_room; one that
// works stops once more work than runner_cap allows, so that fewer threads
// work as soon as fewer bring as much.
next_work next_for_thread(read_ahead& ahead, long& chunk_at, asker who) {
    if (stopping(ahead)) return next_work::stop;
    if (who == asker::idle && !runner_room(ahead)) return next_work::none;
    if (who == asker::runner && ahead.runners.load(std::memory_order_relaxed) > runner_cap(ahead))
        return next_work::none;
    if (ahead.queued_retired.load() != 0) return next_work::release;
    chunk_at = open_chunk(ahead);
    if (chunk_at >= 0) return next_work::chunk;
    if (ahead.queue.waiting == 0 || !window_open(ahead)) return next_work::none;
    return next_work::job;
}

// A job the walk went on without, off the queue: nothing of it is handed on.
// Its subdirectories were never queued.
void free_abandoned(read_ahead& ahead, ahead_job* job) {
    for (ahead_job_ptr& child : job->children) free_job(ahead, child.release());
    job->children.clear();
    free_job(ahead, job);
}

// With the lock held: the job a thread begins, the first queued one or one
// of the few after it whose parent the thread keeps open, which it then
// need not open again by its path; another thread takes the first.
ahead_job* pick_job(const read_ahead& ahead, const reader_table& table) {
    queue_node* first = queue_first(ahead.queue);
    // Every node looked at counts, begun or not: the queue past the first may
    // hold hundreds being read, and this is done under the lock.
    size_t looked = 0;
    for (queue_node* node = first; node && looked < jobs_looked_at; node = node->next, ++looked) {
        if (!node->begun && table_keeps(table, job_of(node)->parent_serial)) return job_of(node);
    }
    return job_of(first);
}

// With the lock held: reads a queued job in the thread's table.
void run_first_job(read_ahead& ahead, std::unique_lock<std::mutex>& held, reader_table& table,
                   char* scratch) {
    ahead_job* job = pick_job(ahead, table);
    begin_job(ahead, job);
    const walk_context& context = *ahead.context;
    ++ahead.busy;
    held.unlock();
    pass_on(ahead, taker::thread);
    run_job(ahead, *job, table, scratch, context);
    relock(held);
    note_batch_read(ahead, job->batch_len);
    // Read before finish: once it shows done, the walk may free a job it took.
    bool left = job->state.load(std::memory_order_relaxed) == job_state::abandoned;
    finish(ahead, *job);
    if (left) {
        held.unlock();
        free_abandoned(ahead, job);
        relock(held);
    }
    --ahead.busy;
    if (ahead.walk_waiting) ahead.finished.notify_all();
}

// With the lock held, in the walk's thread: reads the first job no thread
// has begun when it is a subdirectory of the walk's directory, through the
// walk's descriptor of it (here), unless archives are read ahead: their
// archives would keep the walk from handing on members long after the job it
// waits for is done. False when it read none.
bool read_sibling(read_ahead& ahead, std::unique_lock<std::mutex>& held, const walk_dir_fd& here) {
    // Asked of the queue itself, not of walk_next_queued, which the walk
    // does not store again as it moves from one directory to the next.
    auto worth = [&ahead] {
        const ahead_job* first = job_of(queue_first(ahead.queue));
        return !stopping(ahead) && !ahead.chunks_past_full && first &&
               first->parent_serial == ahead.walk_dir.load(std::memory_order_relaxed) &&
               window_open(ahead);
    };
    if (!worth()) return false;
    held.unlock();
    int parent_fd = here.open(here.owner);
    budget_claim claim;
    if (parent_fd >= 0) claim = budget_try_claim(*ahead.budget);
    relock(held);
    if (!claim || !worth()) return false;
    ahead_job* job = job_of(queue_first(ahead.queue));
    begin_job(ahead, job);
    ++ahead.busy;
    held.unlock();
    run_walk_job(ahead, *job, parent_fd, std::move(claim), ahead.walk_scratch.get(),
                 *ahead.context);
    relock(held);
    note_batch_read(ahead, job->batch_len);
    finish(ahead, *job);
    --ahead.busy;
    return true;
}

// In the walk's thread: waits until a thread has read the job, freeing
// meanwhile what the walk handed over and reading the next subdirectories
// no thread has begun (with here). With go_on, once nothing of the kind is
// left and the job has been read for abandon_after_micros, the walk goes on
// without it rather than wait longer: the thread may have lost its
// processor, and the walk reads the directory itself sooner than that thread
// would wake it. The job is then abandoned to the thread, which frees it
// (false). The thread reads in its own table, so nothing it opens is the
// walk's to wait for.
bool wait_done(read_ahead& ahead, ahead_job& job, bool go_on, const walk_dir_fd* here) {
    auto done = [&job] { return job.state.load(std::memory_order_acquire) == job_state::done; };
    for (int i = 0; i < wait_rounds; ++i) {
        if (done()) return true;
        pause_a_moment();
    }
    int64_t since = yield_clock();
    std::unique_lock<std::mutex> held = hold(ahead.lock);
    ++ahead.walk_waiting;
    bool read = true;
    while (!done()) {
        if (ahead.queued_retired.load() != 0) {
            std::vector<retired> mine;
            release_handed(ahead, held, mine);
        } else if (here && read_sibling(ahead, held, *here)) {
            continue;
        } else if (done()) {
            break;  // read_sibling let go of the lock, and the job was done meanwhile
        } else if (go_on) {
            int64_t left = job.begun_at + abandon_after_micros - host_monotonic_micros();
            if (left > 0) {
                ahead.finished.wait_for(held, std::chrono::microseconds(left));
                continue;
            }
            job_set_state(job, job_state::running, job_state::abandoned);
            read = false;
            break;
        } else {
            ahead.finished.wait(held);
        }
    }
    --ahead.walk_waiting;
    held.unlock();
    yield_waited(ahead, since);
    return read;
}

// The body of every reading thread, until the read-ahead stops.
void read_jobs(void* arg) {
    read_ahead& ahead = *static_cast<read_ahead*>(arg);
    // Opens and closes in a table shared with the walk and the other threads
    // would wait for each other on its lock: a thread that cannot have one of
    // its own reads nothing.
    reader_table table;
    if (!table_own(table)) {
        pool_leave(ahead.pool);
        return;
    }
    auto scratch = std::make_unique_for_overwrite<char[]>(dir_batch_bytes);
    std::vector<retired> releasing;
    bool runner = false;  // counted in runners
    std::unique_lock<std::mutex> held = hold(ahead.lock);
    for (;;) {
        long chunk_at = -1;
        next_work next = next_for_thread(ahead, chunk_at, runner ? asker::runner : asker::idle);
        if (next == next_work::none || next == next_work::stop) {
            if (runner) ahead.runners.fetch_sub(1, std::memory_order_relaxed);
            runner = false;
        } else if (!runner) {
            ahead.runners.fetch_add(1, std::memory_order_relaxed);
            runner = true;
        }
        switch (next) {
            case next_work::none: {
                held.unlock();
                bool seen = watch_for_work(ahead);
                relock(held);
                if (seen) continue;
                // Counted idle before the window is looked at again: a walk
                // that frees room after this sees the count and wakes the thread.
                pool_sleep(ahead.pool, held, [&] {
                    return next_for_thread(ahead, chunk_at, asker::idle) == next_work::none;
                });
                continue;
            }
            case next_work::stop:
                return;
            case next_work::release:
                release_handed(ahead, held, releasing);
                continue;
            case next_work::chunk:
                read_chunk(ahead, held, table, chunk_at);
                continue;
            case next_work::job:
                run_first_job(ahead, held, table, scratch.get());
                continue;
        }
    }
}

}  // namespace

void note_queues(read_ahead& ahead) {
    ahead.queued_jobs.store(ahead.queue.waiting, std::memory_order_relaxed);
    const ahead_job* first = job_of(queue_first(ahead.queue));
    ahead.walk_next_queued.store(
        first && first->parent_serial == ahead.walk_dir.load(std::memory_order_relaxed),
        std::memory_order_relaxed);
    ahead.queued_chunks.store(open_chunk(ahead) >= 0 ? ahead.chunks.size() : 0,
                              std::memory_order_relaxed);
}

void read_ahead_free::operator()(read_ahead* ahead) const {
    pool_stop(ahead->pool, ahead->lock);
    read_ahead_free_now(*ahead);
    delete ahead;
}

read_ahead_ptr read_ahead_create(int threads, fd_budget& budget) {
    read_ahead_ptr ahead(new read_ahead);
    ahead->walk_scratch = std::make_unique_for_overwrite<char[]>(dir_batch_bytes);
    memory_hold(ahead->memory, dir_batch_bytes);
    ahead->budget = &budget;
    ahead->pool.max_threads = threads;
    ahead->pool.body = read_jobs;
    ahead->pool.arg = ahead.get();
    ahead->pool.held_bytes = &ahead->memory.held_bytes;
    ahead->pool.thread_bytes = dir_batch_bytes;
    return ahead;
}

void read_ahead_begin(read_ahead& ahead, const read_ahead_setup& setup) {
    auto context = std::make_unique<walk_context>();
    context->wanted = setup.wanted;
    context->written = setup.written;
    context->skip_dot_names = setup.skip_dot_names;
    context->skip = setup.skip;
    context->archives = setup.archives;
    context->calls = setup.calls;
    context->start_path = setup.start_path;
    context->start_id = setup.start_id;
    context->generation = ++ahead.generation;
    std::unique_lock<std::mutex> held = hold(ahead.lock);
    set_window(ahead, setup.window);
    ahead.chunks_past_full = setup.archives.types != 0;
    ahead.context = std::move(context);
    yield_begin(ahead);
}

void read_ahead_end(read_ahead& ahead) {
    read_ahead_free_now(ahead);
    std::unique_lock<std::mutex> held = hold(ahead.lock);
    ++ahead.walk_waiting;
    ahead.finished.wait(held, [&ahead] { return ahead.busy == 0; });
    --ahead.walk_waiting;
    VEK_ASSERT(ahead.queue.head == nullptr);
}

void read_ahead_walk_in(read_ahead& ahead, uint64_t serial) {
    ahead.walk_dir.store(serial, std::memory_order_relaxed);
}

uint64_t read_ahead_serial(read_ahead& ahead) {
    return ahead.next_serial.fetch_add(1, std::memory_order_relaxed);
}

void read_ahead_stop(read_ahead& ahead) {
    pool_stop(ahead.pool, ahead.lock);
    read_ahead_free_now(ahead);
}

void ahead_job_free::operator()(ahead_job* job) const {
    read_ahead& ahead = *job->owner;
    if (job->state.load(std::memory_order_acquire) == job_state::queued) {
        std::unique_lock<std::mutex> held = hold(ahead.lock);
        if (job->state.load(std::memory_order_relaxed) == job_state::queued) {
            drop_queued(ahead, job);
            held.unlock();
            free_job(ahead, job);
            return;
        }
    }
    wait_done(ahead, *job, false, nullptr);
    free_slot(ahead, *job);
    job->fd.reset();  // the walk's, should it have read the job and not taken it
    // No thread reads its chunks once it is handed over.
    release_chunks(ahead, *job);
    job->children.clear();
    retired item;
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
        ahead_job_ptr child =
            new_child(ahead, parent, parent.child_base + children.size(), d->d_name);
        if (!child) break;  // no room: the rest are the walk's, for now
        children.push_back(std::move(child));
    }
    if (children.size() == from) return pos;
    {
        // Before the first job that comes after them in the walk.
        std::unique_lock<std::mutex> held = hold(ahead.lock);
        queue_node* after = queue_place_for(ahead.queue, children[from]->position);
        for (size_t i = from; i < children.size(); ++i) {
            queue_link_after(ahead.queue, after, children[i].get());
            after = children[i].get();
        }
        note_queues(ahead);
    }
    start_more(ahead);
    start_threads_if_worth(ahead);
    return pos;
}

ahead_job_ptr read_ahead_batch(read_ahead& ahead, const ahead_parent& dir) {
    if (stopping(ahead)) return nullptr;
    ahead_job_ptr job = new_open_job(ahead, dir);
    if (!job) return nullptr;
    {
        std::unique_lock<std::mutex> held = hold(ahead.lock);
        queue_link_after(ahead.queue, queue_place_for(ahead.queue, job->position), job.get());
        begin_job(ahead, job.get());
    }
    run_open_job(ahead, *job, dir.fd, dir.id, ahead.walk_scratch.get(), *ahead.context);
    {
        std::unique_lock<std::mutex> held = hold(ahead.lock);
        finish(ahead, *job);
    }
    start_more(ahead);
    start_threads_if_worth(ahead);
    free_slot(ahead, *job);
    return job;
}

ahead_job_ptr read_ahead_take(read_ahead& ahead, ahead_list& children, size_t& next,
                              std::string_view name, const walk_dir_fd& here) {
    if (next >= children.size() || name != job_name(*children[next])) return nullptr;
    ahead_job_ptr job = std::move(children[next]);
    ++next;
    if (job->state.load(std::memory_order_acquire) == job_state::queued) {
        std::unique_lock<std::mutex> held = hold(ahead.lock);
        if (job->state.load(std::memory_order_relaxed) == job_state::queued) {
            // No thread has begun it: the walk reads it itself, now, through
            // its descriptor of the parent, its time counted as the readers'
            // part it does (reader_yield.h). Without a descriptor it tells
            // the caller to open the directory as it can.
            begin_job(ahead, job.get());
            held.unlock();
            int64_t since = yield_clock();
            int parent_fd = here.open(here.owner);
            budget_claim claim;
            if (parent_fd >= 0) claim = budget_try_claim(*ahead.budget);
            if (claim) {
                run_walk_job(ahead, *job, parent_fd, std::move(claim), ahead.walk_scratch.get(),
                             *ahead.context);
            } else {
                job->open.no_descriptors = true;
            }
            yield_waited(ahead, since);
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
    if (!wait_done(ahead, *job, true, &here)) {
        [[maybe_unused]] ahead_job* the_threads = job.release();  // which frees it
    }
    return job;
}
