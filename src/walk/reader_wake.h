// When the reading threads work, sleep and wake (private to src/walk/): the
// read-ahead's schedule (read_ahead.cpp) asks here whether a thread may work
// and tells here what it queued or took, so that threads are woken when work
// waits for them and left asleep when it does not. wake_one and
// wake_all_that_may_work, which the handover calls too, are in ahead_job.h.
#pragma once

#include "walk/ahead_job.h"

// Whether a thread may begin another job: the window and the memory bound.
bool window_open(const read_ahead& ahead);

// The threads that may work at once.
int runner_cap(const read_ahead& ahead);

// Whether a thread that does not work yet may.
bool runner_room(const read_ahead& ahead);

// The window, and the threads that may work with it.
void set_window(read_ahead& ahead, int window);

// A job's first batch was batch_len bytes: how nearly empty the directories read are.
void note_batch_read(read_ahead& ahead, long batch_len);

// A begun job left the window; wakes the sleeping threads once enough is free.
void free_slot(read_ahead& ahead, ahead_job& job);

// Who takes work off the queues: a thread wakes the next one when work is left.
enum class taker { thread, walk };

// After taking work, with the lock released.
void pass_on(read_ahead& ahead, taker who);

// True when work came in sight before a short watch ended.
bool watch_for_work(const read_ahead& ahead);

// In the walk's thread, after it queued jobs or chunks.
void start_more(read_ahead& ahead);

// In the walk's thread, after it queued jobs: starts the threads once worth it.
void start_threads_if_worth(read_ahead& ahead);
