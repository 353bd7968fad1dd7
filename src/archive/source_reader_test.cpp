// Buffered reads give the file's bytes whatever the source returns per call.
#include "archive/source_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A source over text that returns at most chunk bytes per call, or fails.
struct trickle_source {
    std::string text;
    // Must stay above 0: with a chunk of 0 each call would return 0, the same answer as at the end
    // of the text.
    size_t chunk = 1;
    bool fail = false;
    size_t bytes_read = 0;  // all that the calls gave
};

// Follows the read callback's three answers: -1 for a failure, 0 at or past the end, else the
// count given, which may be less than len.
long long trickle_read_at(void* context, uint64_t offset, void* buffer, size_t len) {
    trickle_source& s = *static_cast<trickle_source*>(context);
    if (s.fail) return -1;
    // Has to come before the subtraction below, which would wrap for an offset past the end. With
    // 3000 bytes of text, chunk 7 and offset 2996, take is min(len, 7, 4), so at most 4.
    if (offset >= s.text.size()) return 0;
    size_t take = std::min({len, s.chunk, s.text.size() - static_cast<size_t>(offset)});
    s.text.copy(static_cast<char*>(buffer), take, static_cast<size_t>(offset));
    s.bytes_read += take;
    return static_cast<long long>(take);
}

TEST(source_reader, reads_every_slice_through_short_reads) {
    trickle_source t;
    // A period of 23 shares no factor with a power of two, so bytes taken from the wrong block
    // differ: 8192 % 23 is 4, which puts them four letters off.
    for (int i = 0; i < 30000; ++i) t.text += static_cast<char>('a' + i % 23);
    archive_source source{trickle_read_at, &t, t.text.size()};
    struct slice {
        uint64_t offset;
        size_t len;
    };
    // Later slices meet whatever the earlier ones left in the same reader. {29990, 100} is cut to
    // 10 bytes, and {~0ull - 4, 8} has an end that wraps round to 3, so a check on offset + len
    // alone would let it through.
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
            // substr cuts a slice at the end of the text but throws for an offset beyond it, hence
            // the test first.
            std::string want = s.offset < t.text.size() ? t.text.substr(s.offset, s.len) : "";
            ASSERT_EQ(got, want.size()) << chunk << " " << s.offset << " " << s.len;
            EXPECT_EQ(out.substr(0, got), want) << chunk << " " << s.offset;
        }
    }
}

TEST(source_reader, a_failing_source_reads_nothing) {
    trickle_source t{"abc", 8, true};
    // The size says 3 bytes are there, so a count of 0 can only come from the failure, not from
    // the end of the source.
    archive_source source{trickle_read_at, &t, 3};
    source_reader reader;
    source_reader_init(reader, source);
    char out[3];
    EXPECT_EQ(source_read(reader, 0, out, 3), 0u);
}

// What a window holds, as text.
std::string held(const source_window& window) {
    return std::string(reinterpret_cast<const char*>(window.data), window.length);
}

TEST(source_window, grows_back_from_the_end_reading_only_what_it_lacks) {
    for (size_t chunk : {1u, 7u, 1u << 20}) {
        trickle_source t;
        for (int i = 0; i < 3000; ++i) t.text += static_cast<char>('a' + i % 23);
        t.chunk = chunk;
        archive_source source{trickle_read_at, &t, t.text.size()};
        unsigned char buffer[1000];
        source_window window;
        source_window_init(window, source, buffer, sizeof buffer);
        // Each step: the offset asked for, whether it fits, the bytes read
        // for it and where the window then starts.
        const struct {
            uint64_t offset;
            bool fits;
            size_t bytes_read;
            uint64_t start;
        } steps[] = {{2900, true, 100, 2900}, {2950, true, 0, 2900},   {2500, true, 400, 2500},
                     {1999, false, 0, 2500},  {2000, true, 500, 2000}, {3000, true, 0, 2000}};
        // The steps share one window, so their order matters: after 2900, asking for 2500 reads
        // just 2500 to 2899, 400 bytes. 1999 would need 1001 bytes in a buffer of 1000 and is
        // refused with the window unchanged.
        for (const auto& step : steps) {
            t.bytes_read = 0;
            ASSERT_EQ(source_window_tail(window, step.offset), step.fits) << step.offset;
            EXPECT_EQ(t.bytes_read, step.bytes_read) << chunk << " " << step.offset;
            EXPECT_EQ(window.start, step.start);
            EXPECT_EQ(held(window), t.text.substr(step.start)) << chunk << " " << step.offset;
        }
        // A fill moves the window to the start of its buffer; the end is then
        // read whole again.
        EXPECT_EQ(source_window_fill(window, 2500), 500u);
        t.bytes_read = 0;
        ASSERT_TRUE(source_window_tail(window, 2600));
        // 3000 - 2600 bytes, although the fill had already left all of them in the window.
        EXPECT_EQ(t.bytes_read, 400u);
        EXPECT_EQ(held(window), t.text.substr(2600));
    }
}

