// The reading threads: started in a tree, woken and stopped.
#include "walk/reader_pool.h"

#include "walk/spin_lock.h"

namespace {

void start_slot(reader_pool& pool, int index);

// A thread first starts the two below it, off its owner's way, then runs its
// body until the pool stops, and joins them before it ends.
void thread_main(void* arg) {
    pool_slot& slot = *static_cast<pool_slot*>(arg);
    reader_pool& pool = *slot.pool;
    int below[2] = {2 * slot.index + 1, 2 * slot.index + 2};
    for (int child : below) {
        if (child >= pool.max_threads || pool.stopping.load()) break;
        start_slot(pool, child);
        if (!pool.slots[child].thread.started) break;
    }
    pool.body(pool.arg);
    for (int child : below) {
        if (child < pool.max_threads) host_join_thread(pool.slots[child].thread);
    }
}

// Starts the thread of slot index, and counts it (its bytes too).
void start_slot(reader_pool& pool, int index) {
    pool_slot& slot = pool.slots[index];
    // Counted first, so that no thread counts itself idle before it is counted.
    pool.held_bytes->fetch_add(pool.thread_bytes);
    pool.thread_count.fetch_add(1);
    if (host_start_thread(slot.thread, thread_main, &slot) == 0) return;
    pool.thread_count.fetch_sub(1);
    pool.held_bytes->fetch_sub(pool.thread_bytes);
}

}  // namespace

void pool_start(reader_pool& pool) {
    if (pool.started) return;
    pool.started = true;
    pool.slots = std::make_unique<pool_slot[]>(static_cast<size_t>(pool.max_threads));
    for (int i = 0; i < pool.max_threads; ++i) {
        pool.slots[i].pool = &pool;
        pool.slots[i].index = i;
    }
    if (pool.max_threads > 0) start_slot(pool, 0);
}

void pool_wake(reader_pool& pool, int count) {
    if (count < 0) {
        pool.work.notify_all();
        return;
    }
    for (int i = 0; i < count; ++i) pool.work.notify_one();
}

void pool_leave(reader_pool& pool) {
    pool.thread_count.fetch_sub(1);
    pool.held_bytes->fetch_sub(pool.thread_bytes);
}

void pool_stop(reader_pool& pool, std::mutex& lock) {
    {
        std::unique_lock<std::mutex> held = hold(lock);
        pool.stopping.store(1);
        pool.work.notify_all();
    }
    if (!pool.slots || pool.max_threads == 0) return;
    host_join_thread(pool.slots[0].thread);
    int count = pool.thread_count.exchange(0);
    pool.held_bytes->fetch_sub(static_cast<size_t>(count) * pool.thread_bytes);
}
