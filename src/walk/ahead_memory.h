// What the read-ahead holds in memory, counted in two parts, and the bounds
// that keep it within the twenty megabytes a run may take.
//
// held_bytes: the batches, entries, chunks and archive members of the jobs
// read and not yet freed, and the scratch buffers of the threads and the
// walk: past max_ahead_bytes no job begins. job_bytes: the jobs themselves,
// queued or read and not yet freed: past max_job_bytes no subdirectory is
// queued, and the walk queues it when it enters its parent (or opens it
// itself). Apart, so that the jobs queued far ahead of the walk below a few
// directories of thousands of subdirectories each never keep the threads from
// the jobs the walk needs next.
//
// Whoever allocates or frees what is counted adds or takes its size, on any
// thread, without a lock: the counts are atomics read as hints (relaxed),
// never to guard memory.
#pragma once

#include <atomic>
#include <cstddef>

#include "base/archive_source.h"

constexpr size_t max_ahead_bytes = size_t{4} << 20;
constexpr size_t max_job_bytes = size_t{2} << 20;
// The members of one archive a thread reads, unless it took room for more
// (memory_take_archive_room): a larger archive is left to the walk, which
// hands its members on as it reads them, in bounded memory.
constexpr size_t max_archive_members = 1024;
// What one member of a list takes, about: its laid-out line (a list of
// records takes up to twice as much, which half the room left still holds).
constexpr size_t archive_member_bytes = 128;

struct ahead_memory {
    alignas(64) std::atomic<size_t> held_bytes{0};  // see max_ahead_bytes
    std::atomic<size_t> job_bytes{0};               // see max_job_bytes
};

inline void memory_hold(ahead_memory& memory, size_t bytes) {
    memory.held_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

// What was held before the release.
inline size_t memory_release(ahead_memory& memory, size_t bytes) {
    return memory.held_bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

// Whether a job may begin (max_ahead_bytes).
inline bool memory_room_to_read(const ahead_memory& memory) {
    return memory.held_bytes.load(std::memory_order_relaxed) < max_ahead_bytes;
}

// Before a thread reads an archive: takes half the room left below
// max_ahead_bytes, counted as held, so that an archive of more than
// max_archive_members members is read whole rather than by the walk again,
// and threads reading such archives at once stay within the bound together.
// The bytes taken, 0 when the room is too small to hold more members than
// max_archive_members; the thread releases them once it counted the list.
inline size_t memory_take_archive_room(ahead_memory& memory) {
    size_t held = memory.held_bytes.load(std::memory_order_relaxed);
    for (;;) {
        if (held >= max_ahead_bytes) return 0;
        size_t take = (max_ahead_bytes - held) / 2;
        if (take <= max_archive_members * archive_member_bytes) return 0;
        if (memory.held_bytes.compare_exchange_weak(held, held + take, std::memory_order_relaxed))
            return take;
    }
}

// Whether another subdirectory may be queued (max_job_bytes).
inline bool memory_room_to_queue(const ahead_memory& memory) {
    return memory.job_bytes.load(std::memory_order_relaxed) < max_job_bytes;
}

// The bytes that a list of members holds, about.
inline size_t bytes_of(const member_list& members) {
    const member_lines& lines = members.laid_out;
    return members.members.capacity() * sizeof(member_record) + members.text.capacity() +
           lines.lines.capacity() * sizeof(member_line) + lines.text.capacity();
}
