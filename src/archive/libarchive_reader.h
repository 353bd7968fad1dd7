// Member lists of the archive formats that libarchive reads: headers only,
// the data of every member skipped, nothing extracted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_types.h"
#include "archive/member_bytes.h"
#include "base/archive_source.h"

struct archive;

// One member as the archive stores it, before it is handed on.
struct archive_member {
    std::string path;        // the stored path, as libarchive gives it ("dir/file")
    uint64_t size = 0;       // uncompressed size in bytes; 0 when the header gives none
    int64_t mtime = 0;       // modification time, seconds since 1970 (UTC)
    bool mtime_set = false;  // the header gives a modification time
};

// An archive being listed. Whoever opens it owns the libarchive handle and the
// read buffer and must close it; the source must stay readable, and the
// record where it stands (libarchive holds its address), until then. Nothing
// in it is shared, so that a listing may be read on another thread than the
// one that hands its members on.
struct archive_listing {
    struct archive* handle = nullptr;  // null when closed or never opened
    archive_source source{};           // where the archive's bytes come from
    archive_reader reader{};           // the format it is read as
    uint64_t offset = 0;               // next byte of source that libarchive reads
    // The bytes handed to libarchive by the last read (128 KiB, never
    // cleared: only what a read filled is handed on).
    std::unique_ptr<unsigned char[]> buffer;
    bool done = true;  // the end, or a fault, was met
    // The last member appended stands with its data unread, for the caller
    // to read (archive_listing_data) before the next call skips the rest.
    bool data_held = false;
};

// true for the readers whose formats libarchive reads.
bool libarchive_reads(archive_reader reader);

// Opens source as an archive of the format that reader names, in a closed
// listing: 0 when its reading can begin, -1 when it cannot or libarchive
// cannot be loaded (listing is then closed). A format is read only through
// what the library holds itself: no outside program is ever started to undo
// a compression.
int archive_listing_open(archive_listing& listing, const archive_source& source,
                         archive_reader reader);

// Appends to out the next members, at most max of them: the files and links,
// in the archive's order; directories and other special entries, and entries
// whose name is empty after the last "/", are passed over. 1 while more may
// follow; 0 once the archive has ended, normally or at damage, after which
// nothing more is appended (members read before the damage stay in out).
// A member whose name offer wants ends the batch, its data held (data_held).
int archive_listing_next(archive_listing& listing, std::vector<archive_member>& out, size_t max,
                         const member_bytes_offer* offer = nullptr);

// The next bytes of the data of the member held: their count, 0 at its end,
// -1 on a fault (which ends the listing too: the archive's stream is broken).
long long archive_listing_data(archive_listing& listing, void* buffer, size_t len);

void archive_listing_close(archive_listing& listing);

// Lists the archive in source and hands each member to sink: the name after
// its last "/", the stored path, the size, the modification time packed in
// local time, attributes 0. A fault ends the archive silently; members handed
// on before it stay handed on. The members offer wants are handed on with
// their bytes offered.
void read_archive_members(const archive_source& source, archive_reader reader,
                          const std::string& archive_path, file_entry& scratch, member_sink sink,
                          void* sink_context, member_bytes_offer* offer);
inline void read_archive_members(const archive_source& source, archive_reader reader,
                                 const std::string& archive_path, file_entry& scratch,
                                 member_sink sink, void* sink_context) {
    read_archive_members(source, reader, archive_path, scratch, sink, sink_context, nullptr);
}
