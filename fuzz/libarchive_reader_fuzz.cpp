// Fuzzes the member lists read through libarchive. The first byte picks the
// format (its low three bits) and the batch size (the next three, plus one);
// the rest is the archive. Every member handed on must be a file with a name
// and a sound packed date, and no batch may be larger than asked.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/libarchive_reader.h"
#include "archive/memory_source.h"
#include "member_touch.h"

namespace {

// Tar, the most common of them, takes two of the eight.
const archive_reader readers[8] = {
    archive_reader::tar, archive_reader::tar, archive_reader::iso9660, archive_reader::cpio,
    archive_reader::rar, archive_reader::cab, archive_reader::ar,      archive_reader::rpm,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    archive_reader reader = readers[data[0] & 7];
    size_t batch = ((data[0] >> 3) & 7) + 1;
    memory_archive archive{data + 1, size - 1};
    archive_source source = memory_archive_source(archive);

    archive_listing listing;
    if (archive_listing_open(listing, source, reader) == 0) {
        std::vector<archive_member> members;
        int more = 1;
        while (more != 0) {
            size_t before = members.size();
            more = archive_listing_next(listing, members, batch);
            if (members.size() - before > batch) __builtin_trap();
            if (more != 0 && members.size() - before != batch) __builtin_trap();
        }
        // Once ended, a listing stays ended.
        if (archive_listing_next(listing, members, batch) != 0) __builtin_trap();
        archive_listing_close(listing);
    }

    file_entry scratch;
    uint64_t sum = 0;
    read_archive_members(source, reader, "E:\\FUZZ.TAR", scratch, touch_listed_member, &sum);
    return 0;
}
