// A reading thread's own table of descriptors (host_own_descriptors): what it
// may hold in it, and the directories it keeps open there for the next jobs
// and chunks it reads. Nothing in it is ever handed to another thread: a
// thread that needs a directory another one read opens it again, by the
// directory's path below the start, as long as it is still the directory the
// walk entered (walk/reader_table.cpp).
//
// A table is its thread's alone, from the thread's start to its end; no lock
// guards it. What it keeps holds from one walk to the next only while the
// walk is the same (walk_context::generation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/dir_io.h"
#include "walk/fd_budget.h"

struct walk_context;

// Directories a thread keeps open: the parents whose subdirectories it reads
// one after another, and those whose chunks of metadata it reads.
constexpr size_t table_kept_most = 8;

struct kept_dir {
    uint64_t serial = 0;  // the read-ahead's name of the directory; 0: none kept
    counted_fd fd;
    uint64_t used = 0;  // when it was last used, in the table's own count
};

struct reader_table {
    fd_budget budget;     // of this table alone, within the open-file limit
    size_t keep = 0;      // directories it may keep: 1 to table_kept_most
    uint64_t in_use = 0;  // the serial table_dir gave last: read through now, never dropped
    uint64_t generation = 0;
    counted_fd start;  // the walk's start directory, opened again
    kept_dir kept[table_kept_most];
    uint64_t uses = 0;
};

// Makes the calling thread's table its own: false when the system refused,
// or the open-file limit leaves it too few descriptors to read in.
bool table_own(reader_table& table);

// The directory serial, whose path below the start is path and whose
// identity is id, open in this table (no mount point crossed with no_xdev):
// the descriptor, or -1 when it cannot be had (no descriptor left, or another
// directory lies there now). It stays open at least until the next call.
int table_dir(reader_table& table, const walk_context& context, uint64_t serial,
              const dir_identity& id, std::string_view path, bool no_xdev);

// Whether the table keeps the directory serial open.
bool table_keeps(const reader_table& table, uint64_t serial);

// Keeps the directory serial open as fd for what the thread reads next,
// dropping the one used longest ago when the table keeps all it may.
void table_keep(reader_table& table, uint64_t serial, counted_fd fd);

// A count for one descriptor more, made room for by dropping kept
// directories; empty when the table holds all it may without them.
budget_claim table_claim(reader_table& table);

// Drops what the table keeps: the walk it kept it for has ended.
void table_clear(reader_table& table);
