// The directory walk and the processing of each entry it meets.
#pragma once

#include <memory>
#include <string>

#include "base/entry.h"

// What the walks of a run keep from one search path to the next: the
// engine with its open directories and reading threads, the path and the
// entry being walked, the rule the files are picked by. The driver makes one
// for a run, hands it to every do_dir and frees it when the run's items are
// searched, which joins the threads; should the process end through exit
// meanwhile, the threads are stopped first.
struct search_walk;
struct search_walk_free {
    void operator()(search_walk* walk) const;
};
using search_walk_ptr = std::unique_ptr<search_walk, search_walk_free>;
search_walk_ptr search_walk_create();

// Walks the tree below path (E: or E:\DOCS\OLD, never ending in a backslash),
// depth first in pre-order, in each directory's own order; with host_dir, the
// tree below that host directory, shown as path. 0 when the start directory
// could be searched, else why not: the system's error number, or -1 when the
// drive letter names no directory.
int do_dir(search_walk& walk, const std::string& path, const std::string& host_dir = {});

// true when the start directory of a search path can be opened and searched.
bool can_search(const std::string& path);

// Judges, lists and counts one entry. path is the directory (found), the
// archive (member) or the subdirectory itself (subdir).
void process_entry(search_walk& walk, const std::string& path, file_entry& entry, entry_kind kind);
