/* floor_walk: the least work a walk of a directory tree can do on Linux.
 *
 *   floor_walk [-s | -x] [-j THREADS] DIR
 *
 * Walks DIR depth first with openat and getdents64 alone, passing over every
 * name that begins with a period (the benchmark trees hold none).  The entry type
 * comes from d_type (one fstatat only where the file system leaves it
 * unknown).  With -s it also calls fstatat once per entry, which is what a
 * walk that lists sizes and times must pay at least; -x asks statx instead,
 * for the type, mode, size and last-write time alone.  It prints one line
 * of counts, so its output costs nothing.
 *
 * With -j N, N threads share the walk.  Each walks depth first on its own and
 * hands a subdirectory it meets to a shared list only while that list holds
 * fewer than two directories per thread; an idle thread takes the newest one.
 * So a thread pays for the lock only when another may soon need work, and the
 * open descriptors stay near threads times depth.  The order of the walk is
 * lost, which no listing tool may do: it is the floor of a threaded walk.
 *
 * No tool that lists files can be faster than this on the same tree; the
 * benchmark shows every tool's time as a multiple of it.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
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
static int threads = 1;

/* One walking thread: its counts and its buffers, touched by that thread alone
 * until main adds the counts up after joining it. */
struct walker {
    struct counts totals;
    char** buffers; /* one getdents64 buffer per level, made on first use */
    size_t levels;  /* entries in buffers */
};

/* The shared list of open directories that no thread has walked yet.  The
 * lock guards fds, count, capacity and pending; queued mirrors count so that
 * a walker can see without the lock whether handing over is worth it.  A
 * descriptor on the list is owned by the list; taking it passes it to the
 * taker, who closes it once walked. */
static struct {
    pthread_mutex_t lock;
    pthread_cond_t more;
    int* fds;
    size_t count, capacity;
    size_t pending; /* directories on the list or being walked by a taker */
    atomic_size_t queued;
} work = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, 0, 0, 0, 0};

static void* checked(void* p) {
    if (!p) {
        perror("floor_walk");
        exit(1);
    }
    return p;
}

/* Puts the open directory fd on the shared list. */
static void hand_over(int fd) {
    pthread_mutex_lock(&work.lock);
    if (work.count == work.capacity) {
        work.capacity = work.capacity ? 2 * work.capacity : 64;
        work.fds = checked(realloc(work.fds, work.capacity * sizeof *work.fds));
    }
    work.fds[work.count++] = fd;
    atomic_store_explicit(&work.queued, work.count, memory_order_relaxed);
    work.pending++;
    pthread_cond_signal(&work.more);
    pthread_mutex_unlock(&work.lock);
}

static void walk(struct walker* self, int fd, size_t depth);

/* A walking thread: takes directories off the shared list until none is left
 * and none is being walked. */
static void* walk_thread(void* arg) {
    struct walker* self = arg;
    pthread_mutex_lock(&work.lock);
    for (;;) {
        while (work.count == 0 && work.pending > 0) pthread_cond_wait(&work.more, &work.lock);
        if (work.count == 0) break;
        int fd = work.fds[--work.count];
        atomic_store_explicit(&work.queued, work.count, memory_order_relaxed);
        pthread_mutex_unlock(&work.lock);
        walk(self, fd, 0);
        pthread_mutex_lock(&work.lock);
        if (--work.pending == 0) pthread_cond_broadcast(&work.more);
    }
    pthread_mutex_unlock(&work.lock);
    return NULL;
}

/* Walks the open directory fd at the given depth and closes it. */
static void walk(struct walker* self, int fd, size_t depth) {
    struct counts* totals = &self->totals;
    if (depth == self->levels) {
        size_t more = self->levels ? 2 * self->levels : 64;
        self->buffers = checked(realloc(self->buffers, more * sizeof *self->buffers));
        memset(self->buffers + self->levels, 0, (more - self->levels) * sizeof *self->buffers);
        self->levels = more;
    }
    if (!self->buffers[depth]) self->buffers[depth] = checked(malloc(BUFFER_BYTES));
    char* buffer = self->buffers[depth];
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buffer, BUFFER_BYTES);
        if (got <= 0) {
            if (got < 0) totals->errors++;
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
                totals->bytes += sx.stx_size;
                type = S_ISDIR(sx.stx_mode) ? DT_DIR : DT_REG;
            } else if (with_stat || type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                totals->bytes += with_stat ? (unsigned long long)st.st_size : 0;
                type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
            if (type != DT_DIR) {
                totals->files++;
                continue;
            }
            totals->dirs++;
            int child = openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                totals->errors++;
                continue;
            }
            if (threads > 1 &&
                atomic_load_explicit(&work.queued, memory_order_relaxed) < 2 * (size_t)threads)
                hand_over(child);
            else
                walk(self, child, depth + 1);
        }
    }
    close(fd);
}

int main(int argc, char** argv) {
    int opt;
    while ((opt = getopt(argc, argv, "sxj:")) != -1) {
        if (opt == 'j') {
            char* end;
            long n = strtol(optarg, &end, 10);
            if (*end || n < 1 || n > 1024) {
                fprintf(stderr, "floor_walk: -j takes 1 to 1024 threads\n");
                return 2;
            }
            threads = (int)n;
        } else if (opt == 's' || opt == 'x') {
            with_stat = opt;
        } else {
            fprintf(stderr, "usage: floor_walk [-s | -x] [-j THREADS] DIR\n");
            return 2;
        }
    }
    if (optind + 1 != argc) {
        fprintf(stderr, "usage: floor_walk [-s | -x] [-j THREADS] DIR\n");
        return 2;
    }
    int fd = open(argv[optind], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        perror(argv[optind]);
        return 1;
    }
    struct walker* walkers = checked(calloc((size_t)threads, sizeof *walkers));
    if (threads == 1) {
        walk(&walkers[0], fd, 0);
    } else {
        pthread_t* ids = checked(calloc((size_t)threads, sizeof *ids));
        hand_over(fd);
        int started = 0;
        for (; started < threads; started++)
            if (pthread_create(&ids[started], NULL, walk_thread, &walkers[started]) != 0) break;
        if (started == 0) {
            perror("floor_walk: pthread_create");
            return 1;
        }
        for (int i = 0; i < started; i++) pthread_join(ids[i], NULL);
    }
    struct counts sum = {0, 0, 0, 0};
    for (int i = 0; i < threads; i++) {
        sum.dirs += walkers[i].totals.dirs;
        sum.files += walkers[i].totals.files;
        sum.bytes += walkers[i].totals.bytes;
        sum.errors += walkers[i].totals.errors;
    }
    printf("dirs %llu files %llu bytes %llu errors %llu\n", sum.dirs, sum.files, sum.bytes,
           sum.errors);
    return sum.errors ? 1 : 0;
}
