// The reading threads' pool and the owners of descriptors and their counts.
#include "walk/reader_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "walk/fd_budget.h"
#include "walk/spin_lock.h"

namespace {

// Runs real threads through start, sleep, wake and stop, then checks that claims and owned
// descriptors give back their count. The pool's threads share one pool_test through the body's
// argument, whose atomics let the test watch them without the lock. They use it until pool_stop
// has joined them, so it must outlive that call.
struct pool_test {
    std::mutex lock;
    reader_pool pool;
    std::atomic<size_t> held{0};
    std::atomic<int> ran{0};
    std::atomic<int> wakes{0};
};

// Sleeps until woken, counting the wake-ups, until the pool stops.
void sleep_until_stopped(void* arg) {
    pool_test& t = *static_cast<pool_test*>(arg);
    ++t.ran;
    std::unique_lock<std::mutex> held = hold(t.lock);
    while (!t.pool.stopping.load()) {
        pool_sleep(t.pool, held, [&] { return !t.pool.stopping.load(); });
        // Counts the return caused by the stop as well, so wakes can end above the number of
        // threads.
        ++t.wakes;
    }
}

}  // namespace

TEST(reader_pool, starts_every_thread_wakes_them_and_joins_them_all) {
    // With 7, slot 0 starts 1 and 2, which start 3 to 6; with 2, slot 1 has none below it.
    for (int threads : {1, 2, 7}) {
        pool_test t;
        t.pool.max_threads = threads;
        t.pool.body = sleep_until_stopped;
        t.pool.arg = &t;
        t.pool.held_bytes = &t.held;
        t.pool.thread_bytes = 100;
        pool_start(t.pool);
        while (t.pool.idle.load() < threads) pause_a_moment();
        EXPECT_EQ(t.pool.thread_count.load(), threads);
        EXPECT_EQ(t.held.load(), static_cast<size_t>(threads) * 100) << "each thread counted";
        {
            // A thread raises idle while holding this lock and releases it only by waiting. Once
            // idle has reached threads, taking the lock therefore means each one is waiting, and
            // the notify misses none.
            std::unique_lock<std::mutex> held = hold(t.lock);
            pool_wake(t.pool, -1);
        }
        while (t.wakes.load() < threads) pause_a_moment();
        pool_stop(t.pool, t.lock);
        EXPECT_EQ(t.ran.load(), threads);
        EXPECT_EQ(t.pool.thread_count.load(), 0);
        EXPECT_EQ(t.held.load(), 0u) << "each thread's bytes given back at its join";
    }
}

TEST(fd_budget, claims_and_counted_descriptors_give_back_their_count) {
    fd_budget budget;
    // Two claims of 3 leave one place, which budget_try_claim refuses.
    budget.limit = 3;
    {
        budget_claim walk = budget_claim_one(budget);
        budget_claim reader = budget_try_claim(budget);
        EXPECT_TRUE(reader);
        EXPECT_FALSE(budget_try_claim(budget)) << "one stays free for the walk";
        EXPECT_EQ(budget.held.load(), 2);
    }
    EXPECT_EQ(budget.held.load(), 0) << "claims never turned into descriptors";

    int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    counted_fd owner(budget_claim_one(budget), fd);
    EXPECT_EQ(budget.held.load(), 1);
    counted_fd moved = std::move(owner);
    // The moved-from owner holds nothing, so that it closes nothing.
    EXPECT_EQ(owner.get(), -1);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.get(), fd);
    EXPECT_EQ(budget.held.load(), 1) << "a move takes no second count";
    moved.reset();
    EXPECT_EQ(budget.held.load(), 0);
    // Valid only while nothing has opened a descriptor since the reset: a new one could reuse the
    // number.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed with its count";
}
