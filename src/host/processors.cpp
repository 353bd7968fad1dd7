/*
 * Counts the processors in the affinity mask, or asks sysconf when the mask cannot be read.
 */
#include "host/processors.h"

#include <sched.h>
#include <unistd.h>

int host_processor_count() {
    cpu_set_t allowed;
    long processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : sysconf(_SC_NPROCESSORS_ONLN);
    // A failed sysconf gives -1, which becomes 1 here.
    return processors < 1 ? 1 : static_cast<int>(processors);
}
