// The directory descriptors that the walk and its read-ahead may hold at once.
#pragma once

#include <atomic>
#include <utility>

#include "host/dir_io.h"

// Every directory descriptor of the walk's levels and of the read-ahead counts
// in held from its open to its close; a descriptor the walk takes over from
// the read-ahead stays counted. The rest of the open-file limit is left to
// the program: archives, the listing file, commands.
//
// The walk takes a count before it opens (fd_budget_take) and then makes room
// if held went above limit; the reading threads take one only while at least
// one stays free for the walk (fd_budget_try_take), so they never cost the walk
// a directory. Both are atomic: the walk's thread and the reading threads
// count here without a lock, in one total order, so that a thread waiting for
// room and the walk that frees it always see each other (read_ahead.cpp).
//
// limit is written by the walk's thread alone (walk/dir_walk.cpp): set from
// the open-file limit when a walk starts with none, and lowered when the
// system has no descriptor left. The reading threads live across such a
// change; they read limit at each take, so a change holds from their next
// one, and the read-ahead's window is set again with it.
struct fd_budget {
    std::atomic<int> held{0};
    // Read at every take: on a cache line of its own, apart from held.
    alignas(64) std::atomic<int> limit{0};
};

inline void fd_budget_take(fd_budget& budget) {
    budget.held.fetch_add(1);
}

inline void fd_budget_give(fd_budget& budget) {
    budget.held.fetch_sub(1);
}

// true when room was left for the walk and one descriptor is now taken.
inline bool fd_budget_try_take(fd_budget& budget) {
    int held = budget.held.load();
    while (held < budget.limit.load() - 1) {
        if (budget.held.compare_exchange_weak(held, held + 1)) return true;
    }
    return false;
}

inline bool fd_budget_room(const fd_budget& budget) {
    return budget.held.load() < budget.limit.load() - 1;
}

// One count taken in the budget for a descriptor about to be opened: given
// back when it is dropped, unless the open succeeded and it became the
// count of a counted_fd. Move-only; empty (budget null) when no count was had.
struct budget_claim {
    fd_budget* budget = nullptr;

    budget_claim() = default;
    explicit budget_claim(fd_budget* taken) : budget(taken) {}
    budget_claim(budget_claim&& other) noexcept : budget(std::exchange(other.budget, nullptr)) {}
    budget_claim& operator=(budget_claim&& other) noexcept {
        if (this != &other) {
            drop();
            budget = std::exchange(other.budget, nullptr);
        }
        return *this;
    }
    budget_claim(const budget_claim&) = delete;
    budget_claim& operator=(const budget_claim&) = delete;
    ~budget_claim() { drop(); }

    explicit operator bool() const { return budget != nullptr; }
    void drop() {
        if (budget) fd_budget_give(*budget);
        budget = nullptr;
    }
};

// A count taken without condition: the walk's own, which then makes room.
inline budget_claim budget_claim_one(fd_budget& budget) {
    fd_budget_take(budget);
    return budget_claim(&budget);
}

// A count taken only while one stays free for the walk: a reading thread's.
inline budget_claim budget_try_claim(fd_budget& budget) {
    return fd_budget_try_take(budget) ? budget_claim(&budget) : budget_claim();
}

// An open directory descriptor counted in the budget: closed, and its count
// given back, when its owner drops it. Move-only; empty holds -1.
struct counted_fd {
    int fd = -1;
    fd_budget* budget = nullptr;

    counted_fd() = default;
    // The claim's count becomes the descriptor's.
    counted_fd(budget_claim&& claim, int opened) : fd(opened), budget(claim.budget) {
        claim.budget = nullptr;
    }
    counted_fd(counted_fd&& other) noexcept
        : fd(std::exchange(other.fd, -1)), budget(std::exchange(other.budget, nullptr)) {}
    counted_fd& operator=(counted_fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
            budget = std::exchange(other.budget, nullptr);
        }
        return *this;
    }
    counted_fd(const counted_fd&) = delete;
    counted_fd& operator=(const counted_fd&) = delete;
    ~counted_fd() { reset(); }

    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    void reset() {
        if (fd >= 0) {
            dir_close(fd);
            if (budget) fd_budget_give(*budget);
        }
        fd = -1;
        budget = nullptr;
    }
};
