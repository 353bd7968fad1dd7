#include "listing/fixed_layout.h"

#include <gtest/gtest.h>

namespace {

// Seven bits of year, four of month, five of day, so years run from 1980 to 2107. 2003-07-04
// becomes (23 << 9) | (7 << 5) | 4 = 12004.
uint16_t pack_date(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are stored in units of two, so an odd second would come back one lower; the tests use
// even ones.
uint16_t pack_time(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

file_entry make_entry(const std::string& name, uint64_t size, uint16_t date, uint16_t time,
                      uint32_t attributes) {
    file_entry e;
    e.name = name;
    e.size = size;
    e.write_date = date;
    e.write_time = time;
    e.attributes = attributes;
    return e;
}

std::string fixed_line(const std::string& path, const file_entry& e, entry_kind kind) {
    // The text already in out must survive the call, since callers collect many lines in one
    // string; it is cut off again before the result is compared.
    std::string out = "kept|";
    append_fixed_line(out, path, e, kind);
    EXPECT_EQ(out.substr(0, 5), "kept|") << "the line is appended, not assigned";
    return out.substr(5);
}

TEST(FixedLayout, ReadmeInDocs) {
    file_entry e =
        make_entry("README.TXT", 100, pack_date(1995, 3, 15), pack_time(14, 2, 8), attr_archived);
    EXPECT_EQ(fixed_line("E:\\DOCS", e, entry_kind::found),
              "     100 03/15/95 14:02:08 ---A E:\\DOCS\\README.TXT\n");
}

TEST(FixedLayout, YearsKeepTwoDigitsInTheColumn) {
    struct row {
        int year, month, day;
        const char* fixed;  // date column of the fixed layout
        const char* full;   // date_text, as templates show it
    };
    const row rows[] = {
        {1980, 1, 1, "01/01/80", "01/01/80"},    {1999, 12, 31, "12/31/99", "12/31/99"},
        {2000, 1, 1, "01/01/00", "01/01/100"},   {2003, 7, 4, "07/04/03", "07/04/103"},
        {2107, 12, 31, "12/31/07", "12/31/207"},
    };
    for (const row& r : rows) {
        file_entry e = make_entry("F", 0, pack_date(r.year, r.month, r.day), 0, 0);
        std::string line = fixed_line("E:", e, entry_kind::found);
        EXPECT_EQ(line.substr(9, 9), std::string(r.fixed) + " ") << r.year;
        EXPECT_EQ(date_text(e.write_date), r.full) << r.year;
    }
}

TEST(FixedLayout, SizesRightAlignedAndWidening) {
    struct row {
        uint64_t size;
        const char* text;
    };
    const row rows[] = {
        {0, "       0"},
        {9, "       9"},
        {10, "      10"},
        {99, "      99"},
        {100, "     100"},
        {1005, "    1005"},
        {12345678, "12345678"},
        {99999999, "99999999"},
        {100000000, "100000000"},
        {123456789, "123456789"},
        {4294967296ull, "4294967296"},  // past 32 bits
        {18446744073709551615ull, "18446744073709551615"},
    };
    for (const row& r : rows) {
        file_entry e = make_entry("F", r.size, pack_date(1995, 3, 15), 0, 0);
        std::string line = fixed_line("E:", e, entry_kind::found);
        EXPECT_EQ(line.substr(0, line.find(" 03/15/95")), r.text) << r.size;
    }
}

TEST(FixedLayout, AttributeLetters) {
    struct row {
        uint32_t bits;
        const char* letters;
    };
    // The letters stand in the order R, S, H, A although the hidden bit (2) is lower than the
    // system bit (4), so the single-bit rows would catch a swap.
    const row rows[] = {
        {0, "----"},
        {attr_read_only, "R---"},
        {attr_system, "-S--"},
        {attr_hidden, "--H-"},
        {attr_archived, "---A"},
        {attr_read_only | attr_hidden | attr_system, "RSH-"},
        {attr_hidden | attr_archived, "--HA"},
        {attr_read_only | attr_system | attr_archived, "RS-A"},
        {attr_read_only | attr_hidden | attr_system | attr_archived, "RSHA"},
        {attr_directory, "----"},  // the directory bit is not shown
        {0xffffffc8u, "----"},     // nor any other bit
    };
    for (const row& r : rows) EXPECT_EQ(attribute_letters(r.bits), r.letters) << r.bits;
}

TEST(FixedLayout, TimeSecondsAreDoubled) {
    EXPECT_EQ(time_text(pack_time(14, 2, 8)), "14:02:08");
    // 58 is stored as 29 and doubled again; this is also the highest hour and minute.
    EXPECT_EQ(time_text(pack_time(23, 59, 58)), "23:59:58");
    EXPECT_EQ(time_text(0), "00:00:00");
}

TEST(FixedLayout, MemberAndSubdirForms) {
    file_entry m = make_entry("README.TXT", 5, pack_date(2003, 7, 4), pack_time(1, 2, 4), 0);
    EXPECT_EQ(fixed_line("E:\\A.ZIP", m, entry_kind::member),
              "       5 07/04/03 01:02:04 ---- E:\\A.ZIP\\\\README.TXT\n");
    file_entry d = make_entry("", 0, pack_date(1995, 3, 15), pack_time(14, 2, 8), attr_directory);
    EXPECT_EQ(fixed_line("E:\\DOCS\\OLD", d, entry_kind::subdir),
              "       0 03/15/95 14:02:08 ---- E:\\DOCS\\OLD\\\n");
}

TEST(FixedLayout, RootAndLongPath) {
    file_entry e = make_entry("X", 1, pack_date(1995, 3, 15), pack_time(14, 2, 8), 0);
    EXPECT_EQ(fixed_line("E:", e, entry_kind::found), "       1 03/15/95 14:02:08 ---- E:\\X\n");
    std::string path = "E:";
    for (int i = 0; i < 500; ++i) path += "\\DIRECTORY";
    std::string line = fixed_line(path, e, entry_kind::found);
    EXPECT_EQ(line, "       1 03/15/95 14:02:08 ---- " + path + "\\X\n");
}

}  // namespace
