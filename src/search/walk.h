// The directory walk and the processing of each entry it meets.
#pragma once

#include <string>

#include "base/entry.h"

// Walks the tree below path (E: or E:\DOCS\OLD, never ending in a backslash),
// depth first in pre-order, in each directory's own order.
void do_dir(const std::string& path);

// Judges, lists and counts one entry. path is the directory (found), the
// archive (member) or the subdirectory itself (subdir).
void process_entry(const std::string& path, file_entry& entry, entry_kind kind);
