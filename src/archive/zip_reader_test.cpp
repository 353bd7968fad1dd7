// The ZIP reader over archives built in memory: names, dates and sizes from
// the central directory, the end record search, ZIP64, and every fault.
#include "archive/zip_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "archive/source_reader.h"
#include "archive/zip_test_archive.h"

namespace {

TEST(zip_reader, lists_members_from_the_central_directory) {
    zip_spec spec;
    zip_member_spec a = zip_file("docs/sub/Manual.Txt", "abc");
    a.date = packed_date_of(2003, 7, 4);
    a.time = packed_time_of(23, 59, 58);
    zip_member_spec b = zip_file("docs\\manual.txt", std::string(1000, 'x'));
    zip_member_spec dir = zip_file("docs/");
    zip_member_spec hidden = zip_file(".profile", "p");
    spec.members = {a, b, dir, hidden};
    std::vector<listed_member> got = list_zip(write_zip(spec));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].path, "E:\\A");
    EXPECT_EQ(got[0].name, "Manual.Txt");  // after the last "/", case as stored
    EXPECT_EQ(got[0].size, 3u);
    EXPECT_EQ(got[0].date, packed_date_of(2003, 7, 4));
    EXPECT_EQ(got[0].time, packed_time_of(23, 59, 58));
    EXPECT_EQ(got[0].attributes, 0u);
    EXPECT_EQ(got[1].name, "docs\\manual.txt");  // "\" is no separator
    EXPECT_EQ(got[1].size, 1000u);
    EXPECT_EQ(got[2].name, ".profile");  // the directory member is passed over
}

TEST(zip_reader, takes_the_central_directory_over_the_local_headers) {
    zip_spec spec = three_members();
    std::string bytes = write_zip(spec);
    // Spoil the first local header's date and sizes: only the central directory counts.
    bytes[10] = bytes[11] = bytes[12] = bytes[13] = '\x7F';
    bytes[22] = '\x7F';
    std::vector<listed_member> got = list_zip(bytes);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].date, 0x1E6F);
    EXPECT_EQ(got[0].size, 5u);
}

TEST(zip_reader, skips_extra_fields_and_member_comments) {
    zip_spec spec = three_members();
    spec.members[0].extra = std::string("\x55\x54\x05\x00\x03\x01\x02\x03\x04", 9);
    spec.members[0].comment = std::string(300, 'c');
    spec.members[1].comment = "PK\x01\x02 inside a comment";
    std::vector<std::string> want = {"README.TXT", "Manual.txt", "b.dat"};
    EXPECT_EQ(names_of(list_zip(write_zip(spec))), want);
}

TEST(zip_reader, reads_names_of_any_length) {
    for (size_t length : {150u, 151u, 511u, 512u, 4096u, 65535u}) {
        zip_spec spec = three_members();
        spec.members[1].name = std::string(length, 'n');
        std::vector<listed_member> got = list_zip(write_zip(spec));
        ASSERT_EQ(got.size(), 3u) << length;
        EXPECT_EQ(got[1].name.size(), length);
        EXPECT_EQ(got[2].name, "b.dat");
    }
}

TEST(zip_reader, cuts_a_stored_name_at_a_nul) {
    zip_spec spec = three_members();
    spec.members[0].name = std::string("dir/ab\0/cd", 10);
    EXPECT_EQ(list_zip(write_zip(spec))[0].name, "ab");
}

TEST(zip_reader, finds_the_end_record_behind_any_comment) {
    // The whole range a comment allows, across the 200-byte steps of a block search.
    for (size_t length : {0u, 1u, 178u, 179u, 200u, 201u, 64978u, 65000u, 65200u, 65535u}) {
        zip_spec spec = three_members();
        spec.comment = std::string(length, 'c');
        EXPECT_EQ(list_zip(write_zip(spec)).size(), 3u) << length;
    }
}

TEST(zip_reader, end_record_search_stops_at_its_span) {
    zip_spec spec = three_members();
    std::string bytes = write_zip(spec);
    // Bytes after the end record beyond what a comment can hold hide it:
    // the members then come from the local headers.
    std::string at_limit = bytes + std::string(65535, 'c');
    std::string past_limit = bytes + std::string(65536, 'c');
    EXPECT_EQ(list_zip(at_limit).size(), 3u);
    memory_archive archive{reinterpret_cast<const unsigned char*>(past_limit.data()),
                           past_limit.size()};
    zip_directory_place place;
    EXPECT_EQ(zip_find_directory(memory_archive_source(archive), place), 0);
    EXPECT_EQ(list_zip(past_limit).size(), 3u);
}

