// The directory walk: getdents64 batches, descriptors relative to their
// parents, and a budget of open directories so that any depth can be walked.
#include "walk/dir_walk.h"

#include <cerrno>
#include <cstring>

#include "host/malloc_arenas.h"
#include "host/open_files.h"
#include "host/processors.h"
#include "host/start_point.h"

namespace {

constexpr size_t private_levels = 32;  // levels with a buffer of their own
constexpr int max_window = 512;        // directories read ahead and not yet entered
// Subdirectories still queued below a level when the walk queues those it had
// no room for before.
constexpr size_t refill_ahead = 128;
// The open-file limit asked for when threads read ahead: enough for the
// widest window and as many again for the rest of the program.
constexpr int read_ahead_open_files = 4096;
constexpr unsigned long archive_heap_step = 1024 * 1024;  // see dir_walk_start

// Half the open-file limit, between 3 and 1024: the other half stays for
// archives, the listing file and commands.
int budget_for(int open_file_limit) {
    int budget = open_file_limit / 2;
    if (budget > 1024) budget = 1024;
    if (budget < 3) budget = 3;
    return budget;
}

// The window of a budget: half of it, up to max_window.
int window_for(const fd_budget& budget) {
    int half = budget.limit.load() / 2;
    return half < max_window ? half : max_window;
}

// The reading threads for a walk that asks for `asked`: no more than leave a
// processor to the walk. Past that, the threads take processors from the walk
// they read for, and from the threads that hold the lock they all share, and a
// tree of small directories is read slower the more threads there are.
int reading_threads(int asked) {
    int processors = host_processor_count();
    int most = processors > 1 ? processors - 1 : 1;
    return asked < most ? asked : most;
}

read_ahead* reading(dir_walk& walk) {
    return walk.reading_ahead ? walk.ahead.get() : nullptr;
}

char* level_buffer(dir_walk& walk, size_t index) {
    if (index < private_levels) {
        if (walk.buffers.size() <= index) walk.buffers.resize(index + 1);
        if (!walk.buffers[index])
            walk.buffers[index] = std::make_unique_for_overwrite<char[]>(dir_batch_bytes);
        return walk.buffers[index].get();
    }
    if (!walk.shared) walk.shared = std::make_unique_for_overwrite<char[]>(dir_batch_bytes);
    return walk.shared.get();
}

dir_level& push_level(dir_walk& walk, counted_fd fd, const dir_identity& id) {
    if (walk.levels.size() <= walk.depth) walk.levels.resize(walk.depth + 1);
    dir_level& level = walk.levels[walk.depth];
    level = dir_level{};
    level.dir.fd = std::move(fd);
    level.dir.id = id;
    level.batch.buf = level_buffer(walk, walk.depth);
    ++walk.depth;
    ++walk.open_count;
    return level;
}

// The level goes back to its own buffer once the batch read ahead is handed out.
void drop_taken(dir_walk& walk, dir_level& level, size_t index) {
    if (!level.ahead.taken) return;
    level.ahead.taken.reset();
    level.ahead.members_out = UINT32_MAX;
    level.ahead.unqueued_from = UINT32_MAX;
    level.batch.buf = level_buffer(walk, index);
    level.batch.buffered = false;
}

// Drops what was read ahead of the level and below it.
void drop_read_ahead(dir_walk& walk, size_t index) {
    dir_level& level = walk.levels[index];
    level.ahead.children.clear();
    level.ahead.next_child = 0;
    drop_taken(walk, level, index);
}

// Closes the level's directory, after what was read ahead of it and below it:
// the read-ahead reads relative to the descriptor until then.
void close_level(dir_walk& walk, size_t index) {
    drop_read_ahead(walk, index);
    dir_level& level = walk.levels[index];
    if (!level.dir.fd) return;
    if (read_ahead* ahead = reading(walk)) {
        read_ahead_close(*ahead, std::move(level.dir.fd));
    } else {
        level.dir.fd.reset();
    }
    level.batch.buffered = false;
    --walk.open_count;
}

// The read-ahead gives back the directories it read or queued that the walk
// has not entered yet; false when it had none.
bool give_back(dir_walk& walk) {
    bool had = false;
    for (size_t i = 0; i < walk.depth; ++i) {
        level_ahead& ahead = walk.levels[i].ahead;
        if (ahead.children.size() <= ahead.next_child) continue;
        ahead.children.resize(ahead.next_child);
        had = true;
    }
    return had;
}

// Closes the shallowest open level but the current one; false when there is none.
bool close_shallowest(dir_walk& walk) {
    if (walk.closed_prefix + 1 >= walk.depth) return false;
    level_dir& dir = walk.levels[walk.closed_prefix].dir;
    // Its identity, to know it again when it is reopened through "..".
    if (dir.id.ino == 0) dir_identity_of(dir.fd.get(), dir.id);
    close_level(walk, walk.closed_prefix);
    ++walk.closed_prefix;
    return true;
}

// Frees one descriptor or more for the walk: what the read-ahead holds first.
bool free_descriptors(dir_walk& walk) {
    read_ahead* ahead = reading(walk);
    if (ahead && read_ahead_close_now(*ahead)) return true;
    return give_back(walk) || close_shallowest(walk);
}

// After a descriptor was counted for the walk: back within the budget.
void make_room(dir_walk& walk) {
    while (walk.budget.held.load() > walk.budget.limit.load() && free_descriptors(walk)) {
    }
}

// The system has no descriptor left though the budget had room (the program
// holds others): the budget shrinks to what was open, so that the read-ahead
// leaves the walk its share.
void out_of_descriptors(dir_walk& walk) {
    int held = walk.budget.held.load();
    if (held >= walk.budget.limit.load()) return;
    walk.budget.limit.store(held < 3 ? 3 : held);
    if (read_ahead* ahead = reading(walk)) read_ahead_set_window(*ahead, window_for(walk.budget));
}

// openat2 was refused: no walk tries it again, and each asks for the device.
void note_openat2(dir_walk& walk, const subdir_open& opened) {
    if (!opened.no_openat2) return;
    walk.one_device = false;
    walk.no_openat2 = true;
}

// What one try to open a directory found.
enum class open_try { opened, failed, no_descriptors };

// Opens a directory for the walk with room made for it: its count claimed in
// the budget and room made within it first, and once more each time the
// system has no descriptor left though the budget had room, while something
// can be freed. try_open() opens and says what it found; true when it opened,
// with claim then holding the count of its descriptor.
template <typename Try>
bool open_with_room(dir_walk& walk, budget_claim& claim, Try try_open) {
    for (;;) {
        claim = budget_claim_one(walk.budget);
        make_room(walk);
        open_try got = try_open();
        if (got == open_try::opened) return true;
        claim.drop();
        if (got == open_try::failed) return false;
        out_of_descriptors(walk);
        if (!free_descriptors(walk)) return false;
    }
}

// Opens the subdirectory as the walk enters it, into fd when entered.
subdir_open open_subdir(dir_walk& walk, int parent_fd, const dir_identity& parent, const char* name,
                        counted_fd& fd) {
    subdir_open opened;
    budget_claim claim;
    bool entered = open_with_room(walk, claim, [&] {
        opened = walk.calls->open_subdir(parent_fd, parent, name, walk.one_device, walk.start_dev);
        note_openat2(walk, opened);
        if (opened.outcome == subdir_outcome::entered) return open_try::opened;
        return opened.no_descriptors ? open_try::no_descriptors : open_try::failed;
    });
    if (entered) fd = counted_fd(std::move(claim), opened.fd);
    return opened;
}

// Opens ".." of the level's child as the level again, when it is still the
// directory the level was; empty when it is not, or no descriptor was had.
counted_fd reopen_parent(dir_walk& walk, const level_dir& child, const dir_identity& parent) {
    parent_open got;
    budget_claim claim;
    if (!child.fd) return counted_fd();
    bool opened = open_with_room(walk, claim, [&] {
        got = walk.calls->open_parent(child.fd.get(), parent);
        if (got.outcome == parent_outcome::opened) return open_try::opened;
        return got.outcome == parent_outcome::no_descriptors ? open_try::no_descriptors
                                                             : open_try::failed;
    });
    return opened ? counted_fd(std::move(claim), got.fd) : counted_fd();
}

// The level's directory as the read-ahead reads it and queues below it.
ahead_parent parent_of(const dir_walk& walk, const dir_level& level) {
    ahead_parent parent;
    parent.fd = level.dir.fd.get();
    parent.id = level.dir.id;
    parent.one_device = walk.one_device;
    parent.start_dev = walk.start_dev;
    parent.position = level.ahead.position;
    parent.child_base = level.ahead.child_base;
    return parent;
}

// Queues the subdirectories of the level's batch from offset `from` on, as
// many as the read-ahead has room for; those left out are tried again as the
// walk enters subdirectories of the level without a job.
void queue_batch(dir_walk& walk, read_ahead& ahead, dir_level& level, uint32_t from) {
    ahead_parent parent = parent_of(walk, level);
    size_t stop = read_ahead_queue(ahead, level.ahead.children, level.batch.buf + from,
                                   level.batch.len - from, parent);
    level.ahead.unqueued_from =
        from + stop < level.batch.len ? static_cast<uint32_t>(from + stop) : UINT32_MAX;
}

// As the walk enters a subdirectory of the level: what was left out of the
// queue for want of room is queued once few of the queued subdirectories are
// left, early enough for the threads to read them before the walk gets there.
void queue_left_out(dir_walk& walk, read_ahead& ahead, dir_level& level) {
    if (level.ahead.unqueued_from == UINT32_MAX) return;
    if (level.ahead.children.size() - level.ahead.next_child > refill_ahead) return;
    if (level.batch.pos >= level.batch.len) {
        level.ahead.unqueued_from = UINT32_MAX;
        return;
    }
    uint32_t from =
        level.batch.pos > level.ahead.unqueued_from ? level.batch.pos : level.ahead.unqueued_from;
    queue_batch(walk, ahead, level, from);
}

// The level takes over what was read ahead of its directory: its first
// batch, or the next one, and the subdirectories queued from it.
void adopt(dir_level& level, ahead_job_ptr job, const ahead_result& result) {
    level.ahead.position = result.position;
    level.ahead.children = std::move(read_ahead_children(*job));
    if (result.len == 0) {
        level.batch.pending_rc = result.batch_rc;
        return;
    }
    level.batch.buf = const_cast<char*>(result.batch);
    level.batch.len = result.len;
    level.batch.pos = 0;
    level.batch.buffered = true;
    level.ahead.complete = result.complete;
    level.ahead.index = 0;
    level.ahead.taken = std::move(job);
}

// Reads the level's next batch as a job in this thread, so that the threads
// read the metadata and archives of a large directory as they read those of
// a subdirectory's first batch: 0, 18 at the end, an error code, or -1 when
// the read-ahead has stopped and the walk reads on itself.
int read_batch_ahead(dir_walk& walk, read_ahead& ahead, dir_level& level) {
    // The subdirectories of the batch before are entered by now: those left
    // are passed over, and those of this batch come after them.
    level.ahead.child_base += level.ahead.children.size();
    level.ahead.children.clear();
    level.ahead.next_child = 0;
    ahead_job_ptr job = read_ahead_batch(ahead, parent_of(walk, level));
    if (!job) return -1;
    ahead_result result = read_ahead_result(*job);
    if (result.len == 0) return result.batch_rc;
    adopt(level, std::move(job), result);
    if (result.unqueued_from < result.len) queue_batch(walk, ahead, level, result.unqueued_from);
    return dir_ok;
}

// Fills the current level's batch; 0, 18 at the end, or an error code.
int read_batch(dir_walk& walk, dir_level& level) {
    size_t index = walk.depth - 1;
    if (index >= private_levels) {
        if (walk.shared_owner != index && walk.shared_owner < walk.depth) {
            dir_level& owner = walk.levels[walk.shared_owner];
            owner.batch.buffered = false;
            owner.dir.seek = true;
        }
        walk.shared_owner = index;
    }
    // A batch read again from an offset holds subdirectories already queued.
    bool again = level.dir.seek;
    if (level.dir.seek) {
        if (dir_seek(level.dir.fd.get(), level.dir.resume) != 0) return dir_access_denied;
        level.dir.seek = false;
    }
    read_ahead* ahead = reading(walk);
    if (!again && ahead && level.ahead.position.length + 1 < read_ahead_max_depth) {
        int rc = read_batch_ahead(walk, *ahead, level);
        if (rc >= 0) return rc;
    }
    long got = walk.calls->read_batch(level.dir.fd.get(), level.batch.buf, dir_batch_bytes);
    if (got < 0) return host_dir_error_code(errno);
    if (got == 0) return dir_no_more_files;
    level.batch.pos = 0;
    level.batch.len = static_cast<uint32_t>(got);
    level.batch.buffered = true;
    level.ahead.unqueued_from = UINT32_MAX;
    if (!again && ahead) queue_batch(walk, *ahead, level, 0);
    return dir_ok;
}

}  // namespace

