// Character conversions in UTF-8 for one thread at a time. The program runs
// in the C locale, whose character set is ASCII; a library that converts
// names to "the current locale" (libarchive, for the UTF-16 names of ISO
// and RAR archives) would fail on every other character there.
#pragma once

// While it is entered, the calling thread converts characters as in C.UTF-8;
// every other thread, and everything but the character type, is untouched.
struct host_utf8_scope {
    void* previous = nullptr;  // the thread's locale before, to go back to
    bool entered = false;      // the switch was made (C.UTF-8 exists)
};

void host_utf8_scope_enter(host_utf8_scope& scope);

// Puts back the calling thread's locale of before; it must be the thread
// that entered the scope.
void host_utf8_scope_leave(host_utf8_scope& scope);
