// The directory walk: getdents64 batches, descriptors relative to their
// parents, and a budget of open directories so that any depth can be walked.
#include "walk/dir_walk.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/malloc_arenas.h"
#include "host/open_files.h"
#include "host/processors.h"
#include "host/start_point.h"

namespace {

constexpr size_t private_levels = 32;   // levels with a buffer of their own
constexpr int read_ahead_window = 512;  // directories read ahead and not yet entered
// Below this open-file limit the reading threads' own tables hold too few
// descriptors to read in: the walk reads alone.
constexpr int read_ahead_min_open_files = 12;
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

// A new current level, open as fd, or not yet opened (fd empty): the
// subdirectory name of the current level, or the start directory ("").
dir_level& push_level(dir_walk& walk, counted_fd fd, const dir_identity& id, std::string_view name,
                      uint64_t serial) {
    if (walk.levels.size() <= walk.depth) walk.levels.resize(walk.depth + 1);
    dir_level& level = walk.levels[walk.depth];
    level = dir_level{};
    if (fd) ++walk.open_count;
    level.dir.fd = std::move(fd);
    level.dir.id = id;
    level.dir.serial = serial;
    if (!walk.path.empty()) walk.path += '/';
    level.dir.name_at = static_cast<uint32_t>(walk.path.size());
    walk.path += name;
    level.dir.path_end = static_cast<uint32_t>(walk.path.size());
    level.batch.buf = level_buffer(walk, walk.depth);
    ++walk.depth;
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

// Closes the level's directory, after what was read ahead of it and below it.
void close_level(dir_walk& walk, size_t index) {
    drop_read_ahead(walk, index);
    dir_level& level = walk.levels[index];
    if (!level.dir.fd) return;
    level.dir.fd.reset();
    level.batch.buffered = false;
    --walk.open_count;
}

// Closes the shallowest open level but the current one and the pinned one;
// false when there is none.
bool close_shallowest(dir_walk& walk) {
    for (size_t i = 0; i + 1 < walk.depth; ++i) {
        level_dir& dir = walk.levels[i].dir;
        if (!dir.fd || i == walk.pinned) continue;
        // Its identity, to know it again when it is reopened.
        if (dir.id.ino == 0) dir_identity_of(dir.fd.get(), dir.id);
        close_level(walk, i);
        dir.closed = true;
        return true;
    }
    return false;
}

// Frees one descriptor or more for the walk.
bool free_descriptors(dir_walk& walk) {
    return close_shallowest(walk);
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

int level_fd(dir_walk& walk, size_t index);

// Whether fd, opened as opened_id says, is still the directory want.
bool same_dir(int fd, const dir_identity& opened_id, const dir_identity& want) {
    if (opened_id.dev != want.dev) return false;
    if (want.ino == 0) return true;
    if (opened_id.ino != 0) return opened_id.ino == want.ino;
    dir_identity id;
    return dir_identity_of(fd, id) == 0 && id.dev == want.dev && id.ino == want.ino;
}

// Opens the level's directory again: through ".." of its child when that is
// open (and the level's inode known), else by its name below its parent,
// itself opened again first when needed, or the start directory by its host
// path; only while it is still the directory the level was. Empty when it is
// not, or no descriptor was had.
counted_fd open_level(dir_walk& walk, size_t index) {
    const dir_identity id = walk.levels[index].dir.id;
    if (index + 1 < walk.depth && walk.levels[index + 1].dir.fd && id.ino != 0) {
        size_t was = std::exchange(walk.pinned, index + 1);
        counted_fd fd = reopen_parent(walk, walk.levels[index + 1].dir, id);
        walk.pinned = was;
        if (fd) return fd;
    }
    if (index == 0) {
        if (walk.start_path.empty()) return counted_fd();
        budget_claim claim;
        int got = -1;
        bool opened = open_with_room(walk, claim, [&] {
            got = dir_open_start_again(walk.start_path.c_str(), id);
            if (got >= 0) return open_try::opened;
            return errno == EMFILE || errno == ENFILE ? open_try::no_descriptors : open_try::failed;
        });
        return opened ? counted_fd(std::move(claim), got) : counted_fd();
    }
    int parent_fd = level_fd(walk, index - 1);
    if (parent_fd < 0) return counted_fd();
    const level_dir& dir = walk.levels[index].dir;
    std::string name = walk.path.substr(dir.name_at, dir.path_end - dir.name_at);
    size_t was = std::exchange(walk.pinned, index - 1);
    counted_fd fd;
    subdir_open opened =
        open_subdir(walk, parent_fd, walk.levels[index - 1].dir.id, name.c_str(), fd);
    walk.pinned = was;
    if (opened.outcome != subdir_outcome::entered || !same_dir(fd.get(), opened.id, id))
        return counted_fd();
    return fd;
}

// The descriptor of the level's directory, opened again when it has none:
// -1 when it cannot be, the level is then gone.
int level_fd(dir_walk& walk, size_t index) {
    if (walk.levels[index].dir.fd) return walk.levels[index].dir.fd.get();
    if (walk.levels[index].dir.gone) return -1;
    counted_fd fd = open_level(walk, index);
    dir_level& level = walk.levels[index];
    if (!fd) {
        level.dir.gone = true;
        return -1;
    }
    level.dir.fd = std::move(fd);
    ++walk.open_count;
    // Its entries are read on from the last one handed out.
    level.dir.seek = true;
    if (level.dir.closed) {
        // What it had buffered went with its descriptor.
        level.dir.closed = false;
        level.batch.buffered = false;
        level.dir.reread = true;
    }
    return level.dir.fd.get();
}

// The level's directory as the read-ahead reads it and queues below it.
ahead_parent parent_of(const dir_walk& walk, const dir_level& level) {
    ahead_parent parent;
    parent.fd = level.dir.fd.get();
    parent.serial = level.dir.serial;
    parent.path = std::string_view(walk.path).substr(0, level.dir.path_end);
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
// a subdirectory's first batch: dir_ok, dir_no_more_files at the end, an
// error code, or -1 when the read-ahead has stopped and the walk reads on
// itself.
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

// Fills the current level's batch: dir_ok, dir_no_more_files at the end, or
// an error code.
int read_batch(dir_walk& walk, dir_level& level) {
    size_t index = walk.depth - 1;
    int fd = dir_walk_open_fd(walk);
    if (fd < 0) return dir_no_more_files;  // another directory lies there now
    if (index >= private_levels) {
        if (walk.shared_owner != index && walk.shared_owner < walk.depth) {
            dir_level& owner = walk.levels[walk.shared_owner];
            owner.batch.buffered = false;
            owner.dir.seek = true;
            owner.dir.reread = true;
        }
        walk.shared_owner = index;
    }
    // A batch read again from an offset holds subdirectories already queued.
    bool again = level.dir.reread;
    level.dir.reread = false;
    if (level.dir.seek) {
        if (dir_seek(fd, level.dir.resume) != 0) return dir_access_denied;
        level.dir.seek = false;
    }
    read_ahead* ahead = reading(walk);
    if (!again && ahead && level.ahead.position.length + 1 < read_ahead_max_depth) {
        int rc = read_batch_ahead(walk, *ahead, level);
        if (rc >= 0) return rc;
    }
    long got = walk.calls->read_batch(fd, level.batch.buf, dir_batch_bytes);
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
    walk.calls = options.calls;
    walk.path.clear();
    walk.start_path.clear();
    int fd = -1;
    walk.start_error = 0;
    int rc = dir_ok;
    if (options.start_dir.empty()) {
        rc = host_open_search_path(search_path, fd, &walk.start_error, &walk.start_path);
    } else {
        rc = host_open_dir_path(options.start_dir, fd, &walk.start_error);
        walk.start_path = options.start_dir;
    }
    if (rc != dir_ok) return rc;
    dir_identity id;
    rc = dir_searchable(fd, id, &walk.start_error);
    if (rc != dir_ok) {
        dir_close(fd);
        return rc;
    }
    walk.start_dev = id.dev;
    walk.one_device = !walk.no_openat2 && dir_one_device_file_system(fd);
    // The threads read in tables of their own, which a small open-file limit
    // leaves too few descriptors.
    bool ahead_on = options.threads >= 2 && dir_open_file_limit() >= read_ahead_min_open_files;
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
            setup.window = read_ahead_window;
            setup.start_path = walk.start_path;
            setup.start_id = id;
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
    read_ahead* ahead = reading(walk);
    uint64_t serial = ahead ? read_ahead_serial(*ahead) : 0;
    push_level(walk, counted_fd(budget_claim_one(walk.budget), fd), id, "", serial);
    if (ahead) read_ahead_walk_in(*ahead, serial);
    return dir_ok;
}

int dir_walk_next(dir_walk& walk, dir_item& item) {
    size_t index = walk.depth - 1;
    dir_level& level = walk.levels[index];
    level_batch& batch = level.batch;
    for (;;) {
        if (level.dir.at_end || level.dir.gone) return dir_no_more_files;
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
            // The batch was read through the level's descriptor, still open.
            is_dir = walk.calls->entry_is_dir(level.dir.fd.get(), *d);
            if (is_dir < 0) continue;  // gone
        }
        item.name = d->d_name;
        item.name_len = strlen(d->d_name);
        item.is_dir = is_dir != 0;
        return dir_ok;
    }
}

dir_enter dir_walk_enter(dir_walk& walk, const std::string& name) {
    dir_enter r;
    size_t parent_index = walk.depth - 1;
    dir_level& parent = walk.levels[parent_index];
    ahead_job_ptr job;
    ahead_result result;
    // Where it comes among the subdirectories queued, for those queued below it.
    walk_position position = walk_unqueued_position(
        parent.ahead.position, parent.ahead.child_base + parent.ahead.next_child);
    read_ahead* ahead = reading(walk);
    if (ahead) {
        walk_dir_fd here;
        here.open = [](void* owner) { return dir_walk_open_fd(*static_cast<dir_walk*>(owner)); };
        here.owner = &walk;
        job = read_ahead_take(*ahead, parent.ahead.children, parent.ahead.next_child, name, here);
        queue_left_out(walk, *ahead, parent);
    }
    subdir_open opened;
    counted_fd fd;
    if (job) {
        result = read_ahead_result(*job);
        opened = result.open;
        fd = std::move(result.fd);
        note_openat2(walk, opened);
        // The thread could not read it: the walk tries itself.
        if (opened.no_descriptors) job.reset();
    }
    if (!job) {
        int parent_fd = level_fd(walk, parent_index);
        if (parent_fd < 0) return r;  // its parent is another directory now
        opened = open_subdir(walk, parent_fd, walk.levels[parent_index].dir.id, name.c_str(), fd);
    }
    r.outcome = opened.outcome;
    r.rc = opened.rc;
    r.error = opened.error;
    r.meta = opened.meta;
    r.meta_later = opened.meta_later;
    if (opened.outcome != subdir_outcome::entered) return r;
    uint64_t serial = job ? result.serial : ahead ? read_ahead_serial(*ahead) : 0;
    dir_level& level = push_level(walk, std::move(fd), opened.id, name, serial);
    level.ahead.position = position;
    if (ahead) read_ahead_walk_in(*ahead, serial);
    if (job) {
        adopt(level, std::move(job), result);
        // The subdirectories that the read-ahead had no room to queue then.
        if (result.unqueued_from < result.len)
            queue_batch(walk, *ahead, level, result.unqueued_from);
    }
    return r;
}

void dir_walk_leave(dir_walk& walk) {
    if (walk.depth == 0) return;
    size_t top_index = walk.depth - 1;
    drop_read_ahead(walk, top_index);
    if (walk.depth >= 2) {
        // A parent closed for the budget is opened again through ".." of this
        // directory while it is open; one the read-ahead read is opened when
        // the walk needs it.
        const level_dir& parent = walk.levels[walk.depth - 2].dir;
        if (parent.closed && !parent.at_end) level_fd(walk, walk.depth - 2);
    }
    close_level(walk, top_index);
    walk.path.resize(
        walk.levels[top_index].dir.name_at == 0 ? 0 : walk.levels[top_index].dir.name_at - 1);
    --walk.depth;
    if (read_ahead* ahead = reading(walk)) {
        read_ahead_walk_in(*ahead, walk.depth > 0 ? walk.levels[walk.depth - 1].dir.serial : 0);
    }
    if (walk.shared_owner == walk.depth) walk.shared_owner = SIZE_MAX;
}

int dir_walk_open_fd(dir_walk& walk) {
    return level_fd(walk, walk.depth - 1);
}

void dir_walk_hold_file(dir_walk& walk) {
    fd_budget_take(walk.budget);
    make_room(walk);
}

void dir_walk_release_file(dir_walk& walk) {
    fd_budget_give(walk.budget);
}

bool dir_walk_out_of_descriptors(dir_walk& walk) {
    out_of_descriptors(walk);
    return free_descriptors(walk);
}

void dir_walk_end(dir_walk& walk) {
    // Deepest first: what was read ahead below a level reads relative to it.
    for (size_t i = walk.depth; i-- > 0;) close_level(walk, i);
    walk.depth = 0;
    walk.pinned = SIZE_MAX;
    walk.path.clear();
    walk.shared_owner = SIZE_MAX;
    if (read_ahead* ahead = reading(walk)) read_ahead_end(*ahead);
    walk.reading_ahead = false;
}

void dir_walk_stop(dir_walk& walk) {
    if (walk.ahead) read_ahead_stop(*walk.ahead);
    dir_walk_end(walk);
}
