// The directory search: getdents64 batches, descriptors relative to their
// parents, and a budget of open directories so that any depth can be walked.
#include "host/dir_search.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/clock.h"
#include "host/start_point.h"

namespace {

constexpr size_t private_levels = 32;  // levels with a buffer of their own
constexpr int dir_open_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int max_window = 128;  // directories read ahead and not yet entered

int fd_budget() {
    struct rlimit limit {};
    rlim_t soft = 512;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        soft = limit.rlim_cur;
    }
    rlim_t budget = soft / 2;
    if (budget > 256) budget = 256;
    if (budget < 3) budget = 3;
    return static_cast<int>(budget);
}

void fill_meta_fields(file_entry& entry, uint64_t size, int64_t mtime, unsigned mode) {
    entry.size = (entry.attributes & attr_directory) ? 0 : size;
    pack_local_time(mtime, entry.write_date, entry.write_time);
    if (!(mode & S_IWUSR)) entry.attributes |= attr_read_only;
}

void fill_meta(file_entry& entry, const struct stat& st) {
    fill_meta_fields(entry, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mode);
}

// The lazy metadata of an entry, read relative to its directory.
int load_meta_at(file_entry& entry) {
    raw_meta meta;
    if (dir_read_meta(entry.meta_dir_fd, entry.name.c_str(), meta) != 0) return -1;
    fill_meta_fields(entry, meta.size, meta.mtime, meta.mode);
    return 0;
}

// The metadata read ahead of the walk.
int load_meta_ahead(file_entry& entry) {
    const raw_meta& meta = *entry.meta_ahead;
    fill_meta_fields(entry, meta.size, meta.mtime, meta.mode);
    return 0;
}

// An entry that vanished before the read ahead could fetch its metadata.
int load_meta_gone(file_entry&) {
    return -1;
}

// The lazy metadata of a subdirectory just entered, read from its descriptor.
int load_dir_meta(file_entry& entry) {
    struct stat st {};
    if (fstat(entry.meta_dir_fd, &st) != 0) return -1;
    fill_meta(entry, st);
    return 0;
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

// ino 0: not known yet; it is read when the level is closed for the budget.
dir_level& push_level(dir_walk& walk, int fd, uint64_t dev, uint64_t ino) {
    if (walk.levels.size() <= walk.depth) walk.levels.resize(walk.depth + 1);
    dir_level& level = walk.levels[walk.depth];
    level = dir_level{};
    level.fd = fd;
    level.dev = dev;
    level.ino = ino;
    level.buf = level_buffer(walk, walk.depth);
    ++walk.depth;
    ++walk.open_count;
    return level;
}

// The level goes back to its own buffer once the batch read ahead is handed out.
void drop_ahead(dir_walk& walk, dir_level& level, size_t index) {
    if (!level.ahead) return;
    prefetch_release(*level.ahead);
    level.ahead.reset();
    level.buf = level_buffer(walk, index);
    level.buffered = 0;
}

// Drops what was read ahead below the level: its descriptor is about to close.
void drop_children(dir_level& level) {
    prefetch_cancel(level.children, level.next_child);
    level.children.clear();
    level.next_child = 0;
}

// Closes the shallowest open level but the current one, to make room for another.
void close_shallowest(dir_walk& walk) {
    if (walk.closed_prefix + 1 >= walk.depth) return;
    dir_level& level = walk.levels[walk.closed_prefix];
    if (level.ino == 0) {
        // Its identity, to know it again when it is reopened through "..".
        struct stat st {};
        if (fstat(level.fd, &st) == 0) {
            level.dev = st.st_dev;
            level.ino = st.st_ino;
        }
    }
    drop_children(level);
    drop_ahead(walk, level, walk.closed_prefix);
    close(level.fd);
    level.fd = -1;
    level.buffered = 0;
    --walk.open_count;
    ++walk.closed_prefix;
}

// Fills the current level's batch; 0, 18 at the end, or an error code.
int read_batch(dir_walk& walk, dir_level& level) {
    size_t index = walk.depth - 1;
    if (index >= private_levels) {
        if (walk.shared_owner != index && walk.shared_owner < walk.depth) {
            dir_level& owner = walk.levels[walk.shared_owner];
            owner.buffered = 0;
            owner.seek = 1;
        }
        walk.shared_owner = index;
    }
    // A batch read again from an offset holds subdirectories already queued.
    bool again = level.seek;
    if (level.seek) {
        if (lseek(level.fd, level.resume, SEEK_SET) < 0) return dir_access_denied;
        level.seek = 0;
    }
    long got = dir_read_batch(level.fd, level.buf, dir_batch_bytes);
    if (got < 0) return host_dir_error_code(errno);
    if (got == 0) return dir_no_more_files;
    level.pos = 0;
    level.len = static_cast<uint32_t>(got);
    level.buffered = 1;
    if (!again && prefetch_enabled()) {
        prefetch_queue_batch(level.children, level.buf, level.len, level.fd, level.dev,
                             walk.one_device, walk.start_dev, level.position);
    }
    return dir_ok;
}

// Takes the subdirectory's job when one was queued for it: it must be the
// parent's next child, since the walk enters subdirectories in batch order.
std::unique_ptr<dir_job> take_child(dir_level& parent, const std::string& name) {
    if (parent.next_child >= parent.children.size()) return nullptr;
    std::unique_ptr<dir_job>& next = parent.children[parent.next_child];
    if (next->name != name) return nullptr;
    std::unique_ptr<dir_job> job = std::move(next);
    ++parent.next_child;
    prefetch_take(*job);
    return job;
}

// The new level takes over what was read ahead of its directory.
void adopt(dir_level& level, std::unique_ptr<dir_job> job) {
    level.position = job->position;
    level.children = std::move(job->children);
    if (job->batch_len <= 0) {
        level.pending_rc =
            job->batch_len == 0 ? dir_no_more_files : host_dir_error_code(job->batch_errno);
        return;
    }
    level.buf = job->batch.get();
    level.len = static_cast<uint32_t>(job->batch_len);
    level.pos = 0;
    level.buffered = 1;
    level.ahead = std::move(job);
}

}  // namespace

