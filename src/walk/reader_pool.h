// The reading threads as a pool that starts, sleeps, wakes and stops, and
// knows nothing of what they read: each thread runs the body it was given
// until the pool stops. Whoever decides what a thread does (the read-ahead)
// also decides when it sleeps and whom to wake; the pool only counts.
//
// The threads start in a tree: the owner's thread starts slot 0
// (pool_start) and joins it (pool_stop); the thread of slot i starts those
// of slots 2i+1 and 2i+2 before it runs its body and joins them after, so
// that starting many threads costs the owner one start. A slot's
// host_thread is written and joined by its starter alone. max_threads and
// slots are written before the first start and only read after.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "host/thread_start.h"

struct reader_pool;

struct pool_slot {
    reader_pool* pool = nullptr;
    int index = 0;
    host_thread thread;  // written by whoever starts it, before the start is counted
};

struct reader_pool {
    std::condition_variable work;  // sleepers wait here, under the owner's lock
    // Threads asleep on work: a thread counts itself before it looks for
    // work one last time, so that whoever queues work after that and then
    // reads idle sees it and wakes it.
    alignas(64) std::atomic<int> idle{0};
    std::atomic<int> thread_count{0};  // threads started, counted by their starters
    std::atomic<int> stopping{0};      // set under the owner's lock: the bodies return
    int max_threads = 0;
    bool started = false;  // the owner's: pool_start ran
    std::unique_ptr<pool_slot[]> slots;
    void (*body)(void* arg) = nullptr;  // what each thread runs until stopping
    void* arg = nullptr;
    // Counted for each thread from before its start to its join: its scratch
    // buffer, in the owner's account of what it holds.
    std::atomic<size_t>* held_bytes = nullptr;
    size_t thread_bytes = 0;
};

// Starts the threads, up to pool.max_threads of them; a system that gives
// fewer (a process limit) leaves a pool with those it gave, or none.
void pool_start(reader_pool& pool);

// With held, the owner's lock: sleeps until woken unless still_nothing(),
// asked once more after the thread counted itself idle, says there is work.
template <typename Check>
void pool_sleep(reader_pool& pool, std::unique_lock<std::mutex>& held, Check still_nothing) {
    pool.idle.fetch_add(1);
    if (still_nothing()) pool.work.wait(held);
    pool.idle.fetch_sub(1);
}

inline void pool_wake_one(reader_pool& pool) {
    pool.work.notify_one();
}

// Wakes `count` sleepers, or every one when count is negative.
void pool_wake(reader_pool& pool, int count);

// In a thread's body, which returns at once: the thread is no longer
// counted (nor its bytes), as though it had never started.
void pool_leave(reader_pool& pool);

// Stops the threads and joins them: `lock` is the owner's, under which
// stopping is set so that a thread between its last look and its sleep
// cannot miss it. After this no body runs.
void pool_stop(reader_pool& pool, std::mutex& lock);
