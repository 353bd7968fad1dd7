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

// A copy chain: the packed bytes are the stream.
sevenz_decoded copy_stream(const archive_source& source, uint64_t packed_offset,
                           uint64_t packed_size, uint64_t unpack_size,
                           std::vector<unsigned char>& out) {
    if (packed_size < unpack_size) return sevenz_decoded::damaged;
    out.resize(static_cast<size_t>(unpack_size));
    source_reader reader;
    source_reader_init(reader, source);
    if (source_read(reader, packed_offset, out.data(), out.size()) != out.size()) {
        return sevenz_decoded::damaged;
    }
    return sevenz_decoded::done;
}

struct lzma_stream_owner {
    lzma_stream stream = LZMA_STREAM_INIT;
    ~lzma_stream_owner() { lzma_end(&stream); }
};

}  // namespace

sevenz_decoded sevenz_decode_stream(const archive_source& source, uint64_t packed_offset,
                                    uint64_t packed_size, const sevenz_coder* chain,
                                    size_t chain_len, std::vector<unsigned char>& out) {
    out.clear();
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
    filter_chain filters;
    sevenz_decoded built = build_chain(chain, chain_len, filters);
    if (built != sevenz_decoded::done) return built;
    if (filters.count == 0)
        return copy_stream(source, packed_offset, packed_size, unpack_size, out);

    lzma_stream_owner owner;
    lzma_stream& stream = owner.stream;
    if (lzma_raw_decoder(&stream, filters.filters) != LZMA_OK) return sevenz_decoded::damaged;
    auto input = std::make_unique_for_overwrite<unsigned char[]>(input_chunk);
    source_reader reader;
    source_reader_init(reader, source);
    uint64_t read_at = packed_offset;
    uint64_t packed_left = packed_size;
    size_t produced = 0;
    while (produced < unpack_size) {
        if (stream.avail_in == 0 && packed_left > 0) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(input_chunk, packed_left));
            size_t got = source_read(reader, read_at, input.get(), want);
            if (got != want) return sevenz_decoded::damaged;
            read_at += got;
            packed_left -= got;
            stream.next_in = input.get();
            stream.avail_in = got;
        }
        if (produced == out.size()) grow(out, unpack_size);
        stream.next_out = out.data() + produced;
        stream.avail_out = out.size() - produced;
        lzma_action action = packed_left == 0 ? LZMA_FINISH : LZMA_RUN;
        lzma_ret rc = lzma_code(&stream, action);
        size_t made = (out.size() - produced) - stream.avail_out;
        produced += made;
        if (rc == LZMA_STREAM_END) break;
        if (rc != LZMA_OK) return sevenz_decoded::damaged;
        // All the input given and no byte made: the stream holds no more.
        if (made == 0 && stream.avail_in == 0 && packed_left == 0) return sevenz_decoded::damaged;
    }
    if (produced != unpack_size) return sevenz_decoded::damaged;
    out.resize(produced);
    return sevenz_decoded::done;
}
