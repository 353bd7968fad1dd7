/*
 * Ends the process through abort, without unwinding, once the message is written.
 */
#include "base/check.h"

#include <cstdio>
#include <cstdlib>

void check_failed(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "vek: internal check failed at %s:%d: %s\n", file, line, condition);
    std::abort();
}
