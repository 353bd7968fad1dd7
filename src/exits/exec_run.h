// The commands run on the files a search finds (--exec, --exec-batch): once
// per file in listing order, or with as many files at once as the system's
// argument limit takes. A command that cannot start or ends other than with
// 0 raises the exit status to 1; the run goes on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/spawn.h"

// Starts a program and waits for it: host_spawn_wait, or a test's fake.
using exec_spawner = spawn_result (*)(const std::vector<std::string>& args);

// Readies the run's command: false when text holds no word (the value is none).
// batch: many files per run. room: the bytes of arguments a run may take.
// spawn: what starts the runs; null for the program's starter (below).
bool exec_begin(const std::string& text, bool batch, size_t room = host_argument_room(),
                exec_spawner spawn = nullptr);

// Tests and fuzzers: what starts the runs of every command from now on, in
// place of host_spawn_wait (null puts it back), so that a fuzzed command line
// never starts a program. Not reset between runs: it is wiring, as a capture.
void exec_use_spawner(exec_spawner spawn);

// Whether a command is readied: the listing lines then go to it instead.
bool exec_active();

// Runs the command on one file (host path), or adds it to the batch and runs
// the batch once the next file would not fit.
void exec_file(const std::string& host_path);

// A file whose host path is not known: it cannot be handed to the command,
// which counts as a run that could not start.
void exec_file_without_path();

// Runs what the batch holds; the end of the search.
void exec_finish();

// What the runs of the command were, for tests: the runs started and the
// files handed to them.
struct exec_counts {
    size_t runs = 0;
    size_t files = 0;
};
exec_counts exec_counted();
