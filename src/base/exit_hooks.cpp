/*
 * Gathers hooks in one list and runs them from a single atexit handler, one pass over the list per
 * phase.
 */
#include "base/exit_hooks.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct exit_hook {
    exit_phase phase;
    void (*hook)();
};

// Never destroyed, so that it is still there when the hooks run.
std::vector<exit_hook>& hooks() {
    static auto* registered = new std::vector<exit_hook>;
    return *registered;
}

void run_exit_hooks() {
    for (exit_phase phase : {exit_phase::stop_work, exit_phase::flush}) {
        // A hook must not register a new one, since push_back may move the vector during this
        // loop.
        for (const exit_hook& entry : hooks()) {
            if (entry.phase == phase) entry.hook();
        }
    }
}

}  // namespace

void register_exit_hook(exit_phase phase, void (*hook)()) {
    std::vector<exit_hook>& all = hooks();
    // The phase is not compared, so a hook keeps the phase it first registered with.
    if (std::any_of(all.begin(), all.end(), [&](const exit_hook& e) { return e.hook == hook; }))
        return;
    if (all.empty()) std::atexit(run_exit_hooks);
    all.push_back({phase, hook});
}
