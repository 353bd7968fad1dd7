// When the reading threads work, watch, sleep and wake: how many may work at
// once (a share of the window, fewer while the directories read are nearly
// empty, no more than bring the walk speed), when a sleeping one is woken and
// by whom, and when the threads start at all. read_ahead.cpp decides what a
// thread that works takes.
#include "walk/reader_wake.h"

#include <algorithm>

#include "host/dir_io.h"
#include "walk/spin_lock.h"

namespace {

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

// Rounds of a pause while a thread looks for work before it sleeps.
constexpr int watch_rounds = 100;

}  // namespace

// Whether a thread may begin another job: the walk is not too far behind, or
// the first job not begun is one the walk comes to next, in the directory it
// stands in (the window may be full of jobs further on, queued before the
// subdirectories that the walk queued late for want of room), up to twice
// the window, and what the read-ahead holds leaves room.
bool window_open(const read_ahead& ahead) {
    int active = ahead.active.load();
    int window = ahead.window.load(std::memory_order_relaxed);
    return (active < window ||
            (active < 2 * window && ahead.walk_next_queued.load(std::memory_order_relaxed))) &&
           memory_room_to_read(ahead.memory);
}

// The threads that may work at once: a quarter of the window; while the
// directories read are nearly empty, max_threads_on_small at most; and no
// more than bring the walk speed (yield_cap).
int runner_cap(const read_ahead& ahead) {
    int cap = std::min(ahead.max_runners.load(std::memory_order_relaxed),
                       ahead.yield_cap.load(std::memory_order_relaxed));
    if (ahead.small_score.load(std::memory_order_relaxed) >= small_mark)
        cap = std::min(cap, max_threads_on_small);
    return cap;
}

// Whether a thread that does not work yet may.
bool runner_room(const read_ahead& ahead) {
    return ahead.runners.load(std::memory_order_relaxed) < runner_cap(ahead);
}

// The window, and the threads that may work with it.
void set_window(read_ahead& ahead, int window) {
    window = std::max(window, 1);
    ahead.window.store(window);
    ahead.max_runners.store(std::max(window / 4, 1), std::memory_order_relaxed);
}

void note_batch_read(read_ahead& ahead, long batch_len) {
    int score = ahead.small_score.load(std::memory_order_relaxed);
    score =
        batch_len <= small_batch ? std::min(score + 1, small_top) : std::max(score - small_drop, 0);
    ahead.small_score.store(score, std::memory_order_relaxed);
}

namespace {

// Whether a thread that sleeps or watches would find something to do, as
// seen without the lock: nothing past runner_room, and a job only when the
// window has room for it.
bool work_in_sight(const read_ahead& ahead) {
    if (!runner_room(ahead)) return false;
    if (ahead.queued_retired.load(std::memory_order_relaxed) != 0) return true;
    if (ahead.queued_chunks.load(std::memory_order_relaxed) != 0) return true;
    return ahead.queued_jobs.load(std::memory_order_relaxed) != 0 && window_open(ahead);
}

}  // namespace

// A begun job left the window. Threads that slept for want of room are woken
// once a quarter of it is free, all at once, so that they wake once for many
// jobs and together rather than one after another while the walk catches up
// with them. Under the lock: a thread between its last look at the window and
// its sleep cannot miss it.
void free_slot(read_ahead& ahead, ahead_job& job) {
    if (job.slot_freed) return;
    job.slot_freed = true;
    int now = ahead.active.fetch_sub(1) - 1;
    int refill = ahead.window.load(std::memory_order_relaxed) * 3 / 4;
    if (now > refill) return;
    size_t sleeping = static_cast<size_t>(ahead.pool.idle.load());
    if (sleeping == 0) return;
    // Below the mark, the threads awake wake the others as they take work;
    // only when every thread sleeps does the walk wake them again.
    if (now < refill && sleeping < static_cast<size_t>(ahead.pool.thread_count.load())) return;
    std::unique_lock<std::mutex> held = hold(ahead.lock);
    if (ahead.queue.waiting != 0) wake_all_that_may_work(ahead);
}

// After taking work, with the lock released.
void pass_on(read_ahead& ahead, taker who) {
    if (who != taker::thread || !work_in_sight(ahead)) return;
    // Only when more work waits than the other threads awake will take.
    int sleeping = ahead.pool.idle.load();
    if (sleeping == 0) return;
    int others_awake = ahead.pool.thread_count.load() - sleeping - 1;
    size_t waiting = ahead.queued_jobs.load(std::memory_order_relaxed) +
                     ahead.queued_chunks.load(std::memory_order_relaxed) +
                     ahead.queued_retired.load(std::memory_order_relaxed);
    if (others_awake < 0 || waiting > static_cast<size_t>(others_awake)) wake_one(ahead);
}

// True when work came in sight before the watch ended.
bool watch_for_work(const read_ahead& ahead) {
    for (int i = 0; i < watch_rounds; ++i) {
        if (work_in_sight(ahead)) return true;
        pause_a_moment();
    }
    return false;
}

// In the walk's thread, after it queued jobs or chunks: when threads sleep
// and there is more work than the waking ones take, one is woken, who wakes
// the next as long as work is left.
void start_more(read_ahead& ahead) {
    size_t sleeping = static_cast<size_t>(ahead.pool.idle.load());
    if (sleeping == 0) return;
    size_t awake = static_cast<size_t>(ahead.pool.thread_count.load()) - sleeping;
    size_t waiting = ahead.queued_jobs.load(std::memory_order_relaxed) +
                     ahead.queued_chunks.load(std::memory_order_relaxed);
    if (waiting > awake) wake_one(ahead);
}

// In the walk's thread, after it queued jobs: the threads start once two jobs
// are queued at once. Until then there is nothing to run ahead on: a chain of
// single subdirectories or a flat directory is read by the walk alone, which
// is faster than handing each directory to a thread and waiting for it.
void start_threads_if_worth(read_ahead& ahead) {
    if (ahead.pool.started) return;
    {
        std::unique_lock<std::mutex> held = hold(ahead.lock);
        // Chunks that read archives are worth threads even in a directory
        // with no other directory waiting: each archive costs far more than
        // a thread's start.
        bool archive_chunks = ahead.chunks_past_full && !ahead.chunks.empty();
        if (ahead.queue.waiting < 2 && !archive_chunks) return;
    }
    // The descriptors the walk may hold, and some for the rest of the
    // program, fit the table before a thread shares it, however briefly:
    // each thread takes a table of its own as it starts.
    dir_reserve_descriptors(ahead.budget->limit.load() + 64);
    pool_start(ahead.pool);
}

// Wakes one sleeping thread, if any; called after the work was queued under
// the lock. A thread that wakes and finds more work wakes the next, so one
// wake-up here starts as many threads as the work needs, and mostly the
// threads wake each other rather than the walk waking them.
void wake_one(read_ahead& ahead) {
    // With no room for another runner, the runners awake take the work.
    if (ahead.pool.idle.load() == 0 || !runner_room(ahead)) return;
    pool_wake_one(ahead.pool);
}

// With the lock held: wakes the sleeping threads that may work, as many as
// runner_cap leaves room for.
void wake_all_that_may_work(read_ahead& ahead) {
    int cap = runner_cap(ahead);
    if (cap >= ahead.pool.thread_count.load()) {
        pool_wake(ahead.pool, -1);
        return;
    }
    pool_wake(ahead.pool, cap - ahead.runners.load(std::memory_order_relaxed));
}
