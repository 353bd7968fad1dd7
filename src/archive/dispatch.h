// Archive dispatch: ZIP and LZH files found by the walk are read as directories.
#pragma once

#include <string>

#include "search/entry.h"

// Offered every entry the walk finds, right after process_entry. dir_fd is the
// open directory that holds the entry (-1: open dir_path's entry by host path).
void search_archive(const std::string& dir_path, const file_entry& entry, int dir_fd);
