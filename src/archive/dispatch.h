// Archive dispatch: archive files found by the walk are read as directories.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_source.h"
#include "base/entry.h"

// What reading an archive came to: read (its members handed on, or none when
// it is not an archive that can be read), or no descriptor to be had from the
// system for it, with nothing handed on: the caller may make room and try again.
enum class archive_read { done, no_descriptors, too_many };

// 1 when an entry of this name is read as an archive: compressed search is
// on, the listing is not of directories only, and the name ends in the suffix
// of one of the archive types of the run (any case).
int archive_wanted(std::string_view name);

// How many archive levels a run reads: the profile's, within 1 to nest_depth_max.
int archive_depth_wanted();

// When a walk is set up, before any thread reads an archive of the run (and
// nothing when the run reads none): loads libarchive when one of the run's
// types is read through it, and says once a run when it cannot be loaded
// (the exit status raised to 1; those types are then not read); loads what
// reading names needs from the system's files (the converters of the
// archives' code pages), so that a thread then needs no descriptor for them
// however few are left; and where archives inside archives are read, has the
// allocator give back the large blocks of their decompressors when they are
// freed.
void archive_prepare_reading();

// Offered every entry the walk finds, right after the walk has processed it.
// dir_fd is the open directory that holds the entry (-1: open dir_path's entry
// by host path). An entry that archive_wanted names is read as that archive
// and each member goes to sink, under the path dir_path + "\" + name.
archive_read archive_dispatch(const std::string& dir_path, const file_entry& entry, int dir_fd,
                              member_sink sink, void* sink_context);

// The types of archive_wanted, as a set of archive_types.h, for a reader on
// another thread; 0 when no entry is read as an archive. Without libarchive,
// the types it reads are left out.
uint64_t archive_types_wanted();

// Reads the members of the archive name in the open directory dir_fd, if it
// is one of the types set, into out (emptied first, its room kept), as
// archive_dispatch would hand them on (without their host path), down to
// depth levels of archives: done, or too_many with out empty when it has
// more than max_members. Safe on any thread: it reads nothing of the run.
archive_read archive_read_members(int dir_fd, const char* name, uint64_t types, int depth,
                                  size_t max_members, member_list& out);

// Hands members read by archive_read_members for the entry of dir_path to
// sink, as archive_dispatch would have handed them.
void archive_hand_on(const std::string& dir_path, const file_entry& entry,
                     const member_list& members, member_sink sink, void* sink_context);