TEST(zip_reader, takes_the_end_record_nearest_the_end) {
    zip_spec first = three_members();
    zip_spec second;
    second.members = {zip_file("only.txt", "1")};
    // A comment that ends in a second complete archive, placed where it lies.
    second.base_offset = write_zip(first).size();
    first.comment = write_zip(second);
    EXPECT_EQ(names_of(list_zip(write_zip(first))), std::vector<std::string>{"only.txt"});
}

// A fake end record in the archive comment: the signature, then 18 bytes that
// give the directory size (at 12) and offset (at 16) and the comment length (at 20).
std::string fake_end_record(uint32_t directory_offset, uint16_t comment_length,
                            uint32_t directory_size = 0) {
    std::string record = std::string("PK\x05\x06") + std::string(18, '\0');
    std::memcpy(&record[12], &directory_size, 4);
    std::memcpy(&record[16], &directory_offset, 4);
    std::memcpy(&record[20], &comment_length, 2);
    return record;
}

TEST(zip_reader, passes_over_end_records_that_name_no_directory) {
    const std::string comments[] = {
        fake_end_record(0, 0),                      // a local header, not a directory
        fake_end_record(0, 0) + "tail",             // an empty archive, but not where it stands
        "quoted: " + fake_end_record(7, 2) + "ab",  // inside a member's data
        fake_end_record(0xFFFFFFFF, 0),             // ZIP64 without its records
        fake_end_record(0, 1),                      // its own comment runs past the file
        fake_end_record(0, 0, 9),                   // its size before it finds no header either
        fake_end_record(0, 200, 9),
        std::string("PK\x05\x06PK\x05\x06PK\x05\x06PK\x05\x06PK\x05\x06PK\x05\x06"),
    };
    for (const std::string& comment : comments) {
        zip_spec spec = three_members();
        spec.comment = comment;
        EXPECT_EQ(list_zip(write_zip(spec)).size(), 3u) << comment.size();
    }
}

TEST(zip_reader, a_stored_archive_as_last_member_leaves_the_outer_directory) {
    zip_spec inner = three_members();
    zip_spec outer;
    outer.members = {zip_file("a.txt", "a"), zip_file("inner.zip", write_zip(inner))};
    EXPECT_EQ(names_of(list_zip(write_zip(outer))),
              (std::vector<std::string>{"a.txt", "inner.zip"}));
}

TEST(zip_reader, without_a_sound_directory_lists_the_local_headers) {
    zip_spec empty;
    std::string empty_bytes = write_zip(empty);
    ASSERT_EQ(empty_bytes.size(), 22u);

    // Neither the offset nor the size finds a file header.
    std::string beyond = write_zip(three_members());
    uint32_t huge = 0x7FFFFFFF;
    std::memcpy(&beyond[beyond.size() - 6], &huge, 4);   // offset past the end
    std::memcpy(&beyond[beyond.size() - 10], &huge, 4);  // size larger than the file
    std::string not_central = write_zip(three_members());
    uint32_t zero = 0;
    std::memcpy(&not_central[not_central.size() - 6], &zero, 4);  // points at a local header
    uint32_t one_off = get_le32(reinterpret_cast<const unsigned char*>(&not_central[0]) +
                                not_central.size() - 10) -
                       1;
    std::memcpy(&not_central[not_central.size() - 10], &one_off, 4);

    std::string nothing[] = {"",          "PK\x05\x06",           std::string(21, '\0'),
                             empty_bytes, std::string(5000, 'z'), "stub" + empty_bytes};
    for (const std::string& bytes : nothing) {
        EXPECT_TRUE(list_zip(bytes).empty()) << bytes.size();
    }
    for (const std::string& bytes : {beyond, not_central}) {
        EXPECT_EQ(names_of(list_zip(bytes)),
                  (std::vector<std::string>{"README.TXT", "Manual.txt", "b.dat"}));
    }
}

