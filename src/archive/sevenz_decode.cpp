// The methods of a 7z coder chain mapped onto liblzma's raw filters: LZMA,
// LZMA2, delta and the branch converters; copy coders are dropped, AES means
// the stream is encrypted, anything else cannot be read here.
#include "archive/sevenz_decode.h"

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "archive/source_reader.h"

namespace {

// Bytes of packed input read from the source at a time.
constexpr size_t input_chunk = 64 * 1024;
// The first room made for the output; it doubles as it fills.
constexpr size_t first_output = 256 * 1024;

struct method_row {
    unsigned char id[4];
    size_t id_len;
    lzma_vli filter;  // LZMA_VLI_UNKNOWN: the copy coder
};

const method_row method_table[] = {
    {{0x00}, 1, LZMA_VLI_UNKNOWN},
    {{0x21}, 1, LZMA_FILTER_LZMA2},
    {{0x03, 0x01, 0x01}, 3, LZMA_FILTER_LZMA1EXT},
    {{0x03}, 1, LZMA_FILTER_DELTA},
    {{0x03, 0x03, 0x01, 0x03}, 4, LZMA_FILTER_X86},
    {{0x03, 0x03, 0x02, 0x05}, 4, LZMA_FILTER_POWERPC},
    {{0x03, 0x03, 0x04, 0x01}, 4, LZMA_FILTER_IA64},
    {{0x03, 0x03, 0x05, 0x01}, 4, LZMA_FILTER_ARM},
    {{0x03, 0x03, 0x07, 0x01}, 4, LZMA_FILTER_ARMTHUMB},
    {{0x03, 0x03, 0x08, 0x05}, 4, LZMA_FILTER_SPARC},
    {{0x0A}, 1, LZMA_FILTER_ARM64},
#ifdef LZMA_FILTER_RISCV
    {{0x0B}, 1, LZMA_FILTER_RISCV},
#endif
};

const unsigned char aes_method[4] = {0x06, 0xF1, 0x07, 0x01};

bool method_is(const sevenz_coder& coder, const unsigned char* id, size_t id_len) {
    return coder.method_len == id_len && std::memcmp(coder.method, id, id_len) == 0;
}

const method_row* method_of(const sevenz_coder& coder) {
    for (const method_row& row : method_table) {
        if (method_is(coder, row.id, row.id_len)) return &row;
    }
    return nullptr;
}

// The filter chain built from the coders; frees the options liblzma
// allocated for each filter when it goes.
struct filter_chain {
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    size_t count = 0;

    filter_chain() { filters[0].id = LZMA_VLI_UNKNOWN; }
    ~filter_chain() {
        for (size_t i = 0; i < count; ++i) std::free(filters[i].options);
    }
    filter_chain(const filter_chain&) = delete;
    filter_chain& operator=(const filter_chain&) = delete;
};

// A dictionary larger than what the coder puts out is never used: it is cut
// to that size, so that a header claiming a 4 GiB dictionary costs no more
// memory than the bytes it decodes to.
void fit_dictionary(lzma_options_lzma& options, uint64_t unpack_size) {
    uint64_t fitted = std::max<uint64_t>(unpack_size, LZMA_DICT_SIZE_MIN);
    if (options.dict_size > fitted) options.dict_size = static_cast<uint32_t>(fitted);
}

sevenz_decoded build_chain(const sevenz_coder* chain, size_t chain_len, filter_chain& out) {
    for (size_t i = 0; i < chain_len; ++i) {
        const sevenz_coder& coder = chain[i];
        if (method_is(coder, aes_method, sizeof aes_method)) return sevenz_decoded::encrypted;
        const method_row* row = method_of(coder);
        if (row == nullptr) return sevenz_decoded::unsupported;
        if (row->filter == LZMA_VLI_UNKNOWN) continue;
        if (out.count == LZMA_FILTERS_MAX) return sevenz_decoded::unsupported;
        lzma_filter& filter = out.filters[out.count];
        filter.id = row->filter == LZMA_FILTER_LZMA1EXT ? LZMA_FILTER_LZMA1 : row->filter;
        filter.options = nullptr;
        if (lzma_properties_decode(&filter, nullptr, coder.props, coder.props_len) != LZMA_OK) {
            return sevenz_decoded::damaged;
        }
        ++out.count;
        out.filters[out.count].id = LZMA_VLI_UNKNOWN;
        if (row->filter == LZMA_FILTER_LZMA1 || row->filter == LZMA_FILTER_LZMA1EXT ||
            row->filter == LZMA_FILTER_LZMA2) {
            auto& options = *static_cast<lzma_options_lzma*>(filter.options);
            fit_dictionary(options, coder.unpack_size);
            if (row->filter == LZMA_FILTER_LZMA1EXT) {
                // 7z's LZMA streams end at the size the header gives, with an
                // end marker or without: the decoder is told the size, so that
                // the filters before it see the stream's end.
                filter.id = LZMA_FILTER_LZMA1EXT;
                options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
                lzma_set_ext_size(options, coder.unpack_size);
            }
        }
    }
    return sevenz_decoded::done;
}

// Makes room for more output, doubling what there is, up to want bytes.
void grow(std::vector<unsigned char>& out, uint64_t want) {
    uint64_t next = std::max<uint64_t>(first_output, uint64_t{out.size()} * 2);
    out.resize(static_cast<size_t>(std::min(next, want)));
}

struct lzma_stream_owner {
    lzma_stream stream = LZMA_STREAM_INIT;
    ~lzma_stream_owner() { lzma_end(&stream); }
};

}  // namespace

