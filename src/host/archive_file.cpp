#include "host/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

// O_NOATIME is granted on the files the process owns (or to one that may
// act as any owner); asking for it on another's file is refused, so that
// open is not tried where it would only be refused.
static bool may_keep_access_time(const struct stat& st) {
    static const uid_t user = geteuid();
    return user == 0 || st.st_uid == user;
}

int archive_file_open(int dir_fd, const std::string& name, archive_file& file) {
    file = archive_file{};
    int at = dir_fd < 0 ? AT_FDCWD : dir_fd;
    // Opening a device or a FIFO can have effects of its own (a tape rewinds, a
    // line is raised, a writer waiting at a FIFO is let go): only what is a
    // regular file now is opened. What is read is what was opened: a look at
    // the open descriptor checks that it is still that file, so that nothing
    // put in its place in between (a link is never opened, O_NOFOLLOW) is
    // read, and gives the size.
    struct stat st {};
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < 0) {
        return -1;
    }
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = -1;
    bool keep_access_time = may_keep_access_time(st);
    if (keep_access_time) fd = openat(at, name.c_str(), flags | O_NOATIME);
    // Root without the right to act as any owner (in a container) is refused too.
    if (keep_access_time && fd < 0 && errno == EPERM) keep_access_time = false;
    if (!keep_access_time) fd = openat(at, name.c_str(), flags);
    if (fd < 0) return errno == EMFILE || errno == ENFILE ? archive_file_no_descriptors : -1;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev || opened.st_size < 0) {
        close(fd);
        return -1;
    }
    file.fd = fd;
    file.size = static_cast<uint64_t>(opened.st_size);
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