dir_walk::~dir_walk() {
    dir_walk_end(*this);
}

int dir_walk_start(dir_walk& walk, const std::string& search_path,
                   const dir_walk_options& options) {
    dir_walk_end(walk);
    if (walk.budget.limit.load() == 0) {
        if (options.threads >= 2) host_raise_open_files(read_ahead_open_files);
        walk.budget.limit.store(budget_for(dir_open_file_limit()));
    }
    walk.reading_ahead = false;
    walk.skip = options.skip;
    // A budget of a few descriptors leaves the threads too few directories to
    // read ahead: handing them over costs more than reading them.
    bool ahead_on = options.threads >= 2 && window_for(walk.budget) >= read_ahead_min_window;
    walk.calls = options.calls;
    if (ahead_on) {
        if (!walk.ahead) {
            int threads = reading_threads(options.threads);
            host_fix_malloc_arenas(threads);
            // Reading archives ahead, the threads hold many lists of members
            // at once and their heaps grow fast: in steps of a few hundred
            // pages, not one page at a time.
            if (options.archives.types != 0) host_grow_heaps_in_steps(archive_heap_step);
            walk.ahead = read_ahead_create(threads, walk.budget);
        }
        if (walk.ahead) {
            read_ahead_setup setup;
            setup.window = window_for(walk.budget);
            setup.wanted = options.wanted;
            setup.written = options.written;
            setup.skip_dot_names = options.skip_dot_names;
            setup.archives = options.archives;
            setup.skip = options.skip;
            setup.calls = options.calls;
            read_ahead_begin(*walk.ahead, setup);
            walk.reading_ahead = true;
        }
    }
    int fd = -1;
    walk.start_error = 0;
    int rc = options.start_dir.empty()
                 ? host_open_search_path(search_path, fd, &walk.start_error)
                 : host_open_dir_path(options.start_dir, fd, &walk.start_error);
    if (rc != dir_ok) return rc;
    dir_identity id;
    rc = dir_searchable(fd, id, &walk.start_error);
    if (rc != dir_ok) {
        dir_close(fd);
        return rc;
    }
    walk.start_dev = id.dev;
    walk.one_device = !walk.no_openat2 && dir_one_device_file_system(fd);
    push_level(walk, counted_fd(budget_claim_one(walk.budget), fd), id);
    if (read_ahead* ahead = reading(walk)) read_ahead_walk_in(*ahead, fd);
    return dir_ok;
}

