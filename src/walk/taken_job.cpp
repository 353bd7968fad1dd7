// What the walk reads of a job it took: the result of its directory, and
// each entry's type, metadata and archive members, claimed from the threads
// that read them when none has yet.
#include "host/start_point.h"
#include "walk/ahead_job.h"
#include "walk/job_runner.h"
#include "walk/reader_yield.h"
#include "walk/spin_lock.h"

ahead_result read_ahead_result(ahead_job& job) {
    VEK_ASSERT(job.state.load(std::memory_order_relaxed) == job_state::done);
    ahead_result r;
    r.open = job.open;
    r.fd = std::move(job.fd);
    r.open.fd = r.fd.get();  // else the reading thread's, in its own table
    r.serial = job.serial;
    r.position = job.position;
    r.complete = job.complete;
    if (job.batch_got == batch_result::entries) {
        r.batch = job.batch.get();
        r.len = static_cast<uint32_t>(job.batch_len);
        r.unqueued_from = job.unqueued_from;
    } else {
        r.batch_rc = job.batch_got == batch_result::empty ? dir_no_more_files
                                                          : host_dir_error_code(job.batch_errno);
    }
    return r;
}

ahead_list& read_ahead_children(ahead_job& job) {
    return job.children;
}

namespace {

// Waits a few microseconds while a thread reads an entry's state (its
// metadata or its archive).
template <typename State>
State spin_while_reading(const std::atomic<State>& entry_state) {
    State state = entry_state.load(std::memory_order_acquire);
    for (int round = 0; state == State::reading && round < wait_rounds; ++round) {
        pause_a_moment();
        state = entry_state.load(std::memory_order_acquire);
    }
    return state;
}

// Waits while a thread reads an entry's archive, which the walk needs now:
// waiting costs less than reading it again.
template <typename State>
State wait_while_reading(ahead_job& job, const std::atomic<State>& entry_state) {
    State state = spin_while_reading(entry_state);
    if (state == State::reading) {
        // The thread may have lost its processor: it signals the end of its
        // chunk, which holds this entry.
        read_ahead& ahead = *job.owner;
        int64_t since = yield_clock();
        std::unique_lock<std::mutex> held = hold(ahead.lock);
        ++ahead.walk_waiting;
        ahead.finished.wait(held, [&] {
            state = entry_state.load(std::memory_order_acquire);
            return state != State::reading;
        });
        --ahead.walk_waiting;
        held.unlock();
        yield_waited(ahead, since);
    }
    return state;
}

// The members of an entry's archive when a thread read them; an archive no
// thread came to yet is the walk's to read.
const member_list* members_of(ahead_job& job, ahead_entry& entry) {
    entry_archive state = wait_while_reading(job, entry.archive);
    if (state == entry_archive::wanted &&
        entry.archive.compare_exchange_strong(state, entry_archive::unread)) {
        yield_walk_reads(*job.owner);  // its time counts until the next entry
        return nullptr;
    }
    state = wait_while_reading(job, entry.archive);
    return state == entry_archive::read ? entry.members.get() : nullptr;
}

}  // namespace

ahead_seen read_ahead_entry(ahead_job& job, uint32_t i) {
    ahead_entry& entry = job.entries[i];
    yield_entry(*job.owner);
    ahead_seen seen;
    seen.skip = entry.skip;
    seen.is_dir = entry.is_dir;
    // A thread that has not read it after a few microseconds may have lost
    // its processor: the walk's caller reads it itself, if it needs it, which
    // costs less than a sleep.
    entry_meta state = spin_while_reading(entry.state);
    // In a large directory no thread may have come to it yet: it is left to
    // the caller, through its own descriptor of the directory.
    if (state == entry_meta::wanted && entry_claim(entry.state, std::memory_order_seq_cst)) {
        yield_self_read(*job.owner);
        entry_settle(entry.state, entry_meta::left);
        state = entry_meta::left;
    }
    if (state == entry_meta::read) {
        seen.state = ahead_meta::read;
        seen.meta = &entry.meta;
    } else if (state == entry_meta::failed) {
        seen.state = ahead_meta::gone;
    }
    seen.members = members_of(job, entry);
    return seen;
}
