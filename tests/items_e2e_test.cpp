// Items on the command line: which drives and directories each one searches.
#include <gtest/gtest.h>

#include <algorithm>

#include "vek_env.h"

namespace {

// The search resumes one character after the start of each hit, so overlapping hits count too:
// "aa" in "aaa" gives 2.
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The sizes 1 to 5 are all different, so the size column of a listing line tells which file it
// came from.
struct items_env : vek_env {
    items_env() {
        file("c/ROOT.C", 1);
        file("c/DIR/X.C", 2);
        file("d/MINE/a.txt", 3);
        file("e/DIR/deep/DIR", 4);  // a file named DIR
        file("e/e.c", 5);
        map_drive('C', "c");
        map_drive('D', "d");
        map_drive('E', "e");
    }
};

}  // namespace

TEST(items, drive_with_own_start_point_searches_that_path_alone) {
    // The item has two drive parts. E is still announced as the drive to search, but the path's
    // own C: decides where the files come from, so no drive walk is reported.
    items_env env;
    run_result r = env.run({"E:C:\\dir\\"});
    EXPECT_EQ(r.out, "       2 03/15/95 14:02:08 ---- C:\\DIR\\X.C\n");
    EXPECT_TRUE(contains(r.err, "Drives E will be searched.\r\n"));
    EXPECT_FALSE(contains(r.err, "Searching drive"));
}

// The expected text is one joined string, so it fixes the order of the messages and that nothing
// comes between them: the rejection ends before the next item is announced.
TEST(items, rejected_item_then_the_next_argument) {
    items_env env;
    run_result r = env.run({"E:C:X.C", "D:\\MINE\\"});
    EXPECT_TRUE(contains(r.err,
                         "Drives E will be searched.\r\n"
                         "ERROR IN SEARCH PARAMETER:\r\n"
                         "C:X.C\r\n"
                         "File search parameter does not specify beginning search directory.\r\n"
                         "BYPASSING THIS SEARCH REQUEST\r\n"
                         "Drives D will be searched.\r\n"
                         "Searching drive D:\r\n"))
        << r.err;
    EXPECT_EQ(r.out, "       3 03/15/95 14:02:08 ---- D:\\MINE\\a.txt\n");
    EXPECT_EQ(r.status, 1);  // the rejected item was not searched
}

TEST(items, repeated_letter_searches_the_drive_once) {
    items_env env;
    run_result r = env.run({"EE:"});
    EXPECT_TRUE(contains(r.err, "Drives E will be searched.\r\nSearching drive E:\r\n"));
    EXPECT_EQ(count_of(r.err, "Searching drive"), 1u);
    EXPECT_EQ(count_of(r.out, "E:\\e.c"), 1u);
}

// DC is not alphabetical, so the order of the "Searching drive" messages can only come from the
// profile. C: has no MINE directory and adds no line.
TEST(items, default_drives_from_the_profile_in_their_order) {
    items_env env;
    env.profile_text = "[defaults]\ndefault-drives=DC\n";
    run_result r = env.run({"\\mine\\"});
    EXPECT_TRUE(contains(r.err,
                         "Drives DC will be searched.\r\n"
                         "Searching drive D:\r\n"
                         "Searching drive C:\r\n"))
        << r.err;
    EXPECT_EQ(r.out, "       3 03/15/95 14:02:08 ---- D:\\MINE\\a.txt\n");
}

// A bare /OF takes the next argument as its template, so E: is used up there and D: is the one
// item left.
TEST(items, options_and_the_template_argument_are_no_items) {
    items_env env;
    run_result r = env.run({"/OF", "E:", "/NOLIST", "D:"});
    EXPECT_FALSE(contains(r.err, "Drives E will be searched."));
    EXPECT_TRUE(contains(r.err, "Drives D will be searched."));
    EXPECT_EQ(count_of(r.err, "will be searched.\r\nSearching"), 1u);
}

// The one drive searched is the E: of the second argument; the empty one must not fall back to the
// mapped drives C, D and E.
TEST(items, empty_argument_searches_nothing) {
    items_env env;
    run_result r = env.run({"", "E:"});
    EXPECT_FALSE(contains(r.err, "Drives CDE will be searched.")) << r.err;
    EXPECT_EQ(count_of(r.err, "Searching drive"), 1u);
    EXPECT_EQ(r.status, 0);
}

TEST(items, lower_case_item_as_upper_case) {
    items_env env;
    run_result lower = env.run({"d:\\mine\\", "c:dir\\"});
    run_result upper = env.run({"D:\\MINE\\", "C:DIR\\"});
    EXPECT_EQ(lower.out, upper.out);
    EXPECT_EQ(lower.err, upper.err);
    // Without this check two empty listings would also pass as equal.
    EXPECT_TRUE(contains(upper.out, "C:DIR\\X.C"));
}

TEST(items, patterns_select_what_the_walk_finds) {
    items_env env;
    // \DIR without a trailing backslash is a file-spec: files named DIR anywhere.
    run_result r = env.run({"E:\\dir"});
    // The directory E:\DIR has the same name but gives no line; only the file does.
    EXPECT_EQ(r.out, "       4 03/15/95 14:02:08 ---- E:\\DIR\\deep\\DIR\n");
    r = env.run({"CE:[*.c,x*]"});
    std::vector<std::string> lines = split_lines(r.out);
    // Only the two C: lines are sorted, so the E: line must really come last. The min keeps the
    // range valid when fewer lines arrive.
    std::sort(lines.begin(), lines.begin() + std::min<size_t>(2, lines.size()));  // C: in any order
    // X.C fits both *.c and x* and is still listed once.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "       1 03/15/95 14:02:08 ---- C:\\ROOT.C",
                         "       2 03/15/95 14:02:08 ---- C:\\DIR\\X.C",
                         "       5 03/15/95 14:02:08 ---- E:\\e.c",
                     }));
}