// What decoding one stream holds: the decoder (none for a copy chain), the
// packed bytes not yet read and the input read but not yet decoded.
struct sevenz_stream_state {
    filter_chain filters;
    lzma_stream_owner decoder;
    source_reader reader;
    uint64_t read_at = 0;      // the next packed byte in the source
    uint64_t packed_left = 0;  // packed bytes not read yet
    uint64_t unpack_size = 0;  // bytes the stream decodes to
    uint64_t produced = 0;     // bytes of them given out or skipped
    bool copy = false;         // no filter: the packed bytes are the stream
    bool ended = false;        // the decoder met the stream's end
    bool failed = false;
    std::unique_ptr<unsigned char[]> input;  // input_chunk bytes (none for a copy chain)
};

void sevenz_stream_free::operator()(sevenz_stream_state* state) const {
    delete state;
}

namespace {

long long fail(sevenz_stream_state& s) {
    s.failed = true;
    return -1;
}

long long copy_read(sevenz_stream_state& s, void* buffer, size_t want) {
    size_t got = source_read(s.reader, s.read_at, buffer, want);
    if (got != want) return fail(s);
    s.read_at += got;
    return static_cast<long long>(got);
}

long long decode_read(sevenz_stream_state& s, void* buffer, size_t want) {
    lzma_stream& z = s.decoder.stream;
    z.next_out = static_cast<uint8_t*>(buffer);
    z.avail_out = want;
    while (z.avail_out == want) {
        if (z.avail_in == 0 && s.packed_left > 0) {
            size_t chunk = static_cast<size_t>(std::min<uint64_t>(input_chunk, s.packed_left));
            if (source_read(s.reader, s.read_at, s.input.get(), chunk) != chunk) return fail(s);
            s.read_at += chunk;
            s.packed_left -= chunk;
            z.next_in = s.input.get();
            z.avail_in = chunk;
        }
        lzma_ret rc = lzma_code(&z, s.packed_left == 0 ? LZMA_FINISH : LZMA_RUN);
        if (rc == LZMA_STREAM_END) {
            s.ended = true;
            break;
        }
        if (rc != LZMA_OK) return fail(s);
        // All the input given and no byte made: the stream holds no more.
        if (z.avail_out == want && z.avail_in == 0 && s.packed_left == 0) return fail(s);
    }
    return static_cast<long long>(want - z.avail_out);
}

}  // namespace

bool sevenz_chain_copies(const sevenz_coder* chain, size_t chain_len) {
    for (size_t i = 0; i < chain_len; ++i) {
        const method_row* row = method_of(chain[i]);
        if (row == nullptr || row->filter != LZMA_VLI_UNKNOWN) return false;
    }
    return true;
}

