// Fuzzes the ZIP central directory reader with arbitrary bytes as the archive.
#include <cstddef>
#include <cstdint>

#include "archive/memory_source.h"
#include "archive/zip_reader.h"
#include "member_touch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    memory_archive archive{data, size};
    archive_source source = memory_archive_source(archive);
    file_entry scratch;
    uint64_t sum = 0;
    read_zip_directory(source, "E:\\FUZZ.ZIP", scratch, touch_member, &sum);
    // The directory chosen, at the offset its end record gives or where its
    // size puts it, lies inside the file.
    zip_directory_place place;
    if (zip_find_directory(source, place) != 0 && !place.empty) {
        if (place.end_offset + zip_end_record_size > size) __builtin_trap();
        if (place.directory_offset + 4 > size) __builtin_trap();
    }
    return 0;
}
