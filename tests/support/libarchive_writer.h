// Archives written by libarchive into memory, for tests and fuzz seeds: the
// formats it writes (tar in every compression, cpio, 7z, ar, ISO).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <vector>

struct libarchive_entry_spec {
    std::string path;
    unsigned type = AE_IFREG;   // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFIFO, ...
    std::string data = {};      // the bytes of a file
    int64_t mtime = 981173106;  // 2001-02-03 04:05:06 UTC
    std::string link = {};      // a symbolic link's target
    std::string hardlink = {};  // the file a hard link names
};

using libarchive_set_fn = int (*)(struct archive*);

// The archive of the given format (archive_write_set_format_...) and
// compression (archive_write_add_filter_..., or null) holding entries, in the
// locale's character set for names.
std::string write_with_libarchive(libarchive_set_fn format, libarchive_set_fn filter,
                                  const std::vector<libarchive_entry_spec>& entries);
