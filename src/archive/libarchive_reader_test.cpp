// Member lists through libarchive, over archives that libarchive itself
// writes into memory.
#include "archive/libarchive_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/memory_source.h"
#include "host/clock.h"
#include "host/utf8_locale.h"
#include "libarchive_writer.h"

namespace {

using entry_spec = libarchive_entry_spec;
using set_fn = libarchive_set_fn;

std::string write_archive(set_fn format, set_fn filter, const std::vector<entry_spec>& entries) {
    return write_with_libarchive(format, filter, entries);
}

// The fields of a handed-on entry that the tests compare, copied out because a listing fills one
// scratch file_entry for its members. The defaulted equality lets whole lists be compared, order
// included.
struct seen_member {
    std::string name;
    std::string path;
    uint64_t size;
    uint16_t date;
    uint16_t time;
    bool operator==(const seen_member&) const = default;
};

// gtest finds this overload by the argument's type and uses it in failure messages, which would
// otherwise show the struct's raw bytes.
void PrintTo(const seen_member& m, std::ostream* os) {
    *os << m.path << " (" << m.name << ") " << m.size << " " << m.date << " " << m.time;
}

// The sink given to read_archive_members. context must point to a vector of seen_member, as list
// passes it, since the cast is unchecked. The attributes are checked here, for each member of
// every listing, and so are not kept.
void record(void* context, const std::string&, file_entry& member) {
    EXPECT_EQ(member.attributes, 0u);
    static_cast<std::vector<seen_member>*>(context)->push_back(
        {member.name, member.member_path, member.size, member.write_date, member.write_time});
}

// Runs one whole listing over bytes in memory. The source refers to bytes without owning them,
// which is enough because the reading is over before this returns. No offer is passed, so every
// member's data is skipped.
std::vector<seen_member> list(const std::string& bytes, archive_reader reader) {
    memory_archive archive{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    archive_source source = memory_archive_source(archive);
    std::vector<seen_member> members;
    file_entry scratch;
    read_archive_members(source, reader, "E:\\A", scratch, record, &members);
    return members;
}

std::vector<std::string> paths_of(const std::vector<seen_member>& members) {
    std::vector<std::string> paths;
    for (const seen_member& m : members) paths.push_back(m.path);
    return paths;
}

// Packed dates are in local time, so each test runs with TZ set to UTC; the expected constants
// then hold on any host.
class libarchive_reader : public ::testing::Test {
   protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        saved_tz = tz ? tz : "";
        had_tz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        pack_local_time_reset();
    }
    void TearDown() override {
        // An unset TZ and an empty one mean different zones, so the variable is removed again if
        // it was not there before.
        if (had_tz) {
            setenv("TZ", saved_tz.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        pack_local_time_reset();
    }
    std::string saved_tz;
    bool had_tz = false;
};

// 2001-02-03 04:05:06 packed.
constexpr uint16_t date_2001 = ((2001 - 1980) << 9) | (2 << 5) | 3;
// The format counts seconds in steps of two, so 6 is stored as 3: 8192 + 160 + 3 = 8355. Entries
// written without a time of their own are expected to carry this stamp too.
constexpr uint16_t time_2001 = (4 << 11) | (5 << 5) | 3;

TEST_F(libarchive_reader, files_and_links_are_members_and_nothing_else_is) {
    std::vector<entry_spec> entries = {
        {"docs/", AE_IFDIR},
        {"docs/readme.txt", AE_IFREG, "hello"},
        {"docs/link", AE_IFLNK, "", 981173106, "readme.txt"},
        {"fifo", AE_IFIFO},
        {"docs/sub/", AE_IFDIR},
        {"big.bin", AE_IFREG, std::string(70000, 'b'), 0},  // 1970: before any packed date
    };
    const struct {
        const char* what;
        set_fn format;
        set_fn filter;
        archive_reader reader;
        uint64_t link_size;  // what the format records as a link's size
    } formats[] = {
        {"pax", archive_write_set_format_pax_restricted, nullptr, archive_reader::tar, 0},
        {"gnu tar, xz", archive_write_set_format_gnutar, archive_write_add_filter_xz,
         archive_reader::tar, 0},
        // cpio stores the target as the link's data, as the file system does.
        {"cpio, gzip", archive_write_set_format_cpio_newc, archive_write_add_filter_gzip,
         archive_reader::cpio, 10},
    };
    for (const auto& f : formats) {
        // Six entries give three members: both directories and the fifo are passed over. The
        // link's size in cpio is the length of "readme.txt", 10. The time 0 lies before 1980 and
        // is raised to the earliest packed date, 1980-01-01, which is 33, at midnight.
        const std::vector<seen_member> expected = {
            {"readme.txt", "docs/readme.txt", 5, date_2001, time_2001},
            {"link", "docs/link", f.link_size, date_2001, time_2001},
            {"big.bin", "big.bin", 70000, (0 << 9) | (1 << 5) | 1, 0},
        };
        EXPECT_EQ(list(write_archive(f.format, f.filter, entries), f.reader), expected) << f.what;
    }
}

// A hard link in a tar is one more name of a file: a member, with the size
// its entry records (the data stay with the first name).
TEST_F(libarchive_reader, a_hard_link_is_a_member) {
    std::vector<entry_spec> entries = {{"a.txt", AE_IFREG, "hi"}, {"d/b.txt", AE_IFREG}};
    entries[1].hardlink = "a.txt";
    for (set_fn format : {archive_write_set_format_pax_restricted, archive_write_set_format_gnutar,
                          archive_write_set_format_ustar}) {
        std::string tar = write_archive(format, nullptr, entries);
        // Only the paths are compared, so the size that each format records for the second name is
        // left open.
        EXPECT_EQ(paths_of(list(tar, archive_reader::tar)),
                  (std::vector<std::string>{"a.txt", "d/b.txt"}));
    }
}

TEST_F(libarchive_reader, the_format_is_the_one_the_suffix_names) {
    std::string tar =
        write_archive(archive_write_set_format_ustar, nullptr, {{"a.txt", AE_IFREG, "a"}});
    // Shows that the archive is sound, so that the empty lists below come from the reader chosen
    // and not from bad bytes.
    ASSERT_EQ(list(tar, archive_reader::tar).size(), 1u);
    for (archive_reader other :
         {archive_reader::iso9660, archive_reader::rar, archive_reader::cab, archive_reader::ar}) {
        EXPECT_TRUE(list(tar, other).empty());
    }
    // Text is no archive of any kind (libarchive's mtree format would take it for one).
    std::string text = "./a.txt type=file size=5\n./b.txt type=file\n";
    EXPECT_TRUE(list(text, archive_reader::tar).empty());
    EXPECT_TRUE(list("", archive_reader::tar).empty());
}

TEST_F(libarchive_reader, names_as_stored_and_unicode_names_in_utf8) {
    std::string tar = write_archive(archive_write_set_format_ustar, nullptr,
                                    {{"dir/caf\xE9.txt", AE_IFREG, "x"}, {"end/", AE_IFREG, "x"}});
    // A name that is not UTF-8 keeps its bytes; one empty after its "/" is passed over.
    EXPECT_EQ(paths_of(list(tar, archive_reader::tar)),
              std::vector<std::string>{"dir/caf\xE9.txt"});

    // ISO's Joliet names are UTF-16; the writer converts them from the locale's set.
    const std::string name =
        "Gr\xC3\xBC\xC3\x9F"
        "e.txt";
    host_utf8_scope scope;
    host_utf8_scope_enter(scope);
    std::string iso =
        write_archive(archive_write_set_format_iso9660, nullptr, {{"dir/" + name, AE_IFREG, "x"}});
    // Left before the listing, so that the reader gets no UTF-8 locale from the test and must give
    // UTF-8 names without one.
    host_utf8_scope_leave(scope);
    // The program itself runs in the C locale.
    std::vector<seen_member> members = list(iso, archive_reader::iso9660);
    // The directory "dir" has a record of its own in the image, but is no member. The assertion
    // also guards the indexing below.
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, name);
    EXPECT_EQ(members[0].path, "dir/" + name);
}

TEST_F(libarchive_reader, members_come_in_batches_of_at_most_the_count_asked) {
    std::vector<entry_spec> entries;
    for (int i = 0; i < 5; ++i) entries.push_back({"f" + std::to_string(i), AE_IFREG, "x"});
    std::string tar = write_archive(archive_write_set_format_ustar, nullptr, entries);
    memory_archive archive{reinterpret_cast<const unsigned char*>(tar.data()), tar.size()};
    archive_source source = memory_archive_source(archive);
    // Opened in place and not moved until it is closed, because libarchive holds its address;
    // archive and source must live as long.
    archive_listing listing;
    ASSERT_EQ(archive_listing_open(listing, source, archive_reader::tar), 0);
    std::vector<archive_member> out;
    EXPECT_EQ(archive_listing_next(listing, out, 2), 1);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(archive_listing_next(listing, out, 2), 1);
    EXPECT_EQ(out.size(), 4u);
    // Calls append to out without clearing it, so five members asked for by twos make it 2, 4,
    // then 5 long. This call finds one member and then the end, and returns 0 at once.
    EXPECT_EQ(archive_listing_next(listing, out, 2), 0);
    EXPECT_EQ(out.size(), 5u);
    // A call after the end is allowed: it returns 0 again and appends nothing.
    EXPECT_EQ(archive_listing_next(listing, out, 2), 0);
    EXPECT_EQ(out.size(), 5u);
    EXPECT_EQ(out[4].path, "f4");
    archive_listing_close(listing);
}

// Damage ends a listing: a cut anywhere, or a flipped byte, leaves the members
// before it and never a member without a name.
TEST_F(libarchive_reader, a_cut_anywhere_lists_a_prefix_of_the_members) {
    std::vector<entry_spec> entries;
    for (int i = 0; i < 6; ++i) {
        // The data run from 600 to 605 bytes, more than one 512-byte tar block, so cuts in a tar
        // fall in headers, data and padding alike.
        entries.push_back({"d/file" + std::to_string(i), AE_IFREG, std::string(600 + i, 'a' + i)});
    }
    const struct {
        set_fn format;
        set_fn filter;
        archive_reader reader;
        size_t step;
    } formats[] = {
        {archive_write_set_format_pax_restricted, nullptr, archive_reader::tar, 1},
        {archive_write_set_format_cpio_newc, nullptr, archive_reader::cpio, 1},
        {archive_write_set_format_ar_svr4, nullptr, archive_reader::ar, 1},
        {archive_write_set_format_gnutar, archive_write_add_filter_bzip2, archive_reader::tar, 3},
    };
    for (const auto& f : formats) {
        std::string bytes = write_archive(f.format, f.filter, entries);
        // Cut archives are measured against this listing and not against entries, so a format may
        // store the paths in its own way.
        std::vector<std::string> whole = paths_of(list(bytes, f.reader));
        ASSERT_EQ(whole.size(), 6u);
        size_t cuts_with_some = 0;
        for (size_t cut = 0; cut < bytes.size(); cut += f.step) {
            std::vector<std::string> got = paths_of(list(bytes.substr(0, cut), f.reader));
            // Must stop the test on failure: std::equal below takes no end for whole and would
            // read past it if got were longer.
            ASSERT_LE(got.size(), whole.size()) << cut;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin())) << cut;
            if (!got.empty() && got.size() < whole.size()) ++cuts_with_some;

            std::string flipped = bytes;
            // The mask is not zero, so the byte always changes. A changed byte may lie in a name
            // and alter it validly, so only the form of the names is checked, not their text.
            flipped[cut] = static_cast<char>(flipped[cut] ^ 0x21);
            for (const seen_member& m : list(flipped, f.reader)) {
                EXPECT_FALSE(m.name.empty()) << cut;
                EXPECT_EQ(m.name.find('/'), std::string::npos) << cut;
            }
        }
        // bzip2 holds an archive this small in a single block, which gives no bytes until it is
        // complete, so a cut there may leave no members. Without a filter some cuts must leave a
        // part of the list, or the prefix check would have compared only empty or whole lists.
        if (f.filter == nullptr) {
            EXPECT_GT(cuts_with_some, 0u);
        }
    }
}

}  // namespace
