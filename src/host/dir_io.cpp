// The system calls of the directory search: openat2 below one mount, statx with
// the fields the listing uses, getdents64 batches.
#include "host/dir_io.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "host/start_point.h"

namespace {

constexpr int dir_open_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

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

// openat2 that refuses to cross a mount point; -1 with errno as openat2 sets it
// (ENOSYS where the kernel or a sandbox does not offer it).
int open_below(int parent_fd, const char* name) {
    struct open_how how {};
    how.flags = dir_open_flags | O_NOFOLLOW;
    how.resolve = RESOLVE_NO_XDEV;
    return static_cast<int>(syscall(SYS_openat2, parent_fd, name, &how, sizeof how));
}

// What an entry's metadata needs of statx: no more, so the kernel copies less.
constexpr unsigned meta_mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;

std::atomic<int> no_statx{0};  // the kernel or a sandbox refused statx once

}  // namespace

int dir_one_device_file_system(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return 0;
    for (long magic : one_device_file_systems) {
        if (static_cast<long>(fs.f_type) == magic) return 1;
    }
    return 0;
}

subdir_open dir_open_subdir(int parent_fd, uint64_t parent_dev, const char* name, int one_device,
                            uint64_t start_dev) {
    subdir_open r;
    if (one_device) {
        int fd = open_below(parent_fd, name);
        if (fd >= 0) {
            // On the parent's mount, so on its device: its metadata is read
            // only if the listing or a filter asks for it.
            if (parent_dev != start_dev) {
                close(fd);
                r.rc = dir_pass_over;
                return r;
            }
            r.fd = fd;
            r.lazy = 1;
            return r;
        }
        if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG) {
            r.no_openat2 = 1;
        }
        // A mount point or a failure: the device and the error as below.
    }
    int fd = openat(parent_fd, name, dir_open_flags | O_NOFOLLOW);
    int open_error = fd < 0 ? errno : 0;
    if (fd >= 0
            ? fstat(fd, &r.st) != 0
            : fstatat(parent_fd, name, &r.st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(r.st.st_mode)) {
        if (fd >= 0) close(fd);
        r.rc = dir_pass_over;
        return r;
    }
    if (r.st.st_dev != start_dev) {
        if (fd >= 0) close(fd);
        r.rc = dir_pass_over;
        return r;
    }
    if (fd < 0) {
        r.rc = host_dir_error_code(open_error);
        r.open_errno = open_error;
        return r;
    }
    r.fd = fd;
    return r;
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
    meta.size = static_cast<uint64_t>(st.st_size);
    meta.mtime = st.st_mtim.tv_sec;
    meta.mode = st.st_mode;
    return 0;
}

long dir_read_batch(int fd, char* buf, size_t size) {
    return syscall(SYS_getdents64, fd, buf, size);
}
