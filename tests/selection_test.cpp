// Selection as a user meets it: item patterns (wildcards, lists, sounds-like),
// and the filter options, on a small fixture tree listed in the fixed layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "days_ago.h"
#include "vek_env.h"

namespace {

// The full names of the listing lines, sorted (the walk keeps the disk's order).
std::vector<std::string> listed(const run_result& r) {
    std::vector<std::string> names;
    for (const std::string& line : split_lines(r.out)) {
        size_t at = line.find(" E:\\");
        names.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// README.TXT and readme.txt are two files, so the tree needs a case-sensitive file system. The
// date filter cases count on the files given no date falling on or after 15 June 1980 and before
// 15 June 1995. NOTES.DOC is the one made read-only, for /ZR.
void make_tree(vek_env& env) {
    env.file("t/README.TXT", 10);
    env.file("t/readme.txt", 20);
    env.file("t/README.TXTX", 30);
    env.file("t/PADDLE.DOC", 40);
    env.file("t/KAZUBA", 50);
    env.file("t/SMYTHE.TXT", 1000, "1995-06-15 10:00:00");
    env.file("t/SMITH.BAK.TXT", 999, "1995-06-14 10:00:00");
    env.file("t/JONES.TXT", 1001, "1995-07-01 10:00:00");
    env.file("t/123.TXT", 1, "1996-05-20 10:00:00");
    env.file("t/DOCS/NOTES.DOC", 5, "1995-01-01 10:00:00", 0444);
    env.file("t/DOCS/MISSISSIPPI", 6, "1995-01-02 10:00:00");
    env.map_drive('E', "t");
}

// The expected names must be written in byte order, because listed() sorts its result and the two
// vectors are compared directly: digits first, then upper case, then lower case. That is why
// E:\readme.txt comes last.
struct selection_case {
    std::vector<std::string> args;
    std::vector<std::string> names;
};

TEST(selection, item_patterns) {
    // Matching ignores case and covers the whole name, so *.TXT finds readme.txt but not
    // README.TXTX. *.* also takes names without a dot, such as KAZUBA. In M*SS*PI the first SS of
    // MISSISSIPPI leaves ISSIP for the second star. ~SMITH finds both spellings, while ~smith.txt
    // finds neither. A pattern without a directory reaches into DOCS, and /! removes names from
    // what the item selected.
    const selection_case cases[] = {
        {{"E:*.TXT"},
         {"E:\\123.TXT", "E:\\JONES.TXT", "E:\\README.TXT", "E:\\SMITH.BAK.TXT", "E:\\SMYTHE.TXT",
          "E:\\readme.txt"}},
        {{"E:[*ADD*,*ZUB*]"}, {"E:\\KAZUBA", "E:\\PADDLE.DOC"}},
        {{"E:~SMITH"}, {"E:\\SMITH.BAK.TXT", "E:\\SMYTHE.TXT"}},
        {{"E:~smith.txt"}, {}},
        {{"E:M*SS*PI"}, {"E:\\DOCS\\MISSISSIPPI"}},
        {{"E:*.*"},
         {"E:\\123.TXT", "E:\\DOCS\\MISSISSIPPI", "E:\\DOCS\\NOTES.DOC", "E:\\JONES.TXT",
          "E:\\KAZUBA", "E:\\PADDLE.DOC", "E:\\README.TXT", "E:\\README.TXTX", "E:\\SMITH.BAK.TXT",
          "E:\\SMYTHE.TXT", "E:\\readme.txt"}},
        {{"E:R*.*"}, {"E:\\README.TXT", "E:\\README.TXTX", "E:\\readme.txt"}},
        {{"E:\\DOCS\\*.DOC"}, {"E:\\DOCS\\NOTES.DOC"}},
        {{"E:*.TXT", "/!*E*"}, {"E:\\123.TXT", "E:\\SMITH.BAK.TXT"}},
        {{"E:*.TXT", "/!~SMITH"},
         {"E:\\123.TXT", "E:\\JONES.TXT", "E:\\README.TXT", "E:\\readme.txt"}},
    };
    for (const auto& c : cases) {
        // Each case gets its own environment and tree, so a case cannot depend on what an earlier
        // run left behind.
        vek_env env;
        make_tree(env);
        run_result r = env.run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(listed(r), c.names) << c.args[0] << (c.args.size() > 1 ? " " + c.args[1] : "");
    }
}

TEST(selection, filter_options) {
    // The bounds include their own day: /G06-15-95 keeps SMYTHE.TXT of 15 June and drops
    // SMITH.BAK.TXT of the 14th. In the last row /+D admits directories, but DOCS does not carry
    // the read-only attribute, so /ZR still leaves just NOTES.DOC.
    const selection_case cases[] = {
        {{"E:*.TXT", "/SL1000", "/SG1000"}, {"E:\\SMYTHE.TXT"}},
        {{"E:*.TXT", "/SL999"},
         {"E:\\123.TXT", "E:\\README.TXT", "E:\\SMITH.BAK.TXT", "E:\\readme.txt"}},
        {{"E:", "/ZR"}, {"E:\\DOCS\\NOTES.DOC"}},
        {{"E:", "/ZH"}, {}},
        {{"E:S*", "/G06-15-95"}, {"E:\\SMYTHE.TXT"}},
        {{"E:*.TXT", "/G06-15-95", "/L06-30-95"}, {"E:\\SMYTHE.TXT"}},
        {{"E:*.TXT", "/L12-31-95"},
         {"E:\\JONES.TXT", "E:\\README.TXT", "E:\\SMITH.BAK.TXT", "E:\\SMYTHE.TXT",
          "E:\\readme.txt"}},
        {{"E:", "/=06-14-95"}, {"E:\\SMITH.BAK.TXT"}},
        {{"E:*.TXT", "/G06-15-80"},
         {"E:\\123.TXT", "E:\\JONES.TXT", "E:\\README.TXT", "E:\\SMITH.BAK.TXT", "E:\\SMYTHE.TXT",
          "E:\\readme.txt"}},
        {{"E:\\DOCS\\*", "/W0"}, {"E:\\DOCS\\NOTES.DOC"}},  // 1 January 1995 was a Sunday
        {{"E:\\DOCS\\*", "/W1"}, {"E:\\DOCS\\MISSISSIPPI"}},
        {{"E:", "/+D", "/ZR"}, {"E:\\DOCS\\NOTES.DOC"}},
    };
    for (const auto& c : cases) {
        vek_env env;
        make_tree(env);
        run_result r = env.run(c.args);
        EXPECT_EQ(r.status, 0);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(listed(r), c.names) << shown;
    }
}

TEST(selection, subdirectories_match_by_full_path) {
    // Directories are matched by full path but files by name alone. So *OLD* finds the directory
    // E:\DOCS\OLD and not B.TXT inside it, although that file's path contains OLD too.
    const selection_case cases[] = {
        {{"E:*.*", "/+D"},
         {"E:\\DOCS", "E:\\DOCS\\A.TXT", "E:\\DOCS\\OLD", "E:\\DOCS\\OLD\\B.TXT"}},
        {{"E:DOCS", "/+D"}, {}},
        {{"E:*DOCS", "/+D"}, {"E:\\DOCS"}},
        {{"E:*OLD*", "/+D"}, {"E:\\DOCS\\OLD"}},
    };
    for (const auto& c : cases) {
        vek_env env;
        env.file("t/DOCS/A.TXT", 1);
        env.file("t/DOCS/OLD/B.TXT", 1);
        env.map_drive('E', "t");
        run_result r = env.run(c.args);
        std::vector<std::string> names = listed(r);
        // A directory's line may end in a backslash; compare the paths alone.
        for (std::string& n : names)
            if (n.size() > 3 && n.back() == '\\') n.pop_back();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.args[0];
    }
}

TEST(selection, date_options_echo_their_bounds) {
    vek_env env;
    make_tree(env);
    // Slashes are not accepted as date separators, so the /L bound stays unset and echoes as
    // 0-0-80. A three-digit year is accepted: 105 counts from 1900 and means 2005.
    run_result r = env.run({"E:S*", "/G06-15-95", "/L06/30/95", "/=12-25-105"});
    EXPECT_NE(r.err.find("Looking for file with dates Greater or Equal to 6-15-95\r\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Looking for file with dates Less or Equal to 0-0-80\r\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Looking for file with dates Equal to 12-25-105\r\n"), std::string::npos)
        << r.err;
    // The malformed /L alone refuses the request, and no file beginning with S is dated 25
    // December 2005 in any case.
    EXPECT_EQ(listed(r), std::vector<std::string>{});
}

TEST(selection, age_in_days) {
    vek_env env;
    // The ages 0, 3 and 9 days leave room around the limit of 6, so the result does not hinge on
    // the hour of the run. With /#2 alone, RECENT would be too old.
    env.file("t/TODAY", 1, days_ago(0));
    env.file("t/RECENT", 1, days_ago(3));
    env.file("t/OLDER", 1, days_ago(9));
    env.file("t/ANCIENT", 1, "1981-01-01 00:00:00");
    env.map_drive('E', "t");
    EXPECT_EQ(listed(env.run({"E:", "/#6"})),
              (std::vector<std::string>{"E:\\RECENT", "E:\\TODAY"}));
    // Ages add up: 2 and 4 days reach back as far as 6.
    EXPECT_EQ(listed(env.run({"E:", "/#2", "/#4"})),
              (std::vector<std::string>{"E:\\RECENT", "E:\\TODAY"}));
    // An age far before 1980 keeps everything; a huge one does no harm either.
    EXPECT_EQ(listed(env.run({"E:", "/#30000"})).size(), 4u);
    // This count does not fit in 32 bits. The run must still end normally and reach back past all
    // four files.
    run_result huge = env.run({"E:", "/#99999999999"});
    EXPECT_EQ(huge.status, 0);
    EXPECT_EQ(listed(huge).size(), 4u);
    // A negative age is no age: said, and the request refused.
    run_result negative = env.run({"E:", "/#-30"});
    // Status 2 and the empty listing belong together: after a bad value the search is not carried
    // out with the remaining options.
    EXPECT_EQ(negative.status, 2);
    EXPECT_TRUE(contains(negative.err, "Not a valid value: /#-30\r\n"));
    EXPECT_EQ(listed(negative).size(), 0u);
}

}  // namespace
