// ZIP files without a usable end record: a download cut short anywhere, read
// from its local headers up to the damage; a directory offset of all ones
// without ZIP64 records; members that claim the largest sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/zip_test_archive.h"

namespace {

// Members of every kind the local headers hold: sizes after the data, one
// with a false descriptor signature in its data, an archive stored whole,
// ZIP64 sizes in the header and in a descriptor, a directory.
zip_spec mixed_members() {
    zip_spec spec;
    zip_member_spec later = zip_file("docs/later.txt", std::string(300, 'l'));
    later.descriptor = true;
    zip_member_spec fake = zip_file("fake.bin", "PK\x07\x08" + std::string(12, 'x') + "tail");
    fake.descriptor = true;
    zip_member_spec big = zip_file("big.dat", "xyz");
    big.zip64_size = true;
    big.uncompressed = 6ull << 30;
    zip_member_spec big_later = big;
    big_later.name = "big-later.dat";
    big_later.descriptor = true;
    spec.members = {zip_file("README.TXT", "hello"),
                    later,
                    fake,
                    zip_file("inner.zip", write_zip(three_members())),
                    big,
                    big_later,
                    zip_file("docs/"),
                    zip_file("last.txt", "end")};
    spec.comment = "archive comment";
    return spec;
}

TEST(zip_cut, lists_the_members_whose_local_headers_stand_before_the_cut) {
    zip_spec spec = mixed_members();
    std::vector<size_t> header_ends;
    std::string bytes = write_zip(spec, &header_ends);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        std::vector<std::string> want;
        for (size_t i = 0; i < spec.members.size(); ++i) {
            const std::string& name = spec.members[i].name;
            if (header_ends[i] <= cut && name.back() != '/') {
                want.push_back(name.substr(name.rfind('/') + 1));
            }
        }
        ASSERT_EQ(names_of(list_zip(bytes.substr(0, cut))), want) << "cut at " << cut;
    }
}

TEST(zip_cut, local_headers_give_sizes_dates_and_paths) {
    zip_spec spec = mixed_members();
    spec.members[0].date = packed_date_of(2003, 7, 4);
    spec.members[0].time = packed_time_of(23, 59, 58);
    std::string bytes = write_zip(spec);
    std::string headers_only = bytes.substr(0, bytes.find("PK\x01\x02", bytes.find("last.txt")));
    memory_archive archive{reinterpret_cast<const unsigned char*>(headers_only.data()),
                           headers_only.size(), 7};  // short reads too
    std::vector<listed_member> got;
    file_entry scratch;
    read_zip_directory(
        memory_archive_source(archive), "E:\\A", scratch,
        [](void* context, const std::string& archive_path, file_entry& member) {
            record_member(context, archive_path, member);
            if (member.name == "later.txt") {
                EXPECT_EQ(member.member_path, "docs/later.txt");
            }
        },
        &got);
    ASSERT_EQ(names_of(got),
              (std::vector<std::string>{"README.TXT", "later.txt", "fake.bin", "inner.zip",
                                        "big.dat", "big-later.dat", "last.txt"}));
    EXPECT_EQ(got[0].date, packed_date_of(2003, 7, 4));
    EXPECT_EQ(got[0].time, packed_time_of(23, 59, 58));
    EXPECT_EQ(got[0].attributes, 0u);
    const uint64_t sizes[] = {5,          300,        20, write_zip(three_members()).size(),
                              6ull << 30, 6ull << 30, 3};
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].size, sizes[i]) << got[i].name;

    // A member cut before its descriptor is listed with the local header's
    // sizes, which it leaves at 0, and ends the list.
    std::string cut = bytes.substr(0, bytes.find("fake.bin") - 30 - 8);
    std::vector<listed_member> two = list_zip(cut);
    ASSERT_EQ(names_of(two), (std::vector<std::string>{"README.TXT", "later.txt"}));
    EXPECT_EQ(two[1].size, 0u);
}

TEST(zip_cut, finds_descriptors_wherever_they_fall_in_the_reading_window) {
    // The reading window holds 65,557 bytes; a descriptor is looked for
    // across the places the window moves on to, in both forms.
    for (bool zip64 : {false, true}) {
        for (size_t length : {65500u, 65532u, 65533u, 65534u, 65535u, 65540u, 131100u}) {
            zip_spec spec;
            zip_member_spec streamed = zip_file("streamed.bin", std::string(length, 's'));
            streamed.data.replace(length / 2, 4,
                                  "PK\x07\x08");  // no descriptor, though it looks so
            streamed.descriptor = true;
            streamed.zip64_size = zip64;
            streamed.uncompressed = length + 1;
            spec.members = {streamed, zip_file("after.txt", "a")};
            std::string bytes = write_zip(spec);
            std::string cut = bytes.substr(0, bytes.find("PK\x01\x02", length));
            std::vector<listed_member> got = list_zip(cut);
            ASSERT_EQ(names_of(got), (std::vector<std::string>{"streamed.bin", "after.txt"}))
                << length << (zip64 ? " ZIP64" : "");
            EXPECT_EQ(got[0].size, zip64 ? length + 1 : length) << length;
        }
    }
}

