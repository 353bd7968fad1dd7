// The directory search: getdents64 batches, descriptors relative to their
// parents, and a budget of open directories so that any depth can be walked.
#include "host/dir_search.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/clock.h"
#include "host/start_point.h"

namespace {

constexpr size_t batch_bytes = size_t{32} * 1024;  // one getdents64 read
constexpr size_t private_levels = 32;      // levels with a buffer of their own
constexpr int dir_open_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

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

void fill_meta(file_entry& entry, const struct stat& st) {
    entry.size = (entry.attributes & attr_directory) ? 0 : static_cast<uint64_t>(st.st_size);
    pack_local_time(st.st_mtim.tv_sec, entry.write_date, entry.write_time);
    if (!(st.st_mode & S_IWUSR)) entry.attributes |= attr_read_only;
}

// The lazy metadata of an entry, read relative to its directory, links not followed.
int load_meta_at(file_entry& entry) {
    struct stat st {};
    if (fstatat(entry.meta_dir_fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    fill_meta(entry, st);
    return 0;
}

char* level_buffer(dir_walk& walk, size_t index) {
    if (index < private_levels) {
        if (walk.buffers.size() <= index) walk.buffers.resize(index + 1);
        if (!walk.buffers[index]) walk.buffers[index] = std::make_unique<char[]>(batch_bytes);
        return walk.buffers[index].get();
    }
    if (!walk.shared) walk.shared = std::make_unique<char[]>(batch_bytes);
    return walk.shared.get();
}

dir_level& push_level(dir_walk& walk, int fd, const struct stat& st) {
    if (walk.levels.size() <= walk.depth) walk.levels.resize(walk.depth + 1);
    dir_level& level = walk.levels[walk.depth];
    level = dir_level{};
    level.fd = fd;
    level.dev = st.st_dev;
    level.ino = st.st_ino;
    level.buf = level_buffer(walk, walk.depth);
    ++walk.depth;
    ++walk.open_count;
    return level;
}

// Closes the shallowest open level but the current one, to make room for another.
void close_shallowest(dir_walk& walk) {
    if (walk.closed_prefix + 1 >= walk.depth) return;
    dir_level& level = walk.levels[walk.closed_prefix];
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
    if (level.seek) {
        if (lseek(level.fd, level.resume, SEEK_SET) < 0) return dir_access_denied;
        level.seek = 0;
    }
    long got = syscall(SYS_getdents64, level.fd, level.buf, batch_bytes);
    if (got < 0) return host_dir_error_code(errno);
    if (got == 0) return dir_no_more_files;
    level.pos = 0;
    level.len = static_cast<uint32_t>(got);
    level.buffered = 1;
    return dir_ok;
}

}  // namespace

int dir_walk_start(dir_walk& walk, const std::string& search_path) {
    dir_walk_end(walk);
    if (walk.fd_budget == 0) walk.fd_budget = fd_budget();
    int fd = -1;
    int rc = host_open_search_path(search_path, fd);
    if (rc != dir_ok) return rc;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return dir_access_denied;
    }
    walk.start_dev = st.st_dev;
    push_level(walk, fd, st);
    return dir_ok;
}

int dir_walk_next(dir_walk& walk, dir_item& item) {
    dir_level& level = walk.levels[walk.depth - 1];
    for (;;) {
        if (level.at_end || level.fd < 0) return dir_no_more_files;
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
        if (d->d_type == DT_UNKNOWN) {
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
    int parent_fd = walk.levels[walk.depth - 1].fd;
    const char* name = entry.name.c_str();
    int fd = openat(parent_fd, name, dir_open_flags | O_NOFOLLOW);
    int open_error = fd < 0 ? errno : 0;
    struct stat st {};
    if (fd >= 0 ? fstat(fd, &st) != 0
                : fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        if (fd >= 0) close(fd);
        return dir_pass_over;
    }
    if (st.st_dev != walk.start_dev) {
        if (fd >= 0) close(fd);
        return dir_pass_over;
    }
    entry.load_meta = nullptr;
    entry.attributes = attr_directory;
    fill_meta(entry, st);
    if (fd < 0) return host_dir_error_code(open_error);
    push_level(walk, fd, st);
    return dir_ok;
}

void dir_walk_leave(dir_walk& walk) {
    if (walk.depth == 0) return;
    dir_level& top = walk.levels[walk.depth - 1];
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
    for (size_t i = 0; i < walk.depth; ++i) {
        if (walk.levels[i].fd >= 0) close(walk.levels[i].fd);
    }
    walk.depth = 0;
    walk.closed_prefix = 0;
    walk.open_count = 0;
    walk.shared_owner = SIZE_MAX;
}

void dir_walk_lazy_entry(const dir_walk& walk, file_entry& entry) {
    entry.load_meta = load_meta_at;
    entry.meta_dir_fd = dir_walk_fd(walk);
}
