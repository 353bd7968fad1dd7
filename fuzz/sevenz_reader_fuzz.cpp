// Fuzzes the 7z header reader. The first byte's low bit asks for the CRCs of
// the start header and of the header it names to be put right first, so that
// mutated headers reach the parser; the rest is the archive. Every member
// handed on must be a file with a name, its path ending in that name, and a
// sound packed date.
#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/memory_source.h"
#include "archive/sevenz_reader.h"
#include "archive/source_reader.h"
#include "member_touch.h"

namespace {

void put_le32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Puts the header's CRC and the start header's right, where the header lies in the archive.
void fix_crcs(std::vector<uint8_t>& bytes) {
    if (bytes.size() < 32) return;
    uint64_t offset = get_le64(bytes.data() + 12);
    uint64_t size = get_le64(bytes.data() + 20);
    uint64_t room = bytes.size() - 32;
    if (offset <= room && size <= room - offset) {
        put_le32(bytes.data() + 28, lzma_crc32(bytes.data() + 32 + offset, size, 0));
    }
    put_le32(bytes.data() + 8, lzma_crc32(bytes.data() + 12, 20, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) != 0) fix_crcs(bytes);
    memory_archive archive{bytes.data(), bytes.size(), static_cast<size_t>(data[0] >> 1)};
    archive_source source = memory_archive_source(archive);
    file_entry scratch;
    uint64_t sum = 0;
    read_7z_header(source, "E:\\FUZZ.7Z", scratch, touch_listed_member, &sum);
    return 0;
}
