// Archive dispatch: ZIP and LZH files found by the walk are read as directories.
#pragma once

#include <string>

#include "base/archive_source.h"
#include "base/entry.h"

// Offered every entry the walk finds, right after process_entry. dir_fd is the
// open directory that holds the entry (-1: open dir_path's entry by host path).
// With compressed search on, a name matching *.ZIP or *.LZH (any case) is read
// as that archive and each member goes to process_entry as kind member, under
// the path dir_path + "\" + name.
void search_archive(const std::string& dir_path, const file_entry& entry, int dir_fd);

// search_archive with the members handed to sink instead of process_entry.
void archive_dispatch(const std::string& dir_path, const file_entry& entry, int dir_fd,
                      member_sink sink, void* sink_context);
