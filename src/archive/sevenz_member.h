// The data of one 7z member, for reading it as an archive of its own: its
// folder's stream decoded from the folder's start through the member, or,
// where the folder's coders only copy, its bytes read where they lie.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/member_bytes.h"
#include "archive/member_source.h"
#include "archive/sevenz_decode.h"

// Where a member's data stands: its folder, that folder's packed bytes and
// coders, and the member's bytes in the folder's stream.
struct sevenz_member_place {
    uint64_t folder = 0;         // the folder's index in the archive
    uint64_t packed_offset = 0;  // of the folder's packed stream in the source
    uint64_t packed_size = 0;
    const sevenz_coder* chain = nullptr;  // the folder's coders, as sevenz_stream_open takes them
    size_t chain_len = 0;
    uint64_t offset = 0;  // the member's first byte in the folder's stream
    uint64_t size = 0;
};

// One member's data being read: owned by the reader handing the members on,
// which keeps it, and the archive's source, until the sink is done with the
// member. The folder is decoded at the first read of the member's bytes, not
// before: a member its sink leaves unread costs nothing. A folder's stream
// stays open from one member to the next of the same folder, so that a solid
// folder is decoded once, and only as far as the last member read of it; a
// folder found broken is not decoded again.
struct sevenz_member_data {
    member_bytes bytes;
    member_slice stored;  // a copied folder: the member where it lies
    const archive_source* source = nullptr;
    sevenz_member_place place;  // its chain points at chain
    sevenz_coder chain[sevenz_max_chain];
    bool started = false;          // the stream stands at the member's bytes
    sevenz_stream stream;          // the folder being decoded
    uint64_t folder = UINT64_MAX;  // the folder stream decodes; all ones: none
    uint64_t read = 0;             // bytes of the member given
};

// Makes data give the bytes of the member at place in source: false when
// they cannot be read (an empty member, a member outside its copied folder);
// coders that cannot be decoded or are encrypted, and a folder broken before
// the member's end, fail its first read.
bool sevenz_member_data_open(sevenz_member_data& data, const archive_source& source,
                             const sevenz_member_place& place);
