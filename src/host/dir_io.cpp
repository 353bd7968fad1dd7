// The system calls of the directory walk: openat2 below one mount, openat and
// a stat of "." elsewhere, statx with the fields the listing uses, getdents64.
#include "host/dir_io.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "host/start_point.h"

static_assert(dirent_type_dir == DT_DIR);

const int host_dir_open_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

namespace {

// What an entry's metadata needs of statx: no more, so the kernel copies less.
constexpr unsigned meta_mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;

std::atomic<int> no_statx{0};  // the kernel or a sandbox refused statx once

void fill_id(const struct stat& st, dir_identity& id) {
    id.dev = st.st_dev;
    id.ino = st.st_ino;
}

void fill_meta(const struct stat& st, raw_meta& meta) {
    meta.size = static_cast<uint64_t>(st.st_size);
    meta.mtime = st.st_mtim.tv_sec;
    meta.mode = st.st_mode;
}

bool out_of_descriptors(int err) {
    return err == EMFILE || err == ENFILE;
}

// File systems on which every directory of one mount has the device number of
// the mount.
constexpr long one_device_file_systems[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x01021994,  // tmpfs
    0xF2F52010,  // f2fs
    0x4d44,      // msdos, vfat
    0x2011BAB0,  // exfat
};

// Opens name/. below parent_fd with openat2, refusing links and mount points
// anywhere on the way: "." is looked up inside name, so the open succeeds only
// when name can be searched as well as read. -1 with errno as openat2 sets it
// (ENOSYS where the kernel or a sandbox does not offer it).
int open_searchable_below(int parent_fd, const char* name) {
    char path[NAME_MAX + 3];
    size_t len = strlen(name);
    if (len > NAME_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(path, name, len);
    path[len] = '/';
    path[len + 1] = '.';
    path[len + 2] = '\0';
    struct open_how how {};
    how.flags = static_cast<uint64_t>(host_dir_open_flags);
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, parent_fd, path, &how, sizeof how));
}

}  // namespace

bool dir_one_device_file_system(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return false;
    for (long magic : one_device_file_systems) {
        if (static_cast<long>(fs.f_type) == magic) return true;
    }
    return false;
}

subdir_open dir_open_subdir(int parent_fd, const dir_identity& parent, const char* name,
                            bool one_device, uint64_t start_dev) {
    subdir_open r;
    if (one_device) {
        int fd = open_searchable_below(parent_fd, name);
        if (fd >= 0) {
            // On the parent's mount, so on its device: its own metadata is
            // read only if the listing or a filter asks for it.
            if (parent.dev != start_dev) {
                close(fd);
                return r;
            }
            r.outcome = subdir_outcome::entered;
            r.fd = fd;
            r.id.dev = parent.dev;
            r.meta_later = true;
            return r;
        }
        if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG) {
            r.no_openat2 = true;
        }
        // A mount point, a link, a directory that cannot be searched or a
        // failure: found out below.
    }
    struct stat st {};
    int fd = openat(parent_fd, name, host_dir_open_flags | O_NOFOLLOW);
    int error = fd < 0 ? errno : 0;
    // "." is looked up through the directory, so it is found only when the
    // directory can be searched; the metadata of its entries could not be read else.
    if (fd >= 0 && fstatat(fd, ".", &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        close(fd);
        fd = -1;
    }
    if (fd < 0 &&
        (fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))) {
        return r;  // vanished, or no directory any more
    }
    if (st.st_dev != start_dev) {
        if (fd >= 0) close(fd);
        return r;
    }
    fill_id(st, r.id);
    fill_meta(st, r.meta);
    if (fd < 0) {
        r.outcome = subdir_outcome::cannot_search;
        r.rc = host_dir_error_code(error);
        r.error = error;
        r.no_descriptors = out_of_descriptors(error);
        return r;
    }
    r.outcome = subdir_outcome::entered;
    r.fd = fd;
    return r;
}

int dir_read_own_meta(int fd, dir_identity& id, raw_meta& meta) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    fill_id(st, id);
    fill_meta(st, meta);
    return 0;
}

