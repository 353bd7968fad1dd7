// Taking the read-ahead's lock: it is held for a few hundred instructions at
// a time, so a thread that finds it taken tries again for some microseconds
// before it sleeps, which costs less than a sleep and a wake-up in the system.
#pragma once

#include <mutex>

constexpr int lock_spins = 1000;

inline void pause_a_moment() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

inline void relock(std::unique_lock<std::mutex>& held) {
    for (int i = 0; i < lock_spins; ++i) {
        if (held.try_lock()) return;
        pause_a_moment();
    }
    held.lock();
}

inline std::unique_lock<std::mutex> hold(std::mutex& lock) {
    std::unique_lock<std::mutex> held(lock, std::defer_lock);
    relock(held);
    return held;
}

// Rounds of a pause while the walk waits for a job or an entry about to be
// done: a few microseconds, after which it sleeps until what it waits for
// signals it, or reads the entry itself.
constexpr int wait_rounds = 400;
