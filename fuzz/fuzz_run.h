// Helpers shared by the fuzz targets that drive whole runs: every piece of
// state a run starts from, the same for every input.
#pragma once

#include <string>

#include "base/run_state.h"
#include "console/console.h"
#include "exits/exec_run.h"
#include "listing/destination.h"

// Empties the captured messages and listing and puts the run state back to a
// fresh start on 15 June 1995. A command line may name --exec: its runs are
// batched and counted as ever, and no program is ever started.
inline void fuzz_fresh_run(std::string& messages, std::string& listing, int& waits) {
    exec_use_spawner([](const std::vector<std::string>&) {
        return spawn_result{spawn_outcome::exited, 0, 0};
    });
    messages.clear();
    listing.clear();
    console_capture(&messages, &waits);
    listing_capture(&listing);
    reset_run_state();
    g_reference_day = 728459;  // 15 June 1995
}