TEST(zip_reader, a_broken_record_keeps_the_members_before_it) {
    zip_spec spec = three_members();
    std::string bytes = write_zip(spec);
    size_t second = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 1);
    ASSERT_NE(second, std::string::npos);
    std::string broken = bytes;
    broken[second + 3] = 'X';
    EXPECT_EQ(names_of(list_zip(broken)), std::vector<std::string>{"README.TXT"});
}

// Serves an archive whose bytes start at base_offset, zeros before them: an
// archive larger than 4 GiB without holding it in memory.
struct offset_archive {
    uint64_t base_offset;
    std::string bytes;
};

long long offset_read_at(void* context, uint64_t offset, void* buffer, size_t len) {
    const offset_archive& a = *static_cast<const offset_archive*>(context);
    uint64_t size = a.base_offset + a.bytes.size();
    if (offset >= size) return 0;
    if (len > size - offset) len = static_cast<size_t>(size - offset);
    unsigned char* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < len; ++i) {
        uint64_t at = offset + i;
        out[i] = at < a.base_offset ? 0 : static_cast<unsigned char>(a.bytes[at - a.base_offset]);
    }
    return static_cast<long long>(len);
}

std::vector<listed_member> list_offset_archive(const offset_archive& a) {
    archive_source source{offset_read_at, const_cast<offset_archive*>(&a),
                          a.base_offset + a.bytes.size()};
    std::vector<listed_member> members;
    file_entry scratch;
    read_zip_directory(source, "E:\\BIG.ZIP", scratch, record_member, &members);
    return members;
}

TEST(zip_reader, follows_zip64_records_beyond_4_gib) {
    zip_spec spec = three_members();
    spec.zip64_end = true;
    spec.base_offset = 5ull << 30;
    spec.members[1].zip64_size = true;
    spec.members[1].uncompressed = 6ull << 30;
    spec.members[1].extra = std::string("\x55\x54\x01\x00\x03", 5);
    offset_archive a{spec.base_offset, write_zip(spec)};
    std::vector<listed_member> got = list_offset_archive(a);
    ASSERT_EQ(names_of(got), (std::vector<std::string>{"README.TXT", "Manual.txt", "b.dat"}));
    EXPECT_EQ(got[0].size, 5u);
    EXPECT_EQ(got[1].size, 6ull << 30);
}

TEST(zip_reader, zip64_faults_and_shifted_offsets) {
    zip_spec spec = three_members();
    spec.zip64_end = true;
    std::string bytes = write_zip(spec);
    EXPECT_EQ(list_zip(bytes).size(), 3u);

    size_t locator = bytes.find("PK\x06\x07");
    size_t record = bytes.find("PK\x06\x06");
    std::string no_locator = bytes;
    no_locator[locator + 3] = 'X';
    std::string no_record = bytes;
    no_record[record + 3] = 'X';
    // Without them the directory's size is all ones too: the local headers
    // give the members.
    for (const std::string& broken : {no_locator, no_record}) {
        EXPECT_EQ(list_zip(broken).size(), 3u);
    }
    // Offsets gone wrong, as bytes in front of the archive leave them: the
    // record is found right before the locator, the directory right before
    // the record.
    std::string record_beyond = bytes;
    record_beyond[locator + 12] = '\x01';
    std::string directory_beyond = bytes;
    directory_beyond[record + 48 + 5] = '\x01';
    for (const std::string& shifted : {record_beyond, directory_beyond, "stub" + bytes}) {
        EXPECT_EQ(list_zip(shifted).size(), 3u);
    }
}

TEST(zip_reader, an_all_ones_size_without_zip64_extra_stays) {
    zip_spec spec = three_members();
    spec.members[0].zip64_size = true;
    spec.members[0].uncompressed = 7;
    std::string bytes = write_zip(spec);
    EXPECT_EQ(list_zip(bytes)[0].size, 7u);
    size_t extra = bytes.find(std::string("\x01\x00\x10\x00", 4), bytes.find("PK\x01\x02"));
    ASSERT_NE(extra, std::string::npos);
    bytes[extra] = '\x09';  // some other extra field
    EXPECT_EQ(list_zip(bytes)[0].size, 0xFFFFFFFFu);
}

TEST(zip_reader, survives_every_truncation) {
    zip_spec spec = three_members();
    spec.comment = "comment";
    std::string bytes = write_zip(spec);
    std::vector<std::string> all = names_of(list_zip(bytes));
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        std::vector<std::string> got = names_of(list_zip(bytes.substr(0, cut)));
        ASSERT_LE(got.size(), all.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << cut;
    }
    // An end record whose comment is cut short still names its directory.
    EXPECT_EQ(names_of(list_zip(bytes.substr(0, bytes.size() - 3))), all);
}

