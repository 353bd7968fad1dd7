// The LZH reader over archives built in memory: the three header levels, the
// extended headers, names and dates, skips, the end marker and every fault.
#include "archive/lzh_reader.h"

#include <gtest/gtest.h>

#include "archive_writer.h"
#include "base/ascii.h"
#include "host/clock.h"
#include "member_log.h"

namespace {

std::vector<listed_member> list_lzh(const std::string& bytes) {
    return list_members(read_lzh_headers, bytes);
}

lzh_member_spec member(int level, const std::string& name, const std::string& data = "data") {
    lzh_member_spec m;
    m.level = level;
    if (level == 2) {
        m.ext.push_back(lzh_name_ext(name));
    } else {
        m.name = name;
    }
    m.data = data;
    m.original_size = static_cast<uint32_t>(data.size() * 3);
    return m;
}

std::vector<lzh_member_spec> one_of_each_level() {
    return {member(0, "zero.txt", "00000"), member(1, "one.txt", "1"), member(2, "two.txt", "22")};
}

TEST(lzh_reader, lists_every_header_level) {
    std::vector<lzh_member_spec> members = one_of_each_level();
    members[0].date = packed_date_of(2003, 7, 4);
    members[0].time = packed_time_of(8, 30, 10);
    members[1].date = packed_date_of(1980, 1, 1);
    members[1].time = 0;
    members[2].unix_time = static_cast<uint32_t>(800000000);  // 1995-05-09 06:13:20 UTC
    std::vector<listed_member> got = list_lzh(write_lzh(members));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].path, "E:\\A");
    EXPECT_EQ(got[0].name, "ZERO.TXT");
    EXPECT_EQ(got[0].size, 15u);
    EXPECT_EQ(got[0].date, packed_date_of(2003, 7, 4));
    EXPECT_EQ(got[0].time, packed_time_of(8, 30, 10));
    EXPECT_EQ(got[1].name, "ONE.TXT");
    EXPECT_EQ(got[1].date, packed_date_of(1980, 1, 1));
    EXPECT_EQ(got[2].name, "TWO.TXT");
    EXPECT_EQ(got[2].size, 6u);
    uint16_t date = 0;
    uint16_t time = 0;
    pack_local_time(800000000, date, time);
    EXPECT_EQ(got[2].date, date);
    EXPECT_EQ(got[2].time, time);
    for (const listed_member& m : got) EXPECT_EQ(m.attributes, 0u);
}

TEST(lzh_reader, names_after_the_last_backslash_upper_cased) {
    struct name_case {
        int level;
        std::string stored;
        std::vector<lzh_ext_spec> ext;
        std::string listed;  // empty: the member is passed over
    };
    const std::string long_name = std::string(240, 'l') + ".txt";
    std::vector<name_case> cases = {
        {0, "DOCS\\readme.txt", {}, "README.TXT"},
        {0, "docs/readme.txt", {}, "DOCS/README.TXT"},  // "/" is no separator
        {0, "caf\xe9.txt", {}, "CAF\xe9.TXT"},          // ASCII letters only
        {0, "caf\xc3\xa9.txt", {}, "CAF\xc3\xa9.TXT"},
        {1, "a.txt", {lzh_directory_ext("docs\\sub\\")}, "A.TXT"},
        {1, "a.txt", {lzh_directory_ext("docs")}, "DOCSA.TXT"},  // no separator at its end
        // The file-name header wins over the base header's name: a long name
        // with none there, as the LHA writers put a name longer than a level-1
        // header holds, or a short form of the name there.
        {1,
         "",
         {{0, "\x12\x34"}, lzh_name_ext(long_name), lzh_directory_ext("docs\\")},
         upper_case(long_name)},
        {1, "LONGFI~1.TXT", {lzh_name_ext("Long file name.txt")}, "LONG FILE NAME.TXT"},
        {2, "", {lzh_directory_ext("docs\\"), lzh_name_ext("late.txt")}, "LATE.TXT"},
        {2, "", {lzh_name_ext("b.txt"), lzh_directory_ext("x\\y\\")}, "B.TXT"},
        {2, "", {{0, "\x12\x34"}, {3, "u"}, {4, "v"}, lzh_name_ext("c.txt")}, "C.TXT"},
        {0, std::string("ab\0cd", 5), {}, "AB"},  // text ends at a NUL
        // Nothing after the last separator: directories, and unnamed members,
        // which take no name from the member before them.
        {0, "docs\\", {}, ""},
        {1, "", {lzh_directory_ext("docs\\sub\\")}, ""},
        {2, "", {lzh_directory_ext("x\\")}, ""},
        {2, "", {}, ""},
    };
    for (const name_case& c : cases) {
        lzh_member_spec m = member(c.level, "");
        m.name = c.stored;
        m.ext = c.ext;
        std::vector<lzh_member_spec> members = {member(2, "first.txt"), m, member(0, "next.txt")};
        std::vector<std::string> want = {"FIRST.TXT", "NEXT.TXT"};
        if (!c.listed.empty()) want.insert(want.begin() + 1, c.listed);
        EXPECT_EQ(names_of(list_lzh(write_lzh(members))), want) << c.level << " " << c.stored;
    }
}

