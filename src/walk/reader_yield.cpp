// The walk's measure of what the readers bring, and the count it gives.
#include "walk/reader_yield.h"

#include "host/clock.h"
#include "walk/spin_lock.h"

namespace {

// A stretch lasts at least this long and this many entries: shorter ones
// measure the clock and the scheduler more than the readers.
constexpr int64_t stretch_micros = 4000;
constexpr uint64_t stretch_entries = 32;
// Entries between two reads of the clock while the walk only hands out.
constexpr uint32_t clock_every = 64;

void end_stretch(read_ahead& ahead, int64_t now) {
    ahead.stretch.micros = now - ahead.stretch_start;
    if (ahead.stretch.micros < stretch_micros || ahead.stretch.entries < stretch_entries) return;
    int was = ahead.yield_cap.load(std::memory_order_relaxed);
    int count = reader_count_after(ahead.readers, ahead.stretch);
    ahead.stretch = reader_stretch{};
    ahead.stretch_start = now;
    if (count == was) return;
    ahead.yield_cap.store(count, std::memory_order_relaxed);
    if (count > was) {
        std::unique_lock<std::mutex> held = hold(ahead.lock);
        wake_one(ahead);
    }
}

}  // namespace

void yield_begin(read_ahead& ahead) {
    reader_count_start(ahead.readers, ahead.pool.max_threads);
    ahead.yield_cap.store(ahead.readers.count, std::memory_order_relaxed);
    ahead.stretch = reader_stretch{};
    ahead.stretch_start = host_monotonic_micros();
    ahead.walk_reads_since = 0;
    ahead.unclocked = 0;
}

int64_t yield_clock() {
    return host_monotonic_micros();
}

void yield_waited(read_ahead& ahead, int64_t since) {
    int64_t now = host_monotonic_micros();
    ahead.stretch.waited += now - since;
    end_stretch(ahead, now);
}

void yield_walk_reads(read_ahead& ahead) {
    ahead.walk_reads_since = host_monotonic_micros();
}

void yield_entry(read_ahead& ahead) {
    ++ahead.stretch.entries;
    if (ahead.walk_reads_since != 0) {
        int64_t since = ahead.walk_reads_since;
        ahead.walk_reads_since = 0;
        ahead.unclocked = 0;
        yield_waited(ahead, since);
        return;
    }
    if (++ahead.unclocked < clock_every) return;
    ahead.unclocked = 0;
    end_stretch(ahead, host_monotonic_micros());
}