// The end record's fields: where the directory starts and how long it is.
uint32_t end_field(const std::string& bytes, size_t end, size_t field) {
    return get_le32(reinterpret_cast<const unsigned char*>(bytes.data()) + end + field);
}

void set_end_field(std::string& bytes, size_t end, size_t field, uint32_t value) {
    std::memcpy(&bytes[end + field], &value, 4);
}

const std::vector<std::string> three_names = {"README.TXT", "Manual.txt", "b.dat"};

// The three members with an archive comment; end receives where the end record starts.
std::string commented_archive(const std::string& comment, size_t& end) {
    zip_spec spec = three_members();
    spec.comment = comment;
    std::string bytes = write_zip(spec);
    end = bytes.rfind("PK\x05\x06");
    return bytes;
}

TEST(zip_reader, finds_the_directory_its_size_before_the_end_record) {
    size_t end = 0;
    std::string bytes = commented_archive("a comment", end);
    uint32_t offset = end_field(bytes, end, 16);

    // A self-extracting archive: a stub in front, no offset adjusted.
    std::string stub = "#!/bin/sh\nexit 0\n" + std::string(3000, '\x90');
    // Offsets written too small, too large, past the end of the file.
    std::string low = bytes;
    set_end_field(low, end, 16, offset - 7);
    std::string high = bytes;
    set_end_field(high, end, 16, offset + 1);
    std::string beyond = bytes;
    set_end_field(beyond, end, 16, 0x7FFFFFFF);
    for (const std::string& b : {stub + bytes, low, high, beyond}) {
        EXPECT_EQ(names_of(list_zip(b)), three_names) << b.size();
    }

    std::string sfx = stub + bytes;
    memory_archive archive{reinterpret_cast<const unsigned char*>(sfx.data()), sfx.size()};
    zip_directory_place place;
    ASSERT_EQ(zip_find_directory(memory_archive_source(archive), place), 1);
    EXPECT_EQ(place.directory_offset, stub.size() + offset);
    EXPECT_EQ(place.end_offset, stub.size() + end);
    EXPECT_EQ(place.shift, static_cast<int64_t>(stub.size()));
}

TEST(zip_reader, a_comment_length_past_the_end) {
    size_t end = 0;
    std::string bytes = commented_archive("short", end);
    for (uint16_t length : {6, 1000, 65535}) {
        std::string b = bytes;
        std::memcpy(&b[end + 20], &length, 2);
        EXPECT_EQ(names_of(list_zip(b)), three_names) << length;
    }

    // A record whose comment runs past the end loses to one whose comment
    // fits, though it is nearer the end and names a directory of its own.
    zip_spec inner;
    inner.members = {zip_file("only.txt", "1")};
    inner.comment = "x";
    inner.base_offset = write_zip(three_members()).size();
    std::string quoted = write_zip(inner);
    quoted.pop_back();  // the record says one byte of comment; none follows
    zip_spec outer = three_members();
    outer.comment = quoted;
    EXPECT_EQ(names_of(list_zip(write_zip(outer))), three_names);
}

TEST(zip_reader, end_record_place) {
    zip_spec spec = three_members();
    spec.comment = std::string(1000, 'c');
    std::string bytes = write_zip(spec);
    std::string trailing = bytes + "PK\x05\x06";  // no room for a record after it
    for (const std::string& b : {bytes, trailing}) {
        memory_archive archive{reinterpret_cast<const unsigned char*>(b.data()), b.size()};
        zip_directory_place place;
        ASSERT_EQ(zip_find_directory(memory_archive_source(archive), place), 1);
        EXPECT_EQ(place.end_offset, bytes.size() - 1022);
        EXPECT_EQ(place.directory_offset, bytes.find("PK\x01\x02"));
        EXPECT_EQ(place.shift, 0);
        EXPECT_FALSE(place.empty);
    }
    std::string empty = write_zip(zip_spec{});
    memory_archive archive{reinterpret_cast<const unsigned char*>(empty.data()), empty.size()};
    zip_directory_place place;
    ASSERT_EQ(zip_find_directory(memory_archive_source(archive), place), 1);
    EXPECT_TRUE(place.empty);
}

