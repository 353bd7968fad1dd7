// Checks of what the code holds true, such as a state machine's allowed
// changes: on in debug and sanitizer builds, compiled out (not evaluated) in
// the optimised ones. A failed check names the file, the line and the
// condition on standard error and aborts, so that a sanitizer or a debugger
// shows where.
#pragma once

#if !defined(NDEBUG) || defined(VEK_CHECKS)
#define VEK_CHECKS_ON 1
#else
#define VEK_CHECKS_ON 0
#endif

[[noreturn]] void check_failed(const char* file, int line, const char* condition);

#if VEK_CHECKS_ON
#define VEK_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : check_failed(__FILE__, __LINE__, #condition))
#else
#define VEK_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
