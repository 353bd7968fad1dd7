// What the readers bring, as the walk measures it (private to src/walk/): the
// entries it hands out and the time it spends on the readers' part, in
// stretches fed to reader_count, whose count the read-ahead applies
// (yield_cap). Called on the walk's thread alone.
#pragma once

#include <cstdint>

#include "walk/ahead_job.h"

// A walk begins: every reader may work.
void yield_begin(read_ahead& ahead);

// The walk hands out an entry of a taken job.
void yield_entry(read_ahead& ahead);

// The clock, as the walk begins to wait or to do a reader's part.
int64_t yield_clock();

// It is done with that part, begun at since.
void yield_waited(read_ahead& ahead, int64_t since);

// It reads the metadata of an entry no thread came to.
inline void yield_self_read(read_ahead& ahead) {
    ++ahead.stretch.self_read;
}

// It reads an archive no thread came to, from now until its next entry.
void yield_walk_reads(read_ahead& ahead);