TEST(source_window, views_and_copies) {
    trickle_source t;
    for (int i = 0; i < 3000; ++i) t.text += static_cast<char>('a' + i % 23);
    t.chunk = 7;
    archive_source source{trickle_read_at, &t, t.text.size()};
    unsigned char buffer[1000];
    source_window window;
    source_window_init(window, source, buffer, sizeof buffer);
    ASSERT_EQ(source_window_fill(window, 100), 1000u);

    // Views inside the window read nothing; one outside moves it there.
    const struct {
        uint64_t offset;
        size_t len;
        bool found;
        uint64_t window_start;
    } views[] = {{100, 1000, true, 100}, {600, 10, true, 100},    {1099, 2, true, 1099},
                 {2990, 10, true, 2990}, {2995, 10, false, 2995}, {5000, 1, false, 5000},
                 {0, 1001, false, 5000}, {0, 0, true, 5000}};
    // Run in order on one window. {1099, 2} has only its first byte inside, so the window moves.
    // {2995, 10} moves it and still fails, with 5 bytes left; {0, 1001} exceeds the buffer and
    // leaves it alone. An empty view is not null, which read_zip_directory needs for a name of
    // length 0.
    for (const auto& v : views) {
        const unsigned char* p = source_view(window, v.offset, v.len);
        ASSERT_EQ(p != nullptr, v.found) << v.offset << " " << v.len;
        if (v.found) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), v.len),
                      t.text.substr(v.offset, v.len));
        }
        EXPECT_EQ(window.start, v.window_start) << v.offset;
    }

    // A copy of bytes outside the window leaves it where it is.
    ASSERT_EQ(source_window_fill(window, 0), 1000u);
    char out[20];
    EXPECT_TRUE(source_window_copy(window, 1990, out, 20));
    EXPECT_EQ(std::string(out, 20), t.text.substr(1990, 20));
    // Only 10 of the 20 bytes exist, and a partial copy counts as a failure.
    EXPECT_FALSE(source_window_copy(window, 2990, out, 20));
    EXPECT_EQ(window.start, 0u);
    EXPECT_EQ(held(window), t.text.substr(0, 1000));

    // Nothing comes from a source that fails.
    t.fail = true;
    // A failed tail must keep the old bytes: tail_copy in the ZIP reader ignores this result and
    // goes on to copy through the same window.
    EXPECT_FALSE(source_window_tail(window, 2990));
    EXPECT_EQ(held(window), t.text.substr(0, 1000));
    EXPECT_EQ(source_view(window, 1500, 1), nullptr);
    EXPECT_FALSE(source_window_copy(window, 1500, out, 1));
}

TEST(source_scratch, a_scratch_taken_while_another_lives_has_its_own_bytes) {
    source_scratch outer(100);
    source_scratch inner(100);  // a reader called from a sink of another
    EXPECT_NE(inner.bytes.get(), outer.bytes.get());
    // The size may exceed what was asked for; the ZIP reader passes it on as its window's
    // capacity.
    EXPECT_GE(inner.size, 100u);
}

TEST(source_reader, little_endian_fields) {
    // Distinct values make a swapped byte show, and 0xF8 sets the top bit of the 64-bit result.
    const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
    EXPECT_EQ(get_le16(bytes), 0x0201);
    EXPECT_EQ(get_le32(bytes), 0x04030201u);
    EXPECT_EQ(get_le64(bytes), 0xF807060504030201ull);
}

}  // namespace
