// What the walk is done with (jobs, archives' members), handed to the
// reading threads so that freeing costs the walk nothing: in walk_retired
// (the walk's alone) a handful at a time, then in retired_items (under
// retire_lock, never held with the read-ahead's lock) until a thread frees
// them, or the walk does: when every thread sleeps, and when the read-ahead
// stops. No descriptor is ever handed over: each thread closes its own.
#pragma once

#include <mutex>
#include <vector>

#include "walk/ahead_job.h"

// In the walk's thread: hands the item over. With every thread asleep, the
// walk frees them itself rather than wake one.
void retire(read_ahead& ahead, retired item);

// With the lock held, in a reading thread (or the walk while it waits):
// frees what the walk handed over; mine is scratch room.
void release_handed(read_ahead& ahead, std::unique_lock<std::mutex>& held,
                    std::vector<retired>& mine);