int dir_walk_next(dir_walk& walk, dir_item& item) {
    size_t index = walk.depth - 1;
    dir_level& level = walk.levels[index];
    level_batch& batch = level.batch;
    for (;;) {
        if (level.dir.at_end || !level.dir.fd) return dir_no_more_files;
        if (batch.pending_rc) {
            level.dir.at_end = true;
            return batch.pending_rc;
        }
        if (level.ahead.taken && batch.pos >= batch.len) {
            drop_taken(walk, level, index);
            if (level.ahead.complete) {
                level.dir.at_end = true;
                return dir_no_more_files;
            }
        }
        if (!batch.buffered || batch.pos >= batch.len) {
            int rc = read_batch(walk, level);
            if (rc != dir_ok) {
                level.dir.at_end = true;
                return rc;
            }
        }
        const auto* d = reinterpret_cast<const linux_dirent64*>(batch.buf + batch.pos);
        batch.pos += d->d_reclen;
        level.dir.resume = d->d_off;
        item.meta_state = ahead_meta::unknown;
        item.meta = nullptr;
        item.members = nullptr;
        int is_dir;
        if (level.ahead.taken) {
            if (level.ahead.members_out != UINT32_MAX) {
                // Handed on by now: the read-ahead has room for more.
                read_ahead_members_done(*level.ahead.taken, level.ahead.members_out);
                level.ahead.members_out = UINT32_MAX;
            }
            uint32_t entry = level.ahead.index++;
            ahead_seen seen = read_ahead_entry(*level.ahead.taken, entry);
            if (seen.members) level.ahead.members_out = entry;
            if (seen.skip) continue;  // gone
            is_dir = seen.is_dir;
            item.meta_state = seen.state;
            item.meta = seen.meta;
            item.members = seen.members;
        } else {
            is_dir = walk.calls->entry_is_dir(level.dir.fd.get(), *d);
            if (is_dir < 0) continue;  // gone
        }
        item.name = d->d_name;
        item.name_len = strlen(d->d_name);
        item.is_dir = is_dir;
        item.dir_fd = level.dir.fd.get();
        return dir_ok;
    }
}

