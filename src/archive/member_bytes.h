// The bytes of a member that a reader is handing on, for a sink that reads
// the member as an archive of its own.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/archive_source.h"

// One member's data, uncompressed, as the reader that lists its archive can
// give it: valid only while that member is being handed on.
struct member_bytes {
    // The next bytes of the data: their count, 0 at its end, -1 on a fault.
    long long (*read)(void* context, void* buffer, size_t len) = nullptr;
    void* context = nullptr;
    // The data as it lies, unchanged, in the archive's own source (a member
    // stored without compression), as a source of its own: read_at null when
    // it does not lie so.
    archive_source whole{};
};

// Where a reader offers the bytes of its members to a sink that asks for
// them. A reader handed one asks wants for each member's name before it
// hands the member on; when it is wanted, bytes points at the member's data
// while the sink has the member (null when the reader cannot give them).
struct member_bytes_offer {
    bool (*wants)(const void* nest, std::string_view name) = nullptr;
    const void* nest = nullptr;
    const member_bytes* bytes = nullptr;
};

inline bool member_bytes_wanted(const member_bytes_offer* offer, std::string_view name) {
    return offer != nullptr && offer->wants(offer->nest, name);
}
