/*
 * Serves archive reads by copying from a caller's byte array, cutting each read at the array's
 * end.
 */
#include "archive/memory_source.h"

#include <cstring>

static long long memory_read_at(void* context, uint64_t offset, void* buffer, size_t len) {
    const memory_archive& archive = *static_cast<const memory_archive*>(context);
    if (offset >= archive.size) return 0;
    // Offset is below size here, so neither the cast nor the subtraction can wrap.
    size_t left = archive.size - static_cast<size_t>(offset);
    size_t take = len < left ? len : left;
    // With 10 bytes left, len 8 and a limit of 3, this read gives 3.
    if (archive.read_limit != 0 && take > archive.read_limit) take = archive.read_limit;
    std::memcpy(buffer, archive.data + offset, take);
    return static_cast<long long>(take);
}

archive_source memory_archive_source(const memory_archive& archive) {
    archive_source source{};
    source.read_at = memory_read_at;
    // The const is dropped only to fit context; memory_read_at restores it.
    source.context = const_cast<memory_archive*>(&archive);
    source.size = archive.size;
    return source;
}