int dir_searchable(int fd, dir_identity& id, int* error) {
    struct stat st {};
    if (fstatat(fd, ".", &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (error) *error = errno;
        return host_dir_error_code(errno);
    }
    fill_id(st, id);
    return 0;
}

parent_open dir_open_parent(int fd, const dir_identity& id) {
    parent_open r;
    int parent = openat(fd, "..", host_dir_open_flags);
    if (parent < 0) {
        if (out_of_descriptors(errno)) r.outcome = parent_outcome::no_descriptors;
        return r;
    }
    struct stat st {};
    if (fstat(parent, &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino) {
        r.outcome = parent_outcome::opened;
        r.fd = parent;
        return r;
    }
    close(parent);
    return r;
}

namespace {

// Whether fd is the directory id; closes it and sets ESTALE when it is not.
int keep_if_same(int fd, const dir_identity& id) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_dev == id.dev && (id.ino == 0 || st.st_ino == id.ino))
        return fd;
    close(fd);
    errno = ESTALE;
    return -1;
}

// dir_open_again without openat2: one name at a time, none a link.
int open_again_by_names(int base_fd, const char* path) {
    int fd = openat(base_fd, ".", host_dir_open_flags);
    while (fd >= 0 && *path != '\0') {
        const char* end = strchr(path, '/');
        size_t len = end ? static_cast<size_t>(end - path) : strlen(path);
        char name[NAME_MAX + 1];
        if (len == 0 || len > NAME_MAX) {
            close(fd);
            errno = ENOENT;
            return -1;
        }
        memcpy(name, path, len);
        name[len] = '\0';
        int next = openat(fd, name, host_dir_open_flags | O_NOFOLLOW);
        int error = errno;
        close(fd);
        errno = error;
        fd = next;
        path += len;
        if (*path == '/') ++path;
    }
    return fd;
}

}  // namespace

int dir_open_again(int base_fd, const char* path, const dir_identity& id, bool no_xdev) {
    int fd = -1;
    if (*path == '\0') {
        fd = openat(base_fd, ".", host_dir_open_flags);
    } else {
        struct open_how how {};
        how.flags = static_cast<uint64_t>(host_dir_open_flags);
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
        if (no_xdev) how.resolve |= RESOLVE_NO_XDEV;
        fd = static_cast<int>(syscall(SYS_openat2, base_fd, path, &how, sizeof how));
        if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG))
            fd = open_again_by_names(base_fd, path);
    }
    return fd < 0 ? -1 : keep_if_same(fd, id);
}

int dir_open_start_again(const char* host_path, const dir_identity& id) {
    int fd = open(host_path, host_dir_open_flags);
    return fd < 0 ? -1 : keep_if_same(fd, id);
}

int dir_identity_of(int fd, dir_identity& id) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    fill_id(st, id);
    return 0;
}

int dir_read_meta(int dir_fd, const char* name, raw_meta& meta) {
    if (!no_statx.load(std::memory_order_relaxed)) {
        struct statx sx {};
        if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, meta_mask, &sx) == 0) {
            if ((sx.stx_mask & meta_mask) == meta_mask) {
                meta.size = sx.stx_size;
                meta.mtime = sx.stx_mtime.tv_sec;
                meta.mode = sx.stx_mode;
                return 0;
            }
        } else if (errno == ENOSYS || errno == EPERM) {
            no_statx.store(1, std::memory_order_relaxed);
        } else {
            return -1;  // vanished, or cannot be read: as fstatat would say
        }
    }
    // No statx here (or not all it was asked for): the plain call.
    struct stat st {};
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    fill_meta(st, meta);
    return 0;
}

int dir_read_target_mode(int dir_fd, const char* name, unsigned& mode) {
    struct stat st {};
    if (fstatat(dir_fd, name, &st, 0) != 0) return -1;
    mode = st.st_mode;
    return 0;
}

int dir_entry_is_dir(int dir_fd, const linux_dirent64& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat st {};
    if (fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

long dir_read_batch(int fd, char* buf, size_t size) {
    return syscall(SYS_getdents64, fd, buf, size);
}

int dir_seek(int fd, int64_t offset) {
    return lseek(fd, offset, SEEK_SET) < 0 ? -1 : 0;
}

void dir_close(int fd) {
    close(fd);
}

int dir_open_file_limit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 512;
    return limit.rlim_cur > 1 << 20 ? 1 << 20 : static_cast<int>(limit.rlim_cur);
}

void dir_reserve_descriptors(int count) {
    int limit = dir_open_file_limit();
    if (count > limit) count = limit;
    if (count < 2) return;
    int fd = open("/", O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    // The lowest free descriptor at count-1 or above: the table grows to hold
    // it, and no descriptor of the program is touched.
    int high = fcntl(fd, F_DUPFD_CLOEXEC, count - 1);
    if (high >= 0) close(high);
    close(fd);
}