int dir_walk_start(dir_walk& walk, const std::string& search_path) {
    dir_walk_end(walk);
    if (walk.fd_budget == 0) walk.fd_budget = fd_budget();
    int window = walk.fd_budget / 2 < max_window ? walk.fd_budget / 2 : max_window;
    prefetch_configure(walk.threads, window, walk.wants_meta);
    int fd = -1;
    int rc = host_open_search_path(search_path, fd);
    if (rc != dir_ok) return rc;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return dir_access_denied;
    }
    walk.start_dev = st.st_dev;
    walk.one_device = walk.no_openat2 ? 0 : dir_one_device_file_system(fd);
    push_level(walk, fd, st.st_dev, st.st_ino);
    return dir_ok;
}

int dir_walk_next(dir_walk& walk, dir_item& item) {
    size_t index = walk.depth - 1;
    dir_level& level = walk.levels[index];
    for (;;) {
        if (level.at_end || level.fd < 0) return dir_no_more_files;
        if (level.pending_rc) {
            level.at_end = 1;
            return level.pending_rc;
        }
        if (level.ahead && level.pos >= level.len) {
            bool complete = level.ahead->complete;
            drop_ahead(walk, level, index);
            if (complete) {
                level.at_end = 1;
                return dir_no_more_files;
            }
        }
        if (!level.buffered || level.pos >= level.len) {
            int rc = read_batch(walk, level);
            if (rc != dir_ok) {
                level.at_end = 1;
                return rc;
            }
        }
        const auto* d = reinterpret_cast<const linux_dirent64*>(level.buf + level.pos);
        level.pos += d->d_reclen;
        level.resume = d->d_off;
        int is_dir = d->d_type == DT_DIR;
        walk.current_ahead = nullptr;
        if (level.ahead) {
            uint32_t i = level.ahead_index++;
            const ahead_entry& ahead = level.ahead->entries[i];
            if (ahead.skip) continue;  // gone
            is_dir = ahead.is_dir;
            // Metadata still being read by another thread is read again here.
            if (prefetch_entry_ready(*level.ahead, i)) walk.current_ahead = &ahead;
        } else if (d->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(level.fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
            is_dir = S_ISDIR(st.st_mode);
        }
        item.name = d->d_name;
        item.name_len = strlen(d->d_name);
        item.is_dir = is_dir;
        return dir_ok;
    }
}

int dir_walk_enter(dir_walk& walk, file_entry& entry) {
    if (walk.open_count >= walk.fd_budget) close_shallowest(walk);
    dir_level& parent = walk.levels[walk.depth - 1];
    uint64_t parent_dev = parent.dev;
    std::unique_ptr<dir_job> job = take_child(parent, entry.name);
    walk_position position = prefetch_child_position(parent.position, parent.next_child);
    subdir_open opened = job ? job->open
                             : dir_open_subdir(parent.fd, parent_dev, entry.name.c_str(),
                                               walk.one_device, walk.start_dev);
    if (opened.no_openat2) {
        walk.one_device = 0;  // no openat2 here: every walk asks for the device
        walk.no_openat2 = 1;
    }
    if (opened.rc == dir_pass_over) return dir_pass_over;
    entry.attributes = attr_directory;
    if (opened.lazy) {
        entry.load_meta = load_dir_meta;
        entry.meta_dir_fd = opened.fd;
        dir_level& level = push_level(walk, opened.fd, parent_dev, 0);
        level.position = position;
        if (job) adopt(level, std::move(job));
        return dir_ok;
    }
    entry.load_meta = nullptr;
    fill_meta(entry, opened.st);
    if (opened.rc != dir_ok) return opened.rc;
    dir_level& level = push_level(walk, opened.fd, opened.st.st_dev, opened.st.st_ino);
    level.position = position;
    if (job) adopt(level, std::move(job));
    return dir_ok;
}

void dir_walk_leave(dir_walk& walk) {
    if (walk.depth == 0) return;
    dir_level& top = walk.levels[walk.depth - 1];
    drop_children(top);
    drop_ahead(walk, top, walk.depth - 1);
    if (walk.depth >= 2) {
        dir_level& parent = walk.levels[walk.depth - 2];
        if (parent.fd < 0 && !parent.at_end) {
            int fd = top.fd >= 0 ? openat(top.fd, "..", dir_open_flags) : -1;
            struct stat st {};
            if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == parent.dev &&
                st.st_ino == parent.ino) {
                parent.fd = fd;
                parent.buffered = 0;
                parent.seek = 1;
                ++walk.open_count;
                --walk.closed_prefix;
            } else {
                // The tree moved under the walk: the closed levels cannot be found again.
                if (fd >= 0) close(fd);
                for (size_t i = 0; i + 1 < walk.depth; ++i) {
                    if (walk.levels[i].fd < 0) walk.levels[i].at_end = 1;
                }
            }
        }
    }
    if (top.fd >= 0) {
        close(top.fd);
        --walk.open_count;
    }
    --walk.depth;
    if (walk.shared_owner == walk.depth) walk.shared_owner = SIZE_MAX;
    if (walk.closed_prefix > walk.depth) walk.closed_prefix = walk.depth;
}

void dir_walk_end(dir_walk& walk) {
    // Deepest first: what was read ahead below a level reads relative to it.
    for (size_t i = walk.depth; i-- > 0;) {
        dir_level& level = walk.levels[i];
        drop_children(level);
        drop_ahead(walk, level, i);
        if (level.fd >= 0) close(level.fd);
        level.fd = -1;
    }
    walk.depth = 0;
    walk.closed_prefix = 0;
    walk.open_count = 0;
    walk.shared_owner = SIZE_MAX;
    walk.current_ahead = nullptr;
}

void dir_walk_lazy_entry(const dir_walk& walk, file_entry& entry) {
    entry.meta_dir_fd = dir_walk_fd(walk);
    entry.load_meta = load_meta_at;
    const ahead_entry* ahead = walk.current_ahead;
    if (!ahead) return;
    if (ahead->state == ahead_meta) {
        entry.meta_ahead = &ahead->meta;
        entry.load_meta = load_meta_ahead;
    } else if (ahead->state == ahead_failed) {
        entry.load_meta = load_meta_gone;
    }
}
