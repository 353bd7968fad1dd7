// The system calls of the directory walk, shared by the walk and by the
// threads that read directories ahead of it: opening a directory the way the
// walk enters it, batches of entries, metadata, and the open-file limit.
#pragma once

#include <cstddef>
#include <cstdint>

// How every directory of the walk and of the start-point lookup is opened.
extern const int host_dir_open_flags;

constexpr size_t dir_batch_bytes = size_t{64} * 1024;  // one getdents64 read

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// The batch's type of a directory entry (DT_DIR); others need not be known.
constexpr unsigned char dirent_type_dir = 4;

// Device and inode of a file or directory.
struct dir_identity {
    uint64_t dev = 0;
    uint64_t ino = 0;
};

// An entry's metadata as the listing needs it, links not followed.
struct raw_meta {
    uint64_t size = 0;
    int64_t mtime = 0;
    unsigned mode = 0;
};

// 1 when the owner may not write the file: the listing's read-only attribute.
inline int raw_meta_read_only(const raw_meta& meta) {
    return (meta.mode & 0200) == 0;  // the owner's write bit
}

// What opening a subdirectory found.
enum class subdir_outcome {
    entered,        // fd is open and may be searched
    cannot_search,  // a directory that cannot be opened or searched: rc says why
    pass_over,      // another file system, or no directory any more: not entered nor counted
};

struct subdir_open {
    subdir_outcome outcome = subdir_outcome::pass_over;
    int fd = -1;                  // the open directory when entered
    int rc = 0;                   // the directory search code when it cannot be searched
    int error = 0;                // and the system's error number that says why
    bool no_descriptors = false;  // it failed for want of a descriptor: worth another try
    bool no_openat2 = false;      // openat2 was refused: the walk should stop trying it
    bool meta_later = false;      // entered below the parent's mount: meta and id.ino not read
    dir_identity id;              // unless passed over
    raw_meta meta;                // the directory's own, unless passed over or meta_later
};

// Whether every directory of the mount under fd has the device number of
// the mount, so that a directory reached without crossing a mount point is
// on its parent's device.
bool dir_one_device_file_system(int fd);

// Opens the subdirectory name of parent_fd as the walk enters it: links not
// followed, never onto another file system than start_dev, and only when it
// can be searched as well as read. With one_device, through openat2, which
// refuses to cross a mount point and spares reading the directory's metadata.
subdir_open dir_open_subdir(int parent_fd, const dir_identity& parent, const char* name,
                            bool one_device, uint64_t start_dev);

// The identity and metadata of an open directory: 0, or -1.
int dir_read_own_meta(int fd, dir_identity& id, raw_meta& meta);

// The identity of an open directory that can be searched: 0, or a directory
// search code with *error (when given) the system's error number.
int dir_searchable(int fd, dir_identity& id, int* error = nullptr);

// What opening ".." of a directory found.
enum class parent_outcome {
    opened,          // fd is the parent, still the directory it was
    moved,           // ".." is another directory now, or cannot be opened
    no_descriptors,  // no descriptor was to be had: worth another try
};
struct parent_open {
    parent_outcome outcome = parent_outcome::moved;
    int fd = -1;  // when opened
};

// Opens ".." of fd when it is still the directory id.
parent_open dir_open_parent(int fd, const dir_identity& id);

// Opens again a directory the walk entered, as path below the open directory
// base_fd ("" for base_fd's own directory, else names joined by "/"), for a
// thread that holds descriptors of its own: no link followed on the way, no
// mount point crossed with no_xdev, and only while it is still the directory
// id (its device, and its inode unless id.ino is 0). The descriptor, or -1
// with errno: EMFILE or ENFILE for want of a descriptor, ESTALE when another
// directory lies there now.
int dir_open_again(int base_fd, const char* path, const dir_identity& id, bool no_xdev);

// Opens the directory host_path (absolute; links followed, as a walk's start
// is opened) while it is still the directory id: the descriptor, or -1 with
// errno as dir_open_again sets it.
int dir_open_start_again(const char* host_path, const dir_identity& id);

// The identity of any open descriptor: 0, or -1.
int dir_identity_of(int fd, dir_identity& id);

// Reads the metadata of name relative to dir_fd: 0, or -1 when it cannot be read.
int dir_read_meta(int dir_fd, const char* name, raw_meta& meta);

// The mode of what name (relative to dir_fd, or absolute) names, links
// followed: 0, or -1 when it names nothing that can be read (a dangling link).
int dir_read_target_mode(int dir_fd, const char* name, unsigned& mode);

// Whether an entry of a batch read from dir_fd is a directory: 1 or 0, from
// the batch's type when it has one, else from the entry itself; -1 when it is gone.
int dir_entry_is_dir(int dir_fd, const linux_dirent64& entry);

// Reads one batch of entries of fd into buf: its length, 0 at the end, or -1 with errno.
long dir_read_batch(int fd, char* buf, size_t size);

// Reads fd's entries again from offset, as an earlier entry's d_off gave it: 0, or -1.
int dir_seek(int fd, int64_t offset);

void dir_close(int fd);

// The soft limit of open files, 512 when there is none.
int dir_open_file_limit();

// Grows the process's descriptor table to hold descriptors below count (within
// the open-file limit). Call it before a second thread starts: a table that
// grows while several threads share it costs a wait for every processor
// (tens of milliseconds); grown by one thread it costs a few microseconds.
void dir_reserve_descriptors(int count);