// Lists bytes through a source whose reads give at most read_limit bytes
// each (0: all asked for).
std::vector<listed_member> list_zip_read_by(const std::string& bytes, size_t read_limit) {
    memory_archive archive{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           read_limit};
    std::vector<listed_member> members;
    file_entry scratch;
    read_zip_directory(memory_archive_source(archive), "E:\\A", scratch, record_member, &members);
    return members;
}

// The three members, the first padded with data to pad bytes, and a comment
// that puts the directory's start from_end bytes before the end of the file.
std::string directory_from_end(size_t pad, size_t from_end) {
    zip_spec spec = three_members();
    spec.members[0].data = std::string(pad, 'd');
    size_t no_comment = write_zip(spec).size() - write_zip(spec).find("PK\x01\x02");
    spec.comment = std::string(from_end - no_comment, 'c');
    return write_zip(spec);
}

// The three members in a file of exactly size bytes, the directory right
// before the end record.
std::string archive_of_size(size_t size) {
    zip_spec spec = three_members();
    size_t bare = write_zip(spec).size() - spec.members[0].data.size();
    spec.members[0].data = std::string(size - bare, 'd');
    return write_zip(spec);
}

TEST(zip_reader, reads_the_directory_wherever_it_lies_from_the_end) {
    // The end of the file is read first, 4 KiB of it, then back as far as a
    // directory that starts before that, within the 65,557 bytes the end
    // record is searched in; a directory further back is read from its start.
    const size_t first = 4096, span = zip_end_search_span;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a file smaller than the first read", archive_of_size(first - 1)},
        {"a file of the first read", archive_of_size(first)},
        {"a file one byte larger", archive_of_size(first + 1)},
        {"a file of the span less one", archive_of_size(span - 1)},
        {"a file of the span", archive_of_size(span)},
        {"a file one byte larger than the span", archive_of_size(span + 1)},
        {"the directory where the first read starts", directory_from_end(9000, first)},
        {"the directory across the first read's start", directory_from_end(9000, first + 10)},
        {"the directory at the start of the span", directory_from_end(9000, span)},
        {"the directory a byte before the span", directory_from_end(9000, span + 1)},
        {"a file of the span, the directory first", directory_from_end(0, span)},
        {"one byte more, the directory first", directory_from_end(0, span + 1)},
    };
    for (const auto& c : cases) {
        for (size_t read_limit : {0u, 7u}) {
            std::vector<listed_member> got = list_zip_read_by(c.bytes, read_limit);
            EXPECT_EQ(names_of(got), three_names) << c.what << ", reads of " << read_limit;
            if (got.size() == 3) {
                EXPECT_EQ(got[1].size, 10u) << c.what;
            }
        }
    }
}

TEST(zip_reader, reads_a_directory_longer_than_its_window) {
    // Headers fall across every place the reading window is moved on to,
    // the longest name a header holds among them; with the longest comment,
    // the directory starts far before the span the end record is looked for in.
    zip_spec spec;
    std::vector<std::string> want;
    for (int i = 0; i < 1500; ++i) {
        std::string name = "dir/" + std::to_string(i) + std::string(i % 97, 'n');
        if (i == 700) name = std::string(65535, 'L');
        spec.members.push_back(zip_file(name, std::to_string(i)));
        want.push_back(name.substr(name.rfind('/') + 1));
    }
    std::string bytes = write_zip(spec);
    for (const std::string& b : {bytes, bytes + std::string(65000, 'c')}) {
        for (size_t read_limit : {0u, 4093u}) {
            EXPECT_EQ(names_of(list_zip_read_by(b, read_limit)), want) << read_limit;
        }
    }
}

TEST(zip_reader, a_cut_record_in_the_first_read_loses_to_a_sound_one_before_it) {
    // As a_comment_length_past_the_end, with the sound record more than the
    // first read's 4 KiB before the end.
    zip_spec inner;
    inner.members = {zip_file("only.txt", "1")};
    inner.comment = "x";
    std::string padding(6000, 'p');
    inner.base_offset = write_zip(three_members()).size() + padding.size();
    std::string quoted = write_zip(inner);
    quoted.pop_back();
    zip_spec outer = three_members();
    outer.comment = padding + quoted;
    EXPECT_EQ(names_of(list_zip(write_zip(outer))), three_names);
}

}  // namespace