TEST(lzh_reader, reads_names_that_are_not_utf8_as_shift_jis) {
    // Shift-JIS: 表 95 5C and ソ 83 5C end in the byte of "\"; ツ 83 63 and
    // Ｂ 82 61 end in the bytes of c and a; ｱ B1 is a single byte.
    struct name_case {
        int level;
        std::string stored;
        std::vector<lzh_ext_spec> ext;
        std::string listed;
    };
    std::vector<name_case> cases = {
        {0, "\x95\x5C.txt", {}, "\xE8\xA1\xA8.TXT"},  // 表.TXT
        {0, "dir\\\x83\x5C\x83\x63\x82\x61.txt", {}, "\xE3\x82\xBD\xE3\x83\x84\xEF\xBC\xA2.TXT"},
        {0,
         "\xB1"
         "b.txt",
         {},
         "\xEF\xBD\xB1"
         "B.TXT"},
        // A directory part whose last character ends in 0x5C: no separator.
        {1,
         "a.txt",
         {{2, "\x95\x5C"}},
         "\xE8\xA1\xA8"
         "A.TXT"},
        {1, "a.txt", {{2, "\x95\x5C\xFF"}}, "A.TXT"},
        {2, "", {{2, "\x83\x5C\xFF"}, lzh_name_ext("\x83\x5Cx.txt")}, "\xE3\x82\xBDX.TXT"},
        // Not Shift-JIS either: the bytes are kept, each one a character.
        {0, "ab\x95", {}, "AB\x95"},
        {0, "\x85\x40z.txt", {}, "\x85\x40Z.TXT"},
        {0, "M\xFCller.txt", {}, "M\xFCLLER.TXT"},  // Latin-1 ü 0xFC, a lead byte of Shift-JIS
    };
    for (const name_case& c : cases) {
        lzh_member_spec m = member(c.level, "");
        m.name = c.stored;
        m.ext = c.ext;
        EXPECT_EQ(names_of(list_lzh(write_lzh({m}))), std::vector<std::string>{c.listed})
            << c.level << " " << c.stored;
    }
}

TEST(lzh_reader, holds_long_names_and_large_extended_headers) {
    std::string long_dir;
    for (int i = 0; i < 40; ++i) long_dir += "directory" + std::to_string(i) + "\\";
    // A level-0 header's size byte holds names of up to 233 bytes.
    std::string long_name(233, 'n');
    lzh_member_spec level1 = member(1, "a.txt");
    level1.ext = {lzh_directory_ext(long_dir), {0x40, std::string(5000, 'x')}};
    lzh_member_spec level2 = member(2, "");
    level2.ext = {lzh_directory_ext(long_dir), lzh_name_ext(std::string(60000, 'q'))};
    lzh_member_spec level0 = member(0, long_dir.substr(0, long_dir.rfind('\\', 220) + 1) + "z.txt");
    std::vector<lzh_member_spec> members = {level1, level2, level0, member(0, long_name)};
    std::vector<listed_member> got = list_lzh(write_lzh(members));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].name, "A.TXT");
    EXPECT_EQ(got[1].name, std::string(60000, 'Q'));
    EXPECT_EQ(got[2].name, "Z.TXT");
    EXPECT_EQ(got[3].name, std::string(233, 'N'));
}

TEST(lzh_reader, a_header_too_short_for_its_name_is_a_fault) {
    // write_lzh sets the size byte to what the layout takes: 22 + n at level
    // 0, 25 + n at level 1.
    const std::string good = write_lzh({member(0, "good.txt")}, false);
    const std::string lost = write_lzh({member(0, "lost.txt")});
    // The names listed with the header middle between the two members.
    auto listed_around = [&](const std::string& middle) {
        std::string bytes = good;
        bytes += middle;
        bytes += lost;
        return names_of(list_lzh(bytes));
    };
    for (int level : {0, 1}) {
        std::string bytes = write_lzh({member(level, "short.txt")}, false);
        for (int less : {1, 3, 9, 20}) {
            std::string b = bytes;
            b[0] = static_cast<char>(b[0] - less);
            EXPECT_EQ(listed_around(b), std::vector<std::string>{"GOOD.TXT"})
                << level << " " << less;
        }
    }
    // A name longer than a level-0 header can count.
    EXPECT_EQ(listed_around(write_lzh({member(0, std::string(250, 'n'))}, false)),
              std::vector<std::string>{"GOOD.TXT"});
    // A level-0 header that holds its name but no CRC, as the oldest ones.
    std::string no_crc = write_lzh({member(0, "old.txt", "")}, false);
    no_crc[0] = static_cast<char>(no_crc[0] - 2);
    no_crc.erase(no_crc.size() - 2);
    EXPECT_EQ(listed_around(no_crc), (std::vector<std::string>{"GOOD.TXT", "OLD.TXT", "LOST.TXT"}));
}

