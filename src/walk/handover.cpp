// Freeing what the walk is done with, off its way.
#include "walk/handover.h"

#include "walk/job_runner.h"
#include "walk/spin_lock.h"

namespace {

constexpr size_t retire_batch = 16;  // jobs and lists the walk hands over at once

// Archives' members were freed. Chunks wait for room once the bound is
// reached: the threads are woken when a quarter of it is free again, to
// read on for a while.
void members_freed(read_ahead& ahead, size_t bytes) {
    size_t was = memory_release(ahead.memory, bytes);
    constexpr size_t mark = max_ahead_bytes / 4 * 3;
    if (was < mark || was - bytes >= mark) return;
    std::unique_lock<std::mutex> held = hold(ahead.lock);
    note_queues(ahead);
    if (!ahead.chunks.empty() || ahead.queue.waiting != 0) wake_all_that_may_work(ahead);
}

// Frees the jobs and members.
void release_all(read_ahead& ahead, std::vector<retired>& items) {
    size_t member_bytes = 0;
    for (retired& item : items) {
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

}  // namespace

void release_handed(read_ahead& ahead, std::unique_lock<std::mutex>& held,
                    std::vector<retired>& mine) {
    ++ahead.busy;
    held.unlock();
    take_retired(ahead, mine);
    release_all(ahead, mine);
    relock(held);
    --ahead.busy;
    if (ahead.walk_waiting) ahead.finished.notify_all();
}

void retire(read_ahead& ahead, retired item) {
    ahead.walk_retired.push_back(item);
    if (ahead.walk_retired.size() < retire_batch) return;
    size_t threads = static_cast<size_t>(ahead.pool.thread_count.load());
    if (static_cast<size_t>(ahead.pool.idle.load()) < threads) {
        {
            std::lock_guard<std::mutex> taken(ahead.retire_lock);
            for (retired& handed : ahead.walk_retired) ahead.retired_items.push_back(handed);
            ahead.queued_retired.store(ahead.retired_items.size());
        }
        ahead.walk_retired.clear();
        // Published before idle is read again, and a thread counts itself
        // idle before it looks for work: should the last awake thread have
        // gone to sleep meanwhile, the walk sees it and wakes one.
        if (static_cast<size_t>(ahead.pool.idle.load()) < threads) return;
        std::unique_lock<std::mutex> held = hold(ahead.lock);
        wake_one(ahead);
        return;
    }
    release_all(ahead, ahead.walk_retired);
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

bool read_ahead_free_now(read_ahead& ahead) {
    std::vector<retired> mine;
    take_retired(ahead, mine);
    bool any = !mine.empty() || !ahead.walk_retired.empty();
    release_all(ahead, mine);
    release_all(ahead, ahead.walk_retired);
    return any;
}