dir_enter dir_walk_enter(dir_walk& walk, const std::string& name) {
    dir_enter r;
    dir_level& parent = walk.levels[walk.depth - 1];
    ahead_job_ptr job;
    ahead_result result;
    // Where it comes among the subdirectories queued, for those queued below it.
    walk_position position = walk_unqueued_position(
        parent.ahead.position, parent.ahead.child_base + parent.ahead.next_child);
    if (read_ahead* ahead = reading(walk)) {
        // Room first: a job the walk reads itself opens its directory now,
        // counted in the claim made room for.
        budget_claim room = budget_claim_one(walk.budget);
        make_room(walk);
        job = read_ahead_take(*ahead, parent.ahead.children, parent.ahead.next_child, name,
                              std::move(room));
        queue_left_out(walk, *ahead, parent);
    }
    subdir_open opened;
    counted_fd fd;
    if (job) {
        result = read_ahead_result(*job);
        opened = result.open;
        fd = std::move(result.fd);
        note_openat2(walk, opened);
        // No descriptor was to be had for it: the walk tries again itself.
        if (opened.no_descriptors) job.reset();
    }
    if (!job) opened = open_subdir(walk, parent.dir.fd.get(), parent.dir.id, name.c_str(), fd);
    r.outcome = opened.outcome;
    r.rc = opened.rc;
    r.error = opened.error;
    r.meta = opened.meta;
    r.meta_later = opened.meta_later;
    if (opened.outcome != subdir_outcome::entered) return r;
    dir_level& level = push_level(walk, std::move(fd), opened.id);
    level.ahead.position = position;
    if (read_ahead* ahead = reading(walk)) read_ahead_walk_in(*ahead, opened.fd);
    if (job) {
        adopt(level, std::move(job), result);
        // The subdirectories that the read-ahead had no room to queue then.
        if (result.unqueued_from < result.len)
            queue_batch(walk, *reading(walk), level, result.unqueued_from);
    }
    return r;
}

