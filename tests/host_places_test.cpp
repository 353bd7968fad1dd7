// Places typed on the host: items that begin with "./" or "../", or are "."
// or "..", searched from the current directory as the drive whose root holds
// them; and drives values below the home directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "vek_env.h"

namespace {

// E: is e/, F: is e/Docs (a root inside another); elsewhere/ is on no drive.
class host_places : public ::testing::Test {
   protected:
    void SetUp() override {
        env.file("e/TOP.TXT", 1, "2024-06-02 00:00:00");
        env.file("e/Docs/READ.TXT", 2, "2024-05-01 00:00:00");
        env.file("e/Docs/Sub/DEEP.TXT", 3, "2024-06-03 00:00:00");
        env.file("e/Docs/Sub/deep.c", 4);
        env.file("elsewhere/x/ALONE.TXT", 5);
        env.map_drive('E', "e");
        real_root = std::filesystem::canonical(env.root).string();
    }
    // Runs vek from the directory rel below the fixture root.
    run_result run_in(const std::string& rel, const std::vector<std::string>& args) {
        env.wrapper = {"sh", "-c", "cd '" + env.path(rel) + "' && exec \"$0\" \"$@\""};
        return env.run(args);
    }
    vek_env env;
    std::string real_root;
};

TEST_F(host_places, below_a_drive_searched_and_shown_as_that_drive) {
    const struct {
        const char* cwd;
        std::vector<std::string> args;
        const char* drive_lines;
        std::vector<std::string> listed;
    } cases[] = {
        {"e/Docs",
         {"./"},
         "Drives E will be searched.\r\nSearching drive E:\r\n",
         {"E:\\DOCS\\READ.TXT", "E:\\DOCS\\Sub\\DEEP.TXT", "E:\\DOCS\\Sub\\deep.c"}},
        {"e/Docs",
         {"."},
         "Drives E will be searched.\r\n",
         {"E:\\DOCS\\READ.TXT", "E:\\DOCS\\Sub\\DEEP.TXT", "E:\\DOCS\\Sub\\deep.c"}},
        // The current directory, files from 1 June 2024 on.
        {"e/Docs",
         {"/G06-01-2024", "./*.TXT"},
         "Searching drive E:\r\n",
         {"E:\\DOCS\\Sub\\DEEP.TXT"}},
        {"e/Docs/Sub",
         {"../*.txt"},
         "Searching drive E:\r\n",
         {"E:\\DOCS\\READ.TXT", "E:\\DOCS\\Sub\\DEEP.TXT"}},
        {"e/Docs/Sub",
         {".."},
         "Searching drive E:\r\n",
         {"E:\\DOCS\\READ.TXT", "E:\\DOCS\\Sub\\DEEP.TXT", "E:\\DOCS\\Sub\\deep.c"}},
        {"e/Docs/Sub",
         {"../.."},
         "Searching drive E:\r\n",
         {"E:\\Docs\\READ.TXT", "E:\\Docs\\Sub\\DEEP.TXT", "E:\\Docs\\Sub\\deep.c", "E:\\TOP.TXT"}},
        // Names found ignoring case, as every start point; shown upper case.
        {"e", {"./docs/SUB/*.C"}, "Searching drive E:\r\n", {"E:\\DOCS\\SUB\\deep.c"}},
        {"e/Docs", {"./Sub/../*.c"}, "Searching drive E:\r\n", {"E:\\DOCS\\Sub\\deep.c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cwd) + ": " + c.args.back());
        run_result r = run_in(c.cwd, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, c.drive_lines)) << r.err;
        std::vector<std::string> paths;
        for (const std::string& line : split_lines(r.out)) paths.push_back(line.substr(32));
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, c.listed);
    }
}

TEST_F(host_places, the_longest_root_holding_the_place_is_its_drive) {
    env.map_drive('F', "e/Docs");
    env.map_drive('G', "e/Docs/../Docs/Sub/..");  // the same root, written otherwise
    run_result r = run_in("e/Docs/Sub", {"/OF$P$F", "./"});
    EXPECT_TRUE(contains(r.err, "Drives F will be searched.\r\nSearching drive F:\r\n")) << r.err;
    EXPECT_EQ(lines_sorted(r.out),
              (std::vector<std::string>{"F:\\SUB\\DEEP.TXT", "F:\\SUB\\deep.c"}));
    r = run_in("e/Docs", {"/OF$P$F", "../*.TXT"});
    EXPECT_EQ(
        lines_sorted(r.out),
        (std::vector<std::string>{"E:\\Docs\\READ.TXT", "E:\\Docs\\Sub\\DEEP.TXT", "E:\\TOP.TXT"}));
}

TEST_F(host_places, below_no_drive_shown_as_the_host_path) {
    run_result r = run_in("elsewhere", {"/OF$P$F|$H", "./"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string host = real_root + "/elsewhere";
    EXPECT_EQ(r.out, host + "\\x\\ALONE.TXT|" + host + "/x/ALONE.TXT\n");
    EXPECT_TRUE(contains(r.err, "Drives  will be searched.\r\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "Searching drive")) << r.err;
}

TEST_F(host_places, a_place_that_is_not_there_is_said) {
    run_result r = run_in("e/Docs", {"./nowhere/*.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err,
                         "Searching drive E:\r\n"
                         "Cannot search E:\\DOCS\\NOWHERE (No such file or directory)\r\n"))
        << r.err;
    r = run_in("elsewhere", {"../elsewhere/none/"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(
        r.err, "Cannot search " + real_root + "/elsewhere/none (No such file or directory)\r\n"))
        << r.err;
    EXPECT_EQ(r.out, "");
}

// A name that matches several entries ignoring case is looked up in each of
// them until one holds the rest of the path: here case/ and Case/foo/ are dead ends.
TEST_F(host_places, every_case_variant_tried_until_the_path_is_found) {
    env.file("e/case/OTHER.TXT", 1);
    env.file("e/Case/foo/OTHER.TXT", 2);
    env.file("e/Case/Foo/Bar/FOUND.TXT", 3);
    const std::string found = real_root + "/e/Case/Foo/Bar/FOUND.TXT";
    for (const char* item : {"E:\\CASE\\FOO\\BAR\\", "./CASE/FOO/BAR/"}) {
        SCOPED_TRACE(item);
        run_result r = run_in("e", {"/OF$F|$H", item});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "FOUND.TXT|" + found + "\n");
    }
}

// Only an item that begins so is a host place: others keep their meaning.
TEST_F(host_places, other_items_keep_their_meaning) {
    run_result r = run_in("e/Docs", {"/OF$P$F", ".TXT", "E:.\\DOCS\\SUB\\*.C"});
    EXPECT_EQ(r.out, "E:.\\DOCS\\SUB\\deep.c\n");
    EXPECT_TRUE(contains(r.err, "Drives E will be searched.\r\nSearching drive E:\r\n"));
}

TEST_F(host_places, drives_below_the_home_directory) {
    env.file("home/me/proj/P.TXT", 1);
    env.env["HOME"] = env.path("home/me");
    env.profile_text = "[drives]\nH=~\nP=~/proj\nQ=~x\n";
    run_result r = env.run({"/OF$P$F|$H", "H:*.TXT", "P:", "Q:"});
    const std::string home = env.path("home/me");
    EXPECT_EQ(split_lines(r.out),
              (std::vector<std::string>{"H:\\proj\\P.TXT|" + home + "/proj/P.TXT",
                                        "P:\\P.TXT|" + home + "/proj/P.TXT"}));
    // "~x" is no home: a name beside the profile, which is not there.
    EXPECT_TRUE(contains(r.err, "Cannot search Q: (no such drive)\r\n")) << r.err;
}

}  // namespace
