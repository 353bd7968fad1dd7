// The system calls of the read-ahead: a job's directory opened and its first
// batch read, the type of every entry, the metadata of the entries the walk
// will want and the members of its archives. Run by one thread at a time
// for a job (a reading thread, or the walk), outside the lock; what it
// writes is the job's until the job shows done (ahead_job.h).
#pragma once

#include <cstdint>

#include "walk/ahead_job.h"

// Opens and reads the job, with claim, the count taken in the budget for its
// descriptor (given back when nothing is opened).
void run_job(read_ahead& ahead, ahead_job& job, budget_claim claim, char* scratch,
             const walk_context& context);

// Reads the job of a directory already open as fd, with identity id, as
// run_job reads one it opened: job.fd stays empty, fd stays its opener's.
void run_open_job(read_ahead& ahead, ahead_job& job, int fd, const dir_identity& id, char* scratch,
                  const walk_context& context);

// Reads the metadata of entry i, which this thread claimed (wanted -> reading).
void read_entry_meta(ahead_job& job, ahead_entry& entry);

// Reads the metadata of the wanted entries first .. end-1 of the job's batch
// that nobody else claimed first, and their archives when a descriptor is to
// be had. Once what the read-ahead holds reaches its bound the reading stops:
// the end of the entries left, first .. end-1 (first when none are).
uint32_t read_meta_of(read_ahead& ahead, ahead_job& job, uint32_t first, uint32_t end);

// A list of members the walk is done with, kept with its room by the thread
// that frees it for the next archives it reads, or freed.
void free_member_list(member_list* list);