void dir_walk_leave(dir_walk& walk) {
    if (walk.depth == 0) return;
    size_t top_index = walk.depth - 1;
    dir_level& top = walk.levels[top_index];
    drop_read_ahead(walk, top_index);  // its descriptors first, should the parent need one
    if (walk.depth >= 2) {
        dir_level& parent = walk.levels[walk.depth - 2];
        if (!parent.dir.fd && !parent.dir.at_end) {
            counted_fd fd = reopen_parent(walk, top.dir, parent.dir.id);
            if (fd) {
                parent.dir.fd = std::move(fd);
                parent.batch.buffered = false;
                parent.dir.seek = true;
                ++walk.open_count;
                --walk.closed_prefix;
            } else {
                // The tree moved under the walk: the closed levels cannot be found again.
                for (size_t i = 0; i + 1 < walk.depth; ++i) {
                    if (!walk.levels[i].dir.fd) walk.levels[i].dir.at_end = true;
                }
            }
        }
    }
    close_level(walk, top_index);
    --walk.depth;
    if (read_ahead* ahead = reading(walk)) {
        read_ahead_walk_in(*ahead, walk.depth > 0 ? walk.levels[walk.depth - 1].dir.fd.get() : -1);
    }
    if (walk.shared_owner == walk.depth) walk.shared_owner = SIZE_MAX;
    if (walk.closed_prefix > walk.depth) walk.closed_prefix = walk.depth;
}

void dir_walk_hold_file(dir_walk& walk) {
    fd_budget_take(walk.budget);
    make_room(walk);
}

void dir_walk_release_file(dir_walk& walk) {
    fd_budget_give(walk.budget);
    if (read_ahead* ahead = reading(walk)) read_ahead_room(*ahead);
}

bool dir_walk_out_of_descriptors(dir_walk& walk) {
    out_of_descriptors(walk);
    return free_descriptors(walk);
}

void dir_walk_end(dir_walk& walk) {
    // Deepest first: what was read ahead below a level reads relative to it.
    for (size_t i = walk.depth; i-- > 0;) close_level(walk, i);
    walk.depth = 0;
    walk.closed_prefix = 0;
    walk.shared_owner = SIZE_MAX;
    if (read_ahead* ahead = reading(walk)) read_ahead_end(*ahead);
    walk.reading_ahead = false;
}

void dir_walk_stop(dir_walk& walk) {
    if (walk.ahead) read_ahead_stop(*walk.ahead);
    dir_walk_end(walk);
}
