/* floor_walk: the least work a walk of a directory tree can do on Linux.
 *
 *   floor_walk [-s | -x] DIR
 *
 * Walks DIR depth first with openat and getdents64 alone, passing over every
 * name that begins with a period, as the measured tools do.  The entry type
 * comes from d_type (one fstatat only where the file system leaves it
 * unknown).  With -s it also calls fstatat once per entry, which is what a
 * walk that lists sizes and times must pay at least; -x asks statx instead,
 * for the type, mode, size and last-write time alone.  It prints one line
 * of counts, so its output costs nothing.
 *
 * No tool that lists files can be faster than this on the same tree; the
 * benchmark shows every tool's time as a multiple of it.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { BUFFER_BYTES = 64 * 1024 };

struct linux_dirent64 {
    uint64_t d_ino;          /* inode number */
    int64_t d_off;           /* cookie of the next entry */
    unsigned short d_reclen; /* bytes of this record */
    unsigned char d_type;    /* DT_* or DT_UNKNOWN */
    char d_name[];           /* NUL-terminated name */
};

struct counts {
    unsigned long long dirs;   /* directories entered below the root */
    unsigned long long files;  /* other entries seen */
    unsigned long long bytes;  /* sum of st_size with -s, else 0 */
    unsigned long long errors; /* directories that could not be opened or read */
};

static int with_stat; /* 0: no metadata; 's': fstatat; 'x': statx with a small mask */
static struct counts totals;
static char** buffers; /* one getdents64 buffer per level, made on first use */
static size_t levels;  /* entries in buffers */

static void* checked(void* p) {
    if (!p) {
        perror("floor_walk");
        exit(1);
    }
    return p;
}

/* Walks the open directory fd at the given depth and closes it. */
static void walk(int fd, size_t depth) {
    if (depth == levels) {
        size_t more = levels ? 2 * levels : 64;
        buffers = checked(realloc(buffers, more * sizeof *buffers));
        memset(buffers + levels, 0, (more - levels) * sizeof *buffers);
        levels = more;
    }
    if (!buffers[depth]) buffers[depth] = checked(malloc(BUFFER_BYTES));
    char* buffer = buffers[depth];
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buffer, BUFFER_BYTES);
        if (got <= 0) {
            if (got < 0) totals.errors++;
            break;
        }
        /* A subdirectory is walked in the next level's buffer, so these
         * records stay valid meanwhile. */
        for (long at = 0; at < got;) {
            struct linux_dirent64* entry = (struct linux_dirent64*)(buffer + at);
            at += entry->d_reclen;
            if (entry->d_name[0] == '.') continue;
            unsigned char type = entry->d_type;
            if (with_stat == 'x') {
                struct statx sx;
                if (statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW,
                          STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &sx) != 0)
                    continue;
                totals.bytes += sx.stx_size;
                type = S_ISDIR(sx.stx_mode) ? DT_DIR : DT_REG;
            } else if (with_stat || type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                totals.bytes += with_stat ? (unsigned long long)st.st_size : 0;
                type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
            if (type != DT_DIR) {
                totals.files++;
                continue;
            }
            totals.dirs++;
            int child = openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                totals.errors++;
                continue;
            }
            walk(child, depth + 1);
        }
    }
    close(fd);
}

int main(int argc, char** argv) {
    int opt;
    while ((opt = getopt(argc, argv, "sx")) != -1) {
        if (opt != 's' && opt != 'x') {
            fprintf(stderr, "usage: floor_walk [-s | -x] DIR\n");
            return 2;
        }
        with_stat = opt;
    }
    if (optind + 1 != argc) {
        fprintf(stderr, "usage: floor_walk [-s | -x] DIR\n");
        return 2;
    }
    int fd = open(argv[optind], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        perror(argv[optind]);
        return 1;
    }
    walk(fd, 0);
    printf("dirs %llu files %llu bytes %llu errors %llu\n", totals.dirs, totals.files, totals.bytes,
           totals.errors);
    return totals.errors ? 1 : 0;
}
