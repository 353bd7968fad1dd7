// Opening an archive file found by the walk, safely, and reading it through an
// archive_source. Archives are only ever read: never written, never followed
// through a link, and opening one never blocks.
#pragma once

#include <cstdint>
#include <string>

#include "base/archive_source.h"

struct archive_file {
    int fd = -1;        // open descriptor, -1 when closed
    uint64_t size = 0;  // length of the file in bytes
};

// Opens name relative to the open directory dir_fd (a host path when dir_fd
// is negative) read-only, without following a link, without blocking and,
// where permitted, without touching its access time. 0 when it is a regular
// file, ready to read, and still the file looked at before it was opened; -1
// otherwise (a FIFO, device, socket, link or directory is never opened, and
// nothing put in a file's place before the open is read), with nothing left
// open; archive_file_no_descriptors when the system had no descriptor
// to give.
enum { archive_file_no_descriptors = -2 };
int archive_file_open(int dir_fd, const std::string& name, archive_file& file);

// A source that reads file at any offset; file must stay open while it is used.
archive_source archive_file_source(archive_file& file);

void archive_file_close(archive_file& file);