TEST(lzh_reader, skips_past_the_packed_data) {
    lzh_member_spec level1 = member(1, "a.txt", std::string(300, 'd'));
    level1.ext = {lzh_directory_ext("d\\"), {0x41, std::string(20, 't')}, {0x54, "1234"}};
    lzh_member_spec level2 = member(2, "b.txt", std::string(70000, 'e'));
    level2.ext.push_back({0x00, "\x01\x02"});
    std::vector<lzh_member_spec> members = {member(0, "z.txt", std::string(1000, 'f')), level1,
                                            level2, member(1, "last.txt")};
    EXPECT_EQ(names_of(list_lzh(write_lzh(members))),
              (std::vector<std::string>{"Z.TXT", "A.TXT", "B.TXT", "LAST.TXT"}));
}

TEST(lzh_reader, lists_every_method_between_dashes_but_directories) {
    std::vector<lzh_member_spec> members = one_of_each_level();
    members[0].method = "-lh7-";
    members[1].method = "-lz5-";
    members[2].method = "-x?y-";
    EXPECT_EQ(list_lzh(write_lzh(members)).size(), 3u);
    // A directory, even one stored with a name of its own.
    for (lzh_member_spec& m : members) m.method = "-lhd-";
    members.push_back(member(0, "file.txt"));
    EXPECT_EQ(names_of(list_lzh(write_lzh(members))), std::vector<std::string>{"FILE.TXT"});
}

TEST(lzh_reader, ends_normally_at_the_end_marker_or_the_file_end) {
    std::vector<lzh_member_spec> members = one_of_each_level();
    EXPECT_EQ(list_lzh(write_lzh(members, true)).size(), 3u);
    EXPECT_EQ(list_lzh(write_lzh(members, false)).size(), 3u);
    EXPECT_EQ(list_lzh(write_lzh(members, true) + "garbage after the end").size(), 3u);
    EXPECT_TRUE(list_lzh("").empty());
    EXPECT_TRUE(list_lzh(std::string(1, '\0')).empty());
}

TEST(lzh_reader, a_level_two_header_of_a_multiple_of_256_bytes_ends_the_archive) {
    lzh_member_spec m = member(2, "");
    // 26 bytes of header, a name header of 3 + n bytes: 256 in all.
    m.ext = {lzh_name_ext(std::string(256 - 26 - 3, 'a'))};
    std::vector<lzh_member_spec> members = {member(0, "before.txt"), m, member(0, "after.txt")};
    EXPECT_EQ(names_of(list_lzh(write_lzh(members))), std::vector<std::string>{"BEFORE.TXT"});
}

TEST(lzh_reader, passes_over_extended_headers_of_other_types) {
    lzh_member_spec unix_headers = member(2, "x.txt");
    unix_headers.ext.push_back({0x50, "\xA4\x81"});
    unix_headers.ext.push_back({0x51, "\xE8\x03\xE8\x03"});
    unix_headers.ext.push_back({0x54, "1234"});
    unix_headers.ext.push_back({0x7F, std::string(40, 'z')});
    std::vector<lzh_member_spec> members = {member(1, "good.txt"), unix_headers,
                                            member(0, "next.txt")};
    EXPECT_EQ(names_of(list_lzh(write_lzh(members))),
              (std::vector<std::string>{"GOOD.TXT", "X.TXT", "NEXT.TXT"}));
}

