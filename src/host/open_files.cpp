// The soft limit of open files: many directories open at once let the
// read-ahead run further ahead, and most systems start programs with a soft
// limit far below the hard one. The commands the program runs get the limit
// it was started with, since some programs fail with descriptors above 1023.
#include "host/open_files.h"

#include <sys/resource.h>

namespace {

// Written by the main thread only, before any read-ahead thread starts and
// around the commands it runs.
rlim_t g_started_with = 0;
rlim_t g_raised_to = 0;  // 0: not raised

void set_soft(rlim_t soft) {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = soft;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

void host_raise_open_files(int wanted) {
    struct rlimit limit {};
    if (wanted <= 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    rlim_t want = static_cast<rlim_t>(wanted);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= want) return;
    rlim_t soft = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > want ? want : limit.rlim_max;
    if (soft <= limit.rlim_cur) return;
    rlim_t before = limit.rlim_cur;
    limit.rlim_cur = soft;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (g_raised_to == 0) g_started_with = before;
    g_raised_to = soft;
}

void host_open_files_for_child() {
    if (g_raised_to != 0) set_soft(g_started_with);
}

void host_open_files_for_self() {
    if (g_raised_to != 0) set_soft(g_raised_to);
}