sevenz_decoded sevenz_stream_open(sevenz_stream& stream, const archive_source& source,
                                  uint64_t packed_offset, uint64_t packed_size,
                                  const sevenz_coder* chain, size_t chain_len) {
    stream.state.reset();
    if (chain_len == 0 || chain_len > sevenz_max_chain) return sevenz_decoded::unsupported;
    if (packed_offset > source.size || packed_size > source.size - packed_offset) {
        return sevenz_decoded::damaged;
    }
    // Every coder of the chain keeps the size of what it is given, so every
    // one of them puts out the stream's size: a coder claiming more would
    // only make its dictionary larger.
    uint64_t unpack_size = chain[0].unpack_size;
    if (unpack_size > SIZE_MAX / 2) return sevenz_decoded::damaged;
    for (size_t i = 1; i < chain_len; ++i) {
        if (chain[i].unpack_size != unpack_size) return sevenz_decoded::damaged;
    }
    std::unique_ptr<sevenz_stream_state, sevenz_stream_free> state(new sevenz_stream_state);
    sevenz_decoded built = build_chain(chain, chain_len, state->filters);
    if (built != sevenz_decoded::done) return built;
    state->copy = state->filters.count == 0;
    if (state->copy && packed_size < unpack_size) return sevenz_decoded::damaged;
    if (!state->copy) {
        if (lzma_raw_decoder(&state->decoder.stream, state->filters.filters) != LZMA_OK) {
            return sevenz_decoded::damaged;
        }
        state->input = std::make_unique_for_overwrite<unsigned char[]>(input_chunk);
    }
    source_reader_init(state->reader, source);
    state->read_at = packed_offset;
    state->packed_left = packed_size;
    state->unpack_size = unpack_size;
    stream.state = std::move(state);
    return sevenz_decoded::done;
}

long long sevenz_stream_read(sevenz_stream& stream, void* buffer, size_t len) {
    sevenz_stream_state& s = *stream.state;
    if (s.failed) return -1;
    uint64_t left = s.unpack_size - s.produced;
    if (left == 0 || len == 0) return 0;
    // The decoder ended before the size the header gives: the stream is cut.
    if (s.ended) return fail(s);
    size_t want = static_cast<size_t>(std::min<uint64_t>(len, left));
    long long got = s.copy ? copy_read(s, buffer, want) : decode_read(s, buffer, want);
    if (got > 0) s.produced += static_cast<uint64_t>(got);
    return got;
}

bool sevenz_stream_skip(sevenz_stream& stream, uint64_t count) {
    sevenz_stream_state& s = *stream.state;
    if (s.failed || count > s.unpack_size - s.produced) return false;
    if (s.copy) {
        s.read_at += count;
        s.produced += count;
        return true;
    }
    auto scratch = std::make_unique_for_overwrite<unsigned char[]>(input_chunk);
    while (count > 0) {
        long long got = sevenz_stream_read(
            stream, scratch.get(), static_cast<size_t>(std::min<uint64_t>(count, input_chunk)));
        if (got <= 0) return false;
        count -= static_cast<uint64_t>(got);
    }
    return true;
}

uint64_t sevenz_stream_position(const sevenz_stream& stream) {
    return stream.state ? stream.state->produced : 0;
}

sevenz_decoded sevenz_decode_stream(const archive_source& source, uint64_t packed_offset,
                                    uint64_t packed_size, const sevenz_coder* chain,
                                    size_t chain_len, std::vector<unsigned char>& out) {
    out.clear();
    sevenz_stream stream;
    sevenz_decoded opened =
        sevenz_stream_open(stream, source, packed_offset, packed_size, chain, chain_len);
    if (opened != sevenz_decoded::done) return opened;
    uint64_t unpack_size = stream.state->unpack_size;
    size_t produced = 0;
    for (;;) {
        if (produced == out.size()) grow(out, unpack_size);
        long long got = sevenz_stream_read(stream, out.data() + produced, out.size() - produced);
        if (got < 0) return sevenz_decoded::damaged;
        if (got == 0) break;
        produced += static_cast<size_t>(got);
    }
    if (produced != unpack_size) return sevenz_decoded::damaged;
    out.resize(produced);
    return sevenz_decoded::done;
}