TEST(lzh_reader, finds_the_next_header_behind_what_the_header_size_counts) {
    // A level-0 header with an extension area after its CRC, as archivers on
    // UNIX write it, and a level-2 header with a padding byte.
    lzh_member_spec extended = member(0, "ext.txt");
    extended.level0_extension = std::string("U\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
    lzh_member_spec padded = member(2, "pad.txt");
    padded.level2_padding = 1;
    std::vector<lzh_member_spec> members = {extended, padded, member(0, "last.txt")};
    EXPECT_EQ(names_of(list_lzh(write_lzh(members))),
              (std::vector<std::string>{"EXT.TXT", "PAD.TXT", "LAST.TXT"}));
}

TEST(lzh_reader, faults_keep_the_members_before_them) {
    lzh_member_spec bad_method = member(0, "x.txt");
    bad_method.method = "xlh5-";
    lzh_member_spec bad_method_end = member(1, "x.txt");
    bad_method_end.method = "-lh5x";
    lzh_member_spec bad_level = member(0, "x.txt");
    bad_level.level = 3;
    for (const lzh_member_spec& bad : {bad_method, bad_method_end, bad_level}) {
        std::vector<lzh_member_spec> members = {member(1, "good.txt"), bad, member(0, "lost.txt")};
        EXPECT_EQ(names_of(list_lzh(write_lzh(members))), std::vector<std::string>{"GOOD.TXT"});
    }
}

// Overwrites two bytes at offset with a little-endian value.
void poke16(std::string& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

TEST(lzh_reader, malformed_extended_header_sizes_are_faults) {
    std::string good = write_lzh({member(0, "good.txt")});
    good.pop_back();  // the end marker
    lzh_member_spec m = member(1, "a.txt", "");
    m.ext = {{0x40, std::string("\x20\x00", 2)}};
    std::string level1 = write_lzh({m, member(0, "lost.txt")});
    // Level 1: the base header, name length, 5 bytes of name, CRC, OS, first size.
    size_t first_size = 21 + 1 + 5 + 3;
    for (uint16_t size : {1, 2}) {
        std::string bytes = good + level1;
        poke16(bytes, good.size() + first_size, size);
        EXPECT_EQ(names_of(list_lzh(bytes)), std::vector<std::string>{"GOOD.TXT"}) << size;
    }
    // Extended headers larger than the packed size: a skip backwards.
    std::string bytes = good + level1;
    bytes[good.size() + 7] = 2;
    EXPECT_EQ(names_of(list_lzh(bytes)), std::vector<std::string>{"GOOD.TXT"});
    // A level-2 size below 3.
    std::string level2 = write_lzh({member(2, "b.txt"), member(0, "lost.txt")});
    for (uint16_t size : {1, 2}) {
        std::string b = good + level2;
        poke16(b, good.size() + 24, size);
        EXPECT_EQ(names_of(list_lzh(b)), std::vector<std::string>{"GOOD.TXT"}) << size;
    }
}

TEST(lzh_reader, a_packed_size_past_the_end_lists_the_member_and_ends) {
    lzh_member_spec m = member(0, "big.txt", "");
    std::string bytes = write_lzh({m});
    bytes[7] = bytes[8] = bytes[9] = bytes[10] = '\xFF';
    EXPECT_EQ(names_of(list_lzh(bytes)), std::vector<std::string>{"BIG.TXT"});
}

TEST(lzh_reader, survives_every_truncation) {
    lzh_member_spec level1 = member(1, "one.txt", "111");
    level1.ext = {lzh_directory_ext("d\\"), {0x40, std::string("\x20\x00", 2)}};
    lzh_member_spec level2 = member(2, "two.txt", "22");
    level2.ext.push_back(lzh_directory_ext("e\\"));
    std::vector<lzh_member_spec> members = {member(0, "zero.txt", "0000"), level1, level2};
    // Where each member's header ends: a cut at or past it lists the member.
    std::vector<size_t> header_ends;
    std::string bytes;
    for (const lzh_member_spec& m : members) {
        std::string one = write_lzh({m}, false);
        header_ends.push_back(bytes.size() + one.size() - m.data.size());
        bytes += one;
    }
    std::vector<std::string> all = {"ZERO.TXT", "ONE.TXT", "TWO.TXT"};
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        size_t complete = 0;
        while (complete < header_ends.size() && header_ends[complete] <= cut) ++complete;
        std::vector<std::string> want(all.begin(), all.begin() + complete);
        // A cut inside the packed data of a member does not show until the next header.
        EXPECT_EQ(names_of(list_lzh(bytes.substr(0, cut))), want) << cut;
    }
}

TEST(lzh_reader, unix_time_to_packed_clamps_and_reads_past_2038) {
    uint16_t date = 0;
    uint16_t time = 0;
    unix_time_to_packed(0, date, time);  // 1970 packs as the first packed day
    EXPECT_EQ(date, packed_date_of(1980, 1, 1));
    EXPECT_EQ(time, 0);

    // A level-2 stamp of 2^31 or more is read unsigned: a date in 2106, not 1901.
    lzh_member_spec m = member(2, "late.txt");
    m.unix_time = 0xFFFFFFFFu;
    std::vector<listed_member> got = list_lzh(write_lzh({m}));
    ASSERT_EQ(got.size(), 1u);
    pack_local_time(4294967295LL, date, time);
    EXPECT_EQ(got[0].date, date);
    EXPECT_GE(got[0].date >> 9, 2106 - 1980);
}

}  // namespace
