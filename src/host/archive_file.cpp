#include "host/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

int archive_file_open(int dir_fd, const std::string& name, archive_file& file) {
    file = archive_file{};
    int at = dir_fd < 0 ? AT_FDCWD : dir_fd;
    // Opening a device or a FIFO can have effects of its own (a tape rewinds, a
    // line is raised, a writer is woken): only what is a regular file now is
    // opened. The check after the open catches a swap in between.
    struct stat before {};
    if (fstatat(at, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)) {
        return -1;
    }
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = openat(at, name.c_str(), flags | O_NOATIME);
    // O_NOATIME is refused with EPERM on files the user does not own.
    if (fd < 0 && errno == EPERM) fd = openat(at, name.c_str(), flags);
    if (fd < 0) return errno == EMFILE || errno == ENFILE ? archive_file_no_descriptors : -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        close(fd);
        return -1;
    }
    file.fd = fd;
    file.size = static_cast<uint64_t>(st.st_size);
    return 0;
}

static long long file_read_at(void* context, uint64_t offset, void* buffer, size_t len) {
    const archive_file& file = *static_cast<const archive_file*>(context);
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return 0;
    for (;;) {
        ssize_t n = pread(file.fd, buffer, len, static_cast<off_t>(offset));
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

archive_source archive_file_source(archive_file& file) {
    archive_source source{};
    source.read_at = file_read_at;
    source.context = &file;
    source.size = file.size;
    return source;
}

void archive_file_close(archive_file& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}
