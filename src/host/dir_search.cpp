// The directory search: getdents64 batches, descriptors relative to their
// parents, and a budget of open directories so that any depth can be walked.
#include "host/dir_search.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/clock.h"
#include "host/start_point.h"

namespace {

constexpr size_t batch_bytes = size_t{64} * 1024;  // one getdents64 read
constexpr size_t private_levels = 32;              // levels with a buffer of their own
constexpr int dir_open_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// File systems on which every directory of one mount has the device number of
// the mount: on them a directory reached without crossing a mount point is on
// its parent's device, so the walk need not ask for it.
constexpr long one_device_file_systems[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x01021994,  // tmpfs
    0xF2F52010,  // f2fs
    0x4d44,      // msdos, vfat
    0x2011BAB0,  // exfat
};

int is_one_device_file_system(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return 0;
    for (long magic : one_device_file_systems) {
        if (static_cast<long>(fs.f_type) == magic) return 1;
    }
    return 0;
}

// openat2 that refuses to cross a mount point; -1 with errno as openat2 sets it
// (ENOSYS where the kernel or a sandbox does not offer it).
int open_below(int parent_fd, const char* name) {
    struct open_how how {};
    how.flags = dir_open_flags | O_NOFOLLOW;
    how.resolve = RESOLVE_NO_XDEV;
    return static_cast<int>(syscall(SYS_openat2, parent_fd, name, &how, sizeof how));
}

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

// What an entry's metadata needs of statx: no more, so the kernel copies less.
constexpr unsigned meta_mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;

// The lazy metadata of an entry, read relative to its directory, links not followed.
int load_meta_at(file_entry& entry) {
    static int no_statx = 0;  // the kernel or a sandbox refused statx once
    if (!no_statx) {
        struct statx sx {};
        if (statx(entry.meta_dir_fd, entry.name.c_str(), AT_SYMLINK_NOFOLLOW, meta_mask, &sx) ==
            0) {
            if ((sx.stx_mask & meta_mask) == meta_mask) {
                fill_meta_fields(entry, sx.stx_size, sx.stx_mtime.tv_sec, sx.stx_mode);
                return 0;
            }
        } else if (errno == ENOSYS || errno == EPERM) {
            no_statx = 1;
        } else {
            return -1;  // vanished, or cannot be read: as fstatat would say
        }
    }
    // No statx here (or not all it was asked for): the plain call.
    struct stat st {};
    if (fstatat(entry.meta_dir_fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    fill_meta(entry, st);
    return 0;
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
            walk.buffers[index] = std::make_unique_for_overwrite<char[]>(batch_bytes);
        return walk.buffers[index].get();
    }
    if (!walk.shared) walk.shared = std::make_unique_for_overwrite<char[]>(batch_bytes);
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
    walk.one_device = walk.no_openat2 ? 0 : is_one_device_file_system(fd);
    push_level(walk, fd, st.st_dev, st.st_ino);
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
    const dir_level& parent = walk.levels[walk.depth - 1];
    int parent_fd = parent.fd;
    const char* name = entry.name.c_str();
    if (walk.one_device) {
        int fd = open_below(parent_fd, name);
        if (fd >= 0) {
            // On the parent's mount, so on its device: its metadata is read
            // only if the listing or a filter asks for it.
            if (parent.dev != walk.start_dev) {
                close(fd);
                return dir_pass_over;
            }
            entry.attributes = attr_directory;
            entry.load_meta = load_dir_meta;
            entry.meta_dir_fd = fd;
            push_level(walk, fd, parent.dev, 0);
            return dir_ok;
        }
        if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG) {
            walk.one_device = 0;  // no openat2 here: every walk asks for the device
            walk.no_openat2 = 1;
        }
        // A mount point or a failure: the device and the error as below.
    }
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
    push_level(walk, fd, st.st_dev, st.st_ino);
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