TEST(zip_cut, a_stored_archive_cut_after_its_end_records_lists_the_outer_members) {
    // The file ends in the end records of the inner archive, whose directory
    // stands where its size puts it: it is the member's, not the file's.
    zip_spec spec;
    spec.members = {zip_file("a.txt", "a"), zip_file("inner.zip", write_zip(three_members())),
                    zip_file("z.txt", "z")};
    std::vector<size_t> header_ends;
    std::string bytes = write_zip(spec, &header_ends);
    size_t inner_end = header_ends[1] + spec.members[1].data.size();
    std::string cut = bytes.substr(0, inner_end);
    memory_archive archive{reinterpret_cast<const unsigned char*>(cut.data()), cut.size()};
    zip_directory_place place;
    EXPECT_EQ(zip_find_directory(memory_archive_source(archive), place), 0);
    EXPECT_EQ(names_of(list_zip(cut)), (std::vector<std::string>{"a.txt", "inner.zip"}));
    // Whole, the file's own end record is nearer the end.
    EXPECT_EQ(names_of(list_zip(bytes)), (std::vector<std::string>{"a.txt", "inner.zip", "z.txt"}));
}

// The end record's field at offset field set to value.
std::string with_end_field(std::string bytes, size_t field, uint32_t value) {
    size_t end = bytes.rfind("PK\x05\x06");
    std::memcpy(&bytes[end + field], &value, 4);
    return bytes;
}

TEST(zip_cut, a_directory_offset_of_all_ones_without_zip64_records) {
    // The local headers carry another date: the members come from the
    // directory, found by its size before the end record.
    zip_spec spec = three_members();
    std::string bytes = write_zip(spec);
    for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
         at = bytes.find("PK\x03\x04", at + 1)) {
        bytes[at + 12] = '\x21';
    }
    std::string all_ones = with_end_field(bytes, 16, 0xFFFFFFFF);
    std::string stub = "#!/bin/sh\nexit 0\n" + all_ones;
    for (const std::string& b : {all_ones, stub}) {
        std::vector<listed_member> got = list_zip(b);
        ASSERT_EQ(names_of(got), (std::vector<std::string>{"README.TXT", "Manual.txt", "b.dat"}));
        EXPECT_EQ(got[0].date, 0x1E6F);
        memory_archive archive{reinterpret_cast<const unsigned char*>(b.data()), b.size()};
        zip_directory_place place;
        ASSERT_EQ(zip_find_directory(memory_archive_source(archive), place), 1);
        EXPECT_EQ(place.directory_offset, b.find("PK\x01\x02"));
        EXPECT_TRUE(place.by_size);
        EXPECT_EQ(place.shift, 0);  // no offset stored to be off
    }
    // A size that is wrong as well: the local headers, and their date.
    std::vector<listed_member> local = list_zip(with_end_field(all_ones, 12, 5));
    ASSERT_EQ(local.size(), 3u);
    EXPECT_EQ(local[0].date, 0x1E21);
}

TEST(zip_cut, sizes_of_all_ones_break_nothing) {
    // A ZIP64 member that claims 2^64-1 bytes, in the directory and in its
    // local header, the compressed size too.
    const uint64_t most = ~0ull;
    zip_spec spec = three_members();
    spec.members[1].zip64_size = true;
    spec.members[1].uncompressed = most;
    std::string bytes = write_zip(spec);
    std::vector<listed_member> got = list_zip(bytes);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].size, most);
    EXPECT_EQ(got[2].name, "b.dat");

    std::string local = bytes.substr(0, bytes.find("PK\x01\x02"));
    size_t field = local.find(std::string("\x01\x00\x10\x00", 4));
    ASSERT_NE(field, std::string::npos);
    local.replace(field + 12, 8, std::string(8, '\xFF'));  // compressed: past any file
    got = list_zip(local);
    ASSERT_EQ(names_of(got), (std::vector<std::string>{"README.TXT", "Manual.txt"}));
    EXPECT_EQ(got[1].size, most);
}

}  // namespace
