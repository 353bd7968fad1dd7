// Directories read ahead of the walk by a few threads: each subdirectory the
// walk will enter is opened, its first batch of entries read and the metadata
// of the entries the walk will want fetched, while the walk itself goes on in
// its own order. The walk takes a directory's result when it gets there; what
// it sees is the same as when it reads the directory itself.
//
// The threads read in tables of descriptors of their own (walk/reader_table.h)
// and hand the walk what they read, never a descriptor: the walk opens a
// directory it entered through a job only when it needs to read through it.
//
// The walk creates one read_ahead, begins and ends it around each walk and
// destroys it when it is done with it; everything else is private to the
// read-ahead's parts, which walk/ahead_job.h names, with who owns what.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_source.h"
#include "base/entry.h"
#include "base/pick_rule.h"
#include "host/dir_io.h"
#include "walk/dir_calls.h"
#include "walk/dir_skip.h"
#include "walk/fd_budget.h"
#include "walk/job_queue.h"

// Which entries' metadata the walk will want: that of the files the caller's
// rule may keep (base/pick_rule.h), which the reading threads test by
// pick_may_keep_file alone.
struct meta_wanted {
    // null: no entry's. The caller owns the rule and keeps it unchanged from
    // the walk's start until the walk has ended.
    const pick_rule* rule = nullptr;
};

// Whether the metadata of the file name is wanted; safe on any thread.
inline bool meta_wanted_for(const meta_wanted& wanted, std::string_view name) {
    return wanted.rule && pick_may_keep_file(*wanted.rule, name);
}

// Which entries the reading threads read as archives, and how, as the caller
// (the archive layer, through the search) says when a walk begins: members
// read ahead of the walk into plain entries, which the walk hands out with
// the archive's entry. The threads call only these two, which must be safe on
// any thread and read nothing that changes during the walk.
struct archive_ahead {
    uint64_t types = 0;  // the caller's set of types, handed back to it; 0: none read ahead
    int (*is_archive)(std::string_view name, uint64_t types) = nullptr;
    // Reads the members of the archive name of the open directory dir_fd into
    // out: 1 when it was read (out then holds what the walk would have been
    // handed, maybe nothing), 0 when the system had no descriptor for it or
    // it holds more than max_members. out comes empty, maybe with room kept
    // from an earlier list.
    int (*read)(int dir_fd, const char* name, uint64_t types, size_t max_members, member_list& out,
                const void* context) = nullptr;
    // Handed to read as it is. The caller owns what it points to and keeps it
    // unchanged from the walk's start until the walk has ended.
    const void* context = nullptr;
};

// The files the run writes while it walks: the listing file, standard output
// and standard error. They grow meanwhile, so their metadata is never read
// ahead: the walk reads it when it comes to them, as one thread does. A place
// not used holds inode 0.
struct written_files {
    dir_identity file[3];
};

// What one walk hands the read-ahead when it begins.
struct read_ahead_setup {
    int window = 1;  // directories read ahead and not yet entered, at most
    // The start directory: its host path (absolute) and identity, by which
    // the threads open it again in their own tables; no path: none do.
    std::string start_path;
    dir_identity start_id;
    meta_wanted wanted;                        // copied; fixed for the walk
    written_files written;                     // never read ahead
    int skip_dot_names = 0;                    // which names the walk passes over (base/dot_name.h)
    archive_ahead archives;                    // copied; fixed for the walk
    dir_skip skip;                             // copied; the subdirectories the walk passes over
    const dir_calls* calls = &host_dir_calls;  // the directory calls; outlive the walk
};

struct read_ahead;
struct read_ahead_free {
    void operator()(read_ahead* ahead) const;
};
using read_ahead_ptr = std::unique_ptr<read_ahead, read_ahead_free>;

// A read-ahead of up to `threads` reading threads, each with a table of
// descriptors of its own; the walk's budget counts what the walk's jobs open.
// The threads start as the walk finds work for them; where the system gives
// none, the walk reads every directory itself.
read_ahead_ptr read_ahead_create(int threads, fd_budget& budget);

void read_ahead_begin(read_ahead& ahead, const read_ahead_setup& setup);

// Waits until no thread reads anything of the walk; every job must be dropped.
void read_ahead_end(read_ahead& ahead);

// The walk stands in the directory of that serial now: its queued
// subdirectories are read even when the window is full.
void read_ahead_walk_in(read_ahead& ahead, uint64_t serial);

// A serial for a directory the walk entered without a job.
uint64_t read_ahead_serial(read_ahead& ahead);

// Stops the read-ahead for good, as the process ends: no job begins after it,
// the threads finish what they read and are joined, and what was handed over
// is closed. The walk may still drop its jobs, which no thread reads then; a
// job it takes after this, it reads itself.
void read_ahead_stop(read_ahead& ahead);

