// The system calls of the directory search, shared by the walk and by the
// threads that read directories ahead of it: opening a subdirectory the way the
// walk enters it, one batch of directory entries, and an entry's metadata.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

// Pass over the subdirectory: another file system's mount point, or an entry
// that is no directory any more.
enum { dir_pass_over = -1 };

constexpr size_t dir_batch_bytes = size_t{64} * 1024;  // one getdents64 read

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// 1 when every directory of the mount under fd has the device number of the
// mount, so that a directory reached without crossing a mount point is on its
// parent's device.
int dir_one_device_file_system(int fd);

// What entering a subdirectory found.
struct subdir_open {
    int rc = 0;          // 0: opened; dir_pass_over; else a directory search code
    int fd = -1;         // the open directory when rc is 0
    int lazy = 0;        // opened below the parent's mount: its metadata is read from fd
    int no_openat2 = 0;  // openat2 was refused: the walk should stop trying it
    int open_errno = 0;  // errno of the failed open when rc is an error code
    struct stat st {};   // the directory's metadata when rc is not dir_pass_over and !lazy
};

// Opens the subdirectory name of parent_fd as the walk enters it: links not
// followed, never onto another file system (start_dev) and, with one_device,
// through openat2 that refuses to cross a mount point.
subdir_open dir_open_subdir(int parent_fd, uint64_t parent_dev, const char* name, int one_device,
                            uint64_t start_dev);

// An entry's metadata as the listing needs it, links not followed.
struct raw_meta {
    uint64_t size = 0;
    int64_t mtime = 0;
    unsigned mode = 0;
};

// Reads the metadata of name relative to dir_fd: 0, or -1 when it cannot be read.
int dir_read_meta(int dir_fd, const char* name, raw_meta& meta);

// Reads one batch of entries of fd into buf: its length, 0 at the end, or -1 with errno.
long dir_read_batch(int fd, char* buf, size_t size);
