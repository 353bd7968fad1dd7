// Helper threads with every signal blocked, on POSIX threads: nothing of the
// thread's start or end needs more than the system's own calls.
#include "host/thread_start.h"

#include <linux/close_range.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>

namespace {

static_assert(sizeof(pthread_t) <= sizeof(uint64_t));

// A helper thread's stack. The threads keep their buffers on the heap and
// need little stack; the C library's default of the process's stack limit
// (8 MiB mostly) makes each start and end map and unmap that much, and past
// a few threads it no longer keeps the stacks of ended threads for reuse.
constexpr size_t thread_stack_bytes = size_t{1} << 20;

struct start {
    void (*fn)(void*);
    void* arg;
};

void* run(void* p) {
    start s = *static_cast<start*>(p);
    delete static_cast<start*>(p);
    s.fn(s.arg);
    return nullptr;
}

}  // namespace

int host_start_thread(host_thread& thread, void (*fn)(void*), void* arg) {
    auto* s = new (std::nothrow) start{fn, arg};
    if (!s) return -1;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, thread_stack_bytes);
    pthread_t id;
    int rc = pthread_create(&id, &attr, run, s);
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc != 0) {
        delete s;  // a process limit: the caller goes on with the threads it has
        return -1;
    }
    thread.id = static_cast<uint64_t>(id);
    thread.started = true;
    return 0;
}

void host_join_thread(host_thread& thread) {
    if (!thread.started) return;
    pthread_join(static_cast<pthread_t>(thread.id), nullptr);
    thread.started = false;
}

bool host_own_descriptors() {
    // close_range unshares first, copying only what it does not close.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_UNSHARE) == 0) return true;
    return unshare(CLONE_FILES) == 0;
}

#if defined(__SANITIZE_THREAD__)
#define VEK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEK_THREAD_SANITIZER 1
#endif
#endif

#ifdef VEK_THREAD_SANITIZER
// Under the thread sanitizer, in every program that starts reading threads:
// those threads open, read and close in descriptor tables of their own,
// where one number names a different file in each thread, but the sanitizer
// keeps one record per number for the whole process and takes two threads
// using "the same" number for a race. Only reports whose last frame is a
// call on a descriptor are passed over.
extern "C" const char* __tsan_default_suppressions() {
    // Each call by either of its names.
    return "race_top:^close$\n"
           "race_top:^__interceptor_close$\n"
           "race_top:^open$\n"
           "race_top:^__interceptor_open$\n"
           "race_top:^openat$\n"
           "race_top:^__interceptor_openat$\n"
           "race_top:^fstat$\n"
           "race_top:^__interceptor_fstat$\n"
           "race_top:^read$\n"
           "race_top:^__interceptor_read$\n"
           "race_top:^pread$\n"
           "race_top:^__interceptor_pread$\n"
           "race_top:^pread64$\n"
           "race_top:^__interceptor_pread64$\n"
           "race_top:^write$\n"
           "race_top:^__interceptor_write$\n"
           "race_top:^writev$\n"
           "race_top:^__interceptor_writev$\n"
           "race_top:^lseek$\n"
           "race_top:^__interceptor_lseek$\n"
           "race_top:^fcntl$\n"
           "race_top:^__interceptor_fcntl$\n";
}
#endif
