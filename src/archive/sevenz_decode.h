// Decoding the packed stream that holds a 7z archive's header, through
// liblzma: a chain of coders, each with one input and one output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/archive_source.h"

// One coder of a chain as the header names it: its method id and its
// properties, both pointing into the header's bytes.
struct sevenz_coder {
    const unsigned char* method = nullptr;
    size_t method_len = 0;
    const unsigned char* props = nullptr;
    size_t props_len = 0;
    uint64_t unpack_size = 0;  // bytes the coder puts out
};

// What decoding a stream came to. An encrypted stream cannot be read without
// its password, and a method liblzma does not know cannot be read at all;
// neither is damage, but each ends the listing all the same.
enum class sevenz_decoded { done, encrypted, unsupported, damaged };

// Most coders a chain may hold: liblzma's own limit on a filter chain,
// counting the copy coders that need no filter once each.
enum { sevenz_max_chain = 8 };

// A chain of copy coders only: the packed bytes are the stream as they lie.
bool sevenz_chain_copies(const sevenz_coder* chain, size_t chain_len);

// A stream being decoded, read from its start onwards: it owns the decoder
// and its buffers, is used by one thread, and reads source, which must stay
// readable while it lives.
struct sevenz_stream_state;
struct sevenz_stream_free {
    void operator()(sevenz_stream_state* state) const;
};
struct sevenz_stream {
    std::unique_ptr<sevenz_stream_state, sevenz_stream_free> state;
};

// Begins decoding the packed_size bytes at packed_offset of source through
// chain (ordered as for sevenz_decode_stream); done when it can be read.
sevenz_decoded sevenz_stream_open(sevenz_stream& stream, const archive_source& source,
                                  uint64_t packed_offset, uint64_t packed_size,
                                  const sevenz_coder* chain, size_t chain_len);

// The next bytes of the stream: their count, 0 at its end (the first coder's
// unpack_size), -1 at damage, after which every read fails.
long long sevenz_stream_read(sevenz_stream& stream, void* buffer, size_t len);

// Decodes and drops count bytes; false when the stream ends or breaks first.
bool sevenz_stream_skip(sevenz_stream& stream, uint64_t count);

// How many bytes of the stream were read or skipped.
uint64_t sevenz_stream_position(const sevenz_stream& stream);

// Decodes the packed_size bytes at packed_offset of source through chain,
// given in the order the encoder applied them (the coder whose output is the
// stream first, the one that reads the packed bytes last), into out, which
// then holds exactly the first coder's unpack_size bytes. out grows only as
// the bytes arrive, so a stream that claims more than it holds costs no more
// than it gives.
sevenz_decoded sevenz_decode_stream(const archive_source& source, uint64_t packed_offset,
                                    uint64_t packed_size, const sevenz_coder* chain,
                                    size_t chain_len, std::vector<unsigned char>& out);
