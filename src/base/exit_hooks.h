// What runs as the process ends through exit, in an order fixed here rather
// than by who registered first: every hook of a phase, then those of the
// next. Hooks that stop work (the walk's reading threads: no directory
// opened after that, the threads joined) run before those that write out what
// is held (the listing's buffers). A signal that ends the process runs none.
#pragma once

enum class exit_phase {
    stop_work,  // threads stopped, nothing more read
    flush,      // what was held written out
};

// Registers hook to run at exit in its phase, in the order registered within
// it. Registering the same hook again does nothing. Not thread-safe: called
// from the program's own thread.
void register_exit_hook(exit_phase phase, void (*hook)());
