// Archive dispatch: archive files found by the walk are read as directories.
#pragma once

#include <string>

#include "base/archive_source.h"
#include "base/entry.h"

// Offered every entry the walk finds, right after the walk has processed it.
// dir_fd is the open directory that holds the entry (-1: open dir_path's entry
// by host path). With compressed search on, a name ending in the suffix of
// one of the archive types of the run (any case) is read as that archive and
// each member goes to sink, under the path dir_path + "\" + name.
void archive_dispatch(const std::string& dir_path, const file_entry& entry, int dir_fd,
                      member_sink sink, void* sink_context);