// One subdirectory read ahead. Whoever holds its ahead_job_ptr owns it: the
// list of its parent's subdirectories, then the walk's level once taken.
// Dropping it takes it off the queue or waits for the thread reading it, then
// drops what was read below it.
struct ahead_job;
struct ahead_job_free {
    void operator()(ahead_job* job) const;
};
using ahead_job_ptr = std::unique_ptr<ahead_job, ahead_job_free>;
using ahead_list = std::vector<ahead_job_ptr>;  // subdirectories, in batch order

// The directory whose subdirectories are queued, as the walk opens them.
struct ahead_parent {
    int fd = -1;  // the walk's descriptor of it, for read_ahead_batch alone
    uint64_t serial = 0;
    std::string_view path;    // below the start, names joined by "/"
    dir_identity id;          // dev: its device; ino 0 when not read
    bool one_device = false;  // see dir_open_subdir
    uint64_t start_dev = 0;
    walk_position position;
    // The index, among the directory's subdirectories, of the first one in
    // the list its subdirectories are queued in: those of its earlier batches.
    size_t child_base = 0;
};

// Queues the subdirectories of a batch that the walk read itself from the
// directory parent, appending them to children, while the read-ahead has
// room for them: the offset in the batch of the first one left out, or len.
size_t read_ahead_queue(read_ahead& ahead, ahead_list& children, const char* batch, size_t len,
                        const ahead_parent& parent);

// A directory the walk reads without a job of its own (its start directory,
// or a later batch of any), open as dir.fd (the walk's): its next batch read
// in this thread as a subdirectory's job reads it, its subdirectories queued
// and the metadata and archives of a large batch left to the threads, which
// open the directory again by its path. The job returned is the caller's and
// done, as one read_ahead_take returns; null once the read-ahead has stopped
// (or the path is too long to be opened again).
ahead_job_ptr read_ahead_batch(read_ahead& ahead, const ahead_parent& dir);

// The walk's descriptor of the directory it stands in, opened when it has
// none yet; -1 when it cannot be had.
struct walk_dir_fd {
    int (*open)(void* owner) = nullptr;
    void* owner = nullptr;
};

// Takes the job of the subdirectory name when it is children[next] (the walk
// enters subdirectories in batch order), waiting until it is read; while it
// waits, the walk reads the next subdirectories no thread has begun itself,
// through here. Null when there is none, or no thread has begun it: the
// caller opens and reads the directory itself. Ownership moves:
// children[next] is left empty and next moves past it, and the job returned
// is the caller's, or, when null was returned for a job the walk went on
// without, the thread's that reads it, which frees it.
ahead_job_ptr read_ahead_take(read_ahead& ahead, ahead_list& children, size_t& next,
                              std::string_view name, const walk_dir_fd& here);

// What was read of a taken job. A thread's descriptor never comes with it:
// the caller opens the directory again when it needs one; the walk's does,
// when the walk read the job itself.
struct ahead_result {
    subdir_open open;     // how the directory was opened; open.fd is fd's, or -1
    counted_fd fd;        // the walk's, when it read the job: the caller's now
    uint64_t serial = 0;  // the read-ahead's name of the directory
    walk_position position;
    const char* batch = nullptr;  // the first entries, valid while the job is held
    uint32_t len = 0;
    int batch_rc = 0;       // when len is 0: the end, or the error that reading met
    bool complete = false;  // the batch holds the directory's last entry
    // The subdirectories from this offset of the batch on were not queued
    // (the read-ahead held all it might): the walk queues them as it enters.
    uint32_t unqueued_from = 0;
};
ahead_result read_ahead_result(ahead_job& job);

// The subdirectories queued below a taken job; the caller moves them out.
ahead_list& read_ahead_children(ahead_job& job);

// What was read of entry i of a taken job's batch.
enum class ahead_meta { unknown, read, gone };
struct ahead_seen {
    bool skip = false;  // gone before its type could be read: not handed out
    bool is_dir = false;
    ahead_meta state = ahead_meta::unknown;  // unknown: the caller reads it itself
    const raw_meta* meta = nullptr;          // when read: valid while the job is held
    // An archive's members read ahead, valid while the job is held; null: not
    // read ahead (no archive, or none wanted, or no room), the walk reads it.
    const member_list* members = nullptr;
};
ahead_seen read_ahead_entry(ahead_job& job, uint32_t i);

// The walk has handed on the members of entry i of a taken job: they are
// freed, and no longer count in what the read-ahead holds.
void read_ahead_members_done(ahead_job& job, uint32_t i);

// Frees at once the jobs and members handed over and not freed yet; false
// when there were none.
bool read_ahead_free_now(read_ahead& ahead);
