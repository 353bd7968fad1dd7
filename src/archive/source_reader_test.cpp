// Buffered reads give the file's bytes whatever the source returns per call.
#include "archive/source_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A source over text that returns at most chunk bytes per call, or fails.
struct trickle_source {
    std::string text;
    size_t chunk = 1;
    bool fail = false;
};

long long trickle_read_at(void* context, uint64_t offset, void* buffer, size_t len) {
    const trickle_source& s = *static_cast<const trickle_source*>(context);
    if (s.fail) return -1;
    if (offset >= s.text.size()) return 0;
    size_t take = std::min({len, s.chunk, s.text.size() - static_cast<size_t>(offset)});
    s.text.copy(static_cast<char*>(buffer), take, static_cast<size_t>(offset));
    return static_cast<long long>(take);
}

TEST(source_reader, reads_every_slice_through_short_reads) {
    trickle_source t;
    for (int i = 0; i < 30000; ++i) t.text += static_cast<char>('a' + i % 23);
    archive_source source{trickle_read_at, &t, t.text.size()};
    struct slice {
        uint64_t offset;
        size_t len;
    };
    const slice slices[] = {{0, 21},        {10, 5},      {8190, 10},    {0, 8192},
                            {100, 20000},   {29990, 100}, {30000, 1},    {5, 0},
                            {~0ull - 4, 8}, {8191, 8193}, {16380, 8200}, {12, 3}};
    for (size_t chunk : {1u, 7u, 4096u, 1u << 20}) {
        t.chunk = chunk;
        source_reader reader;
        source_reader_init(reader, source);
        for (const slice& s : slices) {
            std::string out(s.len, '\0');
            size_t got = source_read(reader, s.offset, out.data(), s.len);
            std::string want = s.offset < t.text.size() ? t.text.substr(s.offset, s.len) : "";
            ASSERT_EQ(got, want.size()) << chunk << " " << s.offset << " " << s.len;
            EXPECT_EQ(out.substr(0, got), want) << chunk << " " << s.offset;
        }
    }
}

TEST(source_reader, a_failing_source_reads_nothing) {
    trickle_source t{"abc", 8, true};
    archive_source source{trickle_read_at, &t, 3};
    source_reader reader;
    source_reader_init(reader, source);
    char out[3];
    EXPECT_EQ(source_read(reader, 0, out, 3), 0u);
}

TEST(source_reader, little_endian_fields) {
    const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
    EXPECT_EQ(get_le16(bytes), 0x0201);
    EXPECT_EQ(get_le32(bytes), 0x04030201u);
    EXPECT_EQ(get_le64(bytes), 0xF807060504030201ull);
}

}  // namespace
