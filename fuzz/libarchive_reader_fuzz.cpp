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

void check_member(void* context, const std::string& archive_path, file_entry& member) {
    touch_member(context, archive_path, member);
    const std::string& name = member.name;
    const std::string& path = member.member_path;
    if (name.empty() || name.find('/') != std::string::npos) __builtin_trap();
    if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name)) {
        __builtin_trap();
    }
    int day = member.write_date & 0x1F, month = (member.write_date >> 5) & 0x0F;
    int seconds = member.write_time & 0x1F, minutes = (member.write_time >> 5) & 0x3F;
    int hours = member.write_time >> 11;
    if (day < 1 || month < 1 || month > 12 || seconds > 29 || minutes > 59 || hours > 23) {
        __builtin_trap();
    }
}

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
    read_archive_members(source, reader, "E:\\FUZZ.TAR", scratch, check_member, &sum);
    return 0;
}
