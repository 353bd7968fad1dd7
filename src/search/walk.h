// The directory walk and the processing of each entry it meets.
#pragma once

#include <string>

#include "base/entry.h"

// Walks the tree below path (E: or E:\DOCS\OLD, never ending in a backslash),
// depth first in pre-order, in each directory's own order; with host_dir, the
// tree below that host directory, shown as path. 0 when the start directory
// could be searched, else why not: the system's error number, or -1 when the
// drive letter names no directory.
int do_dir(const std::string& path, const std::string& host_dir = {});

// true when the start directory of a search path can be opened and searched.
bool can_search(const std::string& path);

// Judges, lists and counts one entry. path is the directory (found), the
// archive (member) or the subdirectory itself (subdir).
void process_entry(const std::string& path, file_entry& entry, entry_kind kind);
