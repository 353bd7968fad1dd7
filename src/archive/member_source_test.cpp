#include "archive/member_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/memory_source.h"

namespace {

// Bytes i % 251 given out in reads of at most step bytes, counting the bytes pulled.
struct counted_bytes {
    uint64_t size = 0;
    size_t step = 0;
    uint64_t given = 0;
    bool fail_at_end = false;
};

long long give(void* context, void* buffer, size_t len) {
    counted_bytes& bytes = *static_cast<counted_bytes*>(context);
    if (bytes.given == bytes.size) return bytes.fail_at_end ? -1 : 0;
    size_t take = std::min<uint64_t>({len, bytes.step, bytes.size - bytes.given});
    for (size_t i = 0; i < take; ++i)
        static_cast<unsigned char*>(buffer)[i] =
            static_cast<unsigned char>((bytes.given + i) % 251);
    bytes.given += take;
    return static_cast<long long>(take);
}

// len bytes at offset through source, read as a reader does: to the end or a fault.
long long read_all(const archive_source& source, uint64_t offset, size_t len, bool& right) {
    std::vector<unsigned char> out(len);
    size_t got = 0;
    while (got < len) {
        long long n = source.read_at(source.context, offset + got, out.data() + got, len - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    right = true;
    for (size_t i = 0; i < got; ++i) right = right && out[i] == (offset + i) % 251;
    return static_cast<long long>(got);
}

TEST(member_stream, goes_forward_back_a_little_and_never_far_back) {
    counted_bytes counted{4'000'000, 100'000};
    member_bytes bytes{give, &counted};
    member_stream stream;
    archive_source source = member_stream_source(stream, bytes, counted.size, nullptr);
    EXPECT_EQ(source.size, counted.size);
    const struct {
        uint64_t offset;
        size_t len;
        long long got;  // -1: refused
    } steps[] = {
        {0, 4096, 4096},           // the start
        {100, 10, 10},             // back within what is held
        {131072, 131072, 131072},  // the next block
        {3'000'000, 8, 8},         // far ahead: the bytes between are dropped
        {2'999'000, 100, 100},     // back a little
        {100, 10, -1},             // far back: gone
        {3'999'990, 100, 10},      // cut by the end
        {4'000'000, 10, 0},        // at the end
    };
    for (const auto& s : steps) {
        bool right = false;
        EXPECT_EQ(read_all(source, s.offset, s.len, right), s.got) << s.offset;
        if (s.got > 0) {
            EXPECT_TRUE(right) << s.offset;
        }
    }
    // Every byte was pulled once: the drop of far-ahead bytes reads them, no more.
    EXPECT_EQ(counted.given, counted.size);
}

TEST(member_stream, a_fault_or_a_stop_fails_the_reads) {
    counted_bytes counted{1000, 300, 0, true};
    member_bytes bytes{give, &counted};
    member_stream stream;
    archive_source source = member_stream_source(stream, bytes, 5000, nullptr);
    bool right = false;
    EXPECT_EQ(read_all(source, 0, 5000, right), -1);

    bool stop = false;
    counted = {1000, 300};
    source = member_stream_source(stream, bytes, 1000, &stop);
    EXPECT_EQ(read_all(source, 0, 10, right), 10);
    stop = true;
    EXPECT_EQ(read_all(source, 0, 10, right), -1);
}

TEST(member_bytes_load, holds_the_bytes_up_to_the_limit) {
    const struct {
        uint64_t size;
        uint64_t hint;  // the size the member's header claims
        uint64_t limit;
        bool loaded;
    } cases[] = {
        {10000, 10000, 10000, true},
        {10001, 10000, 10000, false},
        {10000, 0, 10000, true},
        {10000, 50, 20000, true},
        {100, 10000, 20000, true},
        {10, 10001, 10000, false},
        {0, 0, 10, true},
    };
    for (const auto& c : cases) {
        counted_bytes counted{c.size, 777};
        member_bytes bytes{give, &counted};
        std::vector<unsigned char> held;
        EXPECT_EQ(member_bytes_load(bytes, c.hint, c.limit, nullptr, held), c.loaded) << c.size;
        if (c.loaded) {
            EXPECT_EQ(held.size(), c.size);
            bool right = true;
            for (size_t i = 0; i < held.size(); ++i) right = right && held[i] == i % 251;
            EXPECT_TRUE(right);
        }
    }
}

TEST(member_slice, reads_within_the_outer_source_only) {
    std::string text = "0123456789";
    memory_archive memory{reinterpret_cast<const unsigned char*>(text.data()), text.size()};
    archive_source outer = memory_archive_source(memory);
    member_slice slice;
    archive_source source = member_slice_source(slice, outer, 4, 100);
    EXPECT_EQ(source.size, 6u);  // not the 100 claimed
    char got[4] = {};
    EXPECT_EQ(source.read_at(source.context, 1, got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "567");
    EXPECT_EQ(member_slice_source(slice, outer, 11, 5).size, 0u);
}

}  // namespace
