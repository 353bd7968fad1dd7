// Items as typed: drive lists, start points, file-specs, patterns and search paths.
#include "driver/items.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "driver/run_state.h"
#include "search/drives.h"

namespace {

// Tests start from five known drives: C and D local, G and H network, F CD-ROM, so the expected
// drive lists can be worked out by hand.
struct item_fixture : ::testing::Test {
    std::string messages;
    int waits = 0;
    void SetUp() override {
        reset_run_state();
        g_local_drives_found = "CD";
        g_lan_drives_found = "GH";
        g_cdrom_drives_found = "F";
        console_capture(&messages, &waits);
    }
    // The capture points at members of this fixture, so it has to end before the fixture is
    // destroyed.
    void TearDown() override { console_capture(nullptr, nullptr); }

    // Gives an empty list while do_pattern is off, so a row without a file-spec expects {}.
    // Otherwise it copies just the first pattern_count entries, leaving out whatever lies beyond
    // them.
    std::vector<std::string> patterns() const {
        if (!g_item.do_pattern) return {};
        return {g_item.patterns, g_item.patterns + g_item.pattern_count};
    }
};

struct item_case {
    const char* typed;
    const char* drive_list;
    const char* start_point;
    const char* file_spec;
    std::vector<std::string> patterns;
    std::vector<std::string> search_paths;
};

}  // namespace

TEST_F(item_fixture, forms_of_the_usage_text) {
    // A start point with its own drive replaces the list in the search paths: "E:C:\\dir\\x.c"
    // reports E but searches C:\DIR. Without a closing backslash the last name is the file-spec,
    // so "E:\\DIR" looks for DIR on E:. Text after the closing bracket makes the whole spec one
    // pattern.
    const item_case cases[] = {
        {"E:", "E", "", "", {}, {"E:"}},
        {"ED:*.c", "ED", "", "*.C", {"*.C"}, {"E:", "D:"}},
        {"\\mine\\", "CD", "\\MINE", "", {}, {"C:\\MINE", "D:\\MINE"}},
        {"D:\\mine\\*.txt", "D", "\\MINE", "*.TXT", {"*.TXT"}, {"D:\\MINE"}},
        {"D:MINE", "D", "", "MINE", {"MINE"}, {"D:"}},
        {"*.c", "CD", "", "*.C", {"*.C"}, {"C:", "D:"}},
        {"E:[*add*,*zub*]", "E", "", "[*ADD*,*ZUB*]", {"*ADD*", "*ZUB*"}, {"E:"}},
        {"E:C:\\dir\\x.c", "E", "C:\\DIR", "X.C", {"X.C"}, {"C:\\DIR"}},
        {"E:C:", "E", "C:", "", {}, {"C:"}},
        {"EE:*.C", "E", "", "*.C", {"*.C"}, {"E:"}},
        {"E D:x", "ED", "", "X", {"X"}, {"E:", "D:"}},
        {"E\tD:*.c", "E\tD", "", "*.C", {"*.C"}, {"E:", "\t:", "D:"}},  // a tab is no blank
        {"E:docs\\", "E", "DOCS", "", {}, {"E:DOCS"}},
        {"E:\\DIR", "E", "", "DIR", {"DIR"}, {"E:"}},
        {"E:[*.a,,*.b,]", "E", "", "[*.A,,*.B,]", {"*.A", "*.B"}, {"E:"}},
        {"E:[*A*,*B*].TXT", "E", "", "[*A*,*B*].TXT", {"[*A*,*B*].TXT"}, {"E:"}},
        {"E:[]", "E", "", "[]", {"["}, {"E:"}},
        {":x", "", "", "X", {"X"}, {}},
    };
    // The state is not reset between rows, so parse_item must itself replace what the previous
    // item left in g_item.
    for (const item_case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        ASSERT_TRUE(parse_item(c.typed));
        EXPECT_EQ(g_item.drive_list, c.drive_list);
        EXPECT_EQ(g_item.start_point, c.start_point);
        EXPECT_EQ(g_item.file_spec, c.file_spec);
        EXPECT_EQ(patterns(), c.patterns);
        EXPECT_EQ(item_search_paths(), c.search_paths);
        // Compares the first line alone, because bracket lists add build_spec lines. If no line
        // end is found, npos + 2 wraps to 1 and the comparison fails.
        EXPECT_EQ(messages.substr(0, messages.find("\r\n") + 2),
                  "Drives " + std::string(c.drive_list) + " will be searched.\r\n");
    }
}

TEST_F(item_fixture, own_drive_without_directory_is_rejected) {
    // The start point is C: and a file-spec follows it, which is refused; "E:C:" without a
    // file-spec is accepted above. The drives line still comes first.
    EXPECT_FALSE(parse_item("e:c:x.c"));
    EXPECT_EQ(messages,
              "Drives E will be searched.\r\n"
              "ERROR IN SEARCH PARAMETER:\r\n"
              "C:X.C\r\n"
              "File search parameter does not specify beginning search directory.\r\n"
              "BYPASSING THIS SEARCH REQUEST\r\n");
}

TEST_F(item_fixture, default_list_order_and_repeats) {
    struct {
        const char* default_drives;
        int network, cd;
        const char* expected;
    } cases[] = {
        {"", 0, 0, "CD"},       {"", 1, 1, "CDGHF"}, {"DC", 0, 0, "DC"}, {"CD", 1, 0, "CDGH"},
        {"GCG ", 1, 1, "GCHF"}, {"", 2, 0, "CDGH"},  // any value other than 0 is on
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Settings outlive a row, so each row sets the three of them.
        g_settings.default_drives = c.default_drives;
        g_settings.network_drives = c.network;
        g_settings.cd_drives = c.cd;
        ASSERT_TRUE(parse_item("*.c"));
        EXPECT_EQ(g_item.drive_list, c.expected);
    }
}

TEST_F(item_fixture, build_spec_lines_without_debug) {
    ASSERT_TRUE(parse_item("E:[*add*,*zub*]"));
    EXPECT_EQ(messages,
              "Drives E will be searched.\r\n"
              "build_spec=*ADD*=#0\r\n"
              "build_spec=*ZUB*=#1\r\n");
    // Pattern lines appear without debug, but the key wait does not.
    EXPECT_EQ(waits, 0);
}

TEST_F(item_fixture, list_of_twelve_keeps_ten) {
    ASSERT_TRUE(parse_item("E:[a,b,c,d,e,f,g,h,i,j,k,l]"));
    // The item is still accepted; K and L are dropped without a build_spec line, and J takes the
    // last index, 9.
    EXPECT_EQ(g_item.pattern_count, 10);
    EXPECT_EQ(g_item.patterns[9], "J");
    EXPECT_NE(messages.find("build_spec=J=#9\r\n"), std::string::npos);
    EXPECT_EQ(messages.find("build_spec=K"), std::string::npos);
}

TEST_F(item_fixture, debug_lines_and_key_wait) {
    g_debug = 1;
    ASSERT_TRUE(parse_item("d:\\mine\\*.txt"));
    EXPECT_EQ(messages,
              "Drives D will be searched.\r\n"
              "start_point=\\MINE=\r\n"
              "pattern----=*.TXT=\r\n"
              "do_pattern-=1=\r\n");
    EXPECT_EQ(waits, 1);
}
