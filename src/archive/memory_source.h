// An archive held in memory, read through the same archive_source as a file:
// for unit tests and fuzz targets.
#pragma once

#include <cstddef>

#include "base/archive_source.h"

struct memory_archive {
    const unsigned char* data = nullptr;  // the archive's bytes, owned by the caller
    size_t size = 0;                      // their count
    size_t read_limit = 0;                // most bytes one read gives (short reads); 0: all
};

// A source over archive; archive must outlive it.
archive_source memory_archive_source(const memory_archive& archive);
