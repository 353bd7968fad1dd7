// Names beginning with a period: which are hidden, which are passed over.
#include "base/dot_name.h"

#include <gtest/gtest.h>

#include <string>

TEST(dot_name, hidden_and_passed_over) {
    // The columns are independent: "." has no hidden bit yet is passed over under both settings,
    // while "..." is hidden and passed over only when skipping.
    struct {
        const char* name;
        uint32_t hidden;
        bool passed_over_listing;  // dot-names listed
        bool passed_over_skip;     // dot-names=skip
    } cases[] = {
        {".", 0, true, true},
        {"..", 0, true, true},
        {"...", attr_hidden, false, true},
        {"..a", attr_hidden, false, true},
        {".a", attr_hidden, false, true},
        {".bashrc", attr_hidden, false, true},
        {"a.", 0, false, false},
        {"a", 0, false, false},
        {"", 0, false, false},  // a subdirectory handed over
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        // The whole value is compared, so a hidden name must give exactly 0x02 with no other
        // attribute bit.
        EXPECT_EQ(hidden_bit_of(name), c.hidden);
        // The string_view and C string overloads must agree on each row; for "..a" both give false
        // with 0 and true with 1.
        EXPECT_EQ(dot_name_passed_over(std::string_view(name), 0), c.passed_over_listing);
        EXPECT_EQ(dot_name_passed_over(std::string_view(name), 1), c.passed_over_skip);
        EXPECT_EQ(dot_name_passed_over(name.c_str(), 0), c.passed_over_listing);
        EXPECT_EQ(dot_name_passed_over(name.c_str(), 1), c.passed_over_skip);
    }
}

TEST(dot_name, member_paths_through_a_dot_directory) {
    // Components "." and ".." do not count, so "./usr/bin/ls" is false, but the ones after them
    // still do: ".hidden" past "//./" gives true.
    struct {
        const char* path;
        bool through;
    } cases[] = {
        {"dir/.git/config", true},
        {"DIR\\.git\\config", true},  // LZH paths
        {".cache/x", true},
        {"./usr/bin/ls", false},
        {"../a/b", false},
        {"data.tar.xz//./usr/.hidden/x", true},
        {"data.tar.xz//./usr/bin/ls", false},
        {"a.b/c", false},
        {"a/b.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_dot_directory(c.path), c.through) << c.path;
}
