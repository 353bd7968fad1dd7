// The system calls of the read-ahead: a job's directory opened and its first
// batch read, the type of every entry, the metadata of the entries the walk
// will want and the members of its archives. Run by one thread at a time
// for a job (a reading thread, or the walk), outside the lock; what it
// writes is the job's until the job shows done (ahead_job.h).
#pragma once

#include <cstdint>

#include "walk/ahead_job.h"
#include "walk/reader_table.h"

// In a reading thread: opens the job's directory in the thread's table,
// below its parent found there again, and reads it; the directory is then
// kept in the table for its subdirectories and chunks. When the parent or a
// descriptor cannot be had, the job says so (open.no_descriptors) and the
// walk reads the directory itself.
void run_job(read_ahead& ahead, ahead_job& job, reader_table& table, char* scratch,
             const walk_context& context);

// In the walk's thread: opens the job's directory below parent_fd, the
// walk's, with claim, a count of the walk's budget, and reads it.
void run_walk_job(read_ahead& ahead, ahead_job& job, int parent_fd, budget_claim claim,
                  char* scratch, const walk_context& context);

// In the walk's thread: reads the job of a directory the walk has open as
// fd, with identity id, as run_job reads one it opened; its archives are
// opened with counts of the walk's budget.
void run_open_job(read_ahead& ahead, ahead_job& job, int fd, const dir_identity& id, char* scratch,
                  const walk_context& context);

// The job's directory in a reading thread's table, for its chunks: -1 when
// it cannot be had.
int job_dir_in(reader_table& table, const ahead_job& job, const walk_context& context);

// Reads the metadata of the wanted entries first .. end-1 of the job's batch
// that nobody else claimed first, through dir_fd (the job's directory in the
// caller's table), and their archives when a descriptor is to be had: in the
// table of a reading thread (table), or with the walk's budget (null). Once
// what the read-ahead holds reaches its bound the reading stops: the end of
// the entries left, first .. end-1 (first when none are).
uint32_t read_meta_of(read_ahead& ahead, ahead_job& job, uint32_t first, uint32_t end, int dir_fd,
                      reader_table* table);

// A list of members the walk is done with, kept with its room by the thread
// that frees it for the next archives it reads, or freed.
void free_member_list(member_list* list);
