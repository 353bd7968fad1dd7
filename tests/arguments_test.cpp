// How each argument a Linux user types is read: a host place (from the root
// when its first name is an entry of "/", or from the current directory when
// it holds a "/"), an option, or a word beginning with "-", which is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vek_env.h"

namespace {

// E: is e/, run from e/ itself.
class arguments : public ::testing::Test {
   protected:
    void SetUp() override {
        env.file("e/TOP.TXT", 1);
        env.file("e/-notes.txt", 2);
        env.file("e/Docs/READ.TXT", 3);
        env.file("e/Docs/Sub/DEEP.TXT", 4);
        env.map_drive('E', "e");
        env.wrapper = {"sh", "-c", "cd '" + env.path("e") + "' && exec \"$0\" \"$@\""};
    }
    vek_env env;
};

// A name of the root directory that is no directory (a file or a link), or "".
std::string root_non_directory() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/", ec)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_directory(ec) || entry.is_symlink(ec)) {
            if (name.find_first_of("/\\:") == std::string::npos) return name;
        }
    }
    return {};
}

TEST_F(arguments, each_is_read_as_a_linux_user_means_it) {
    const std::string docs = env.path("e/Docs");
    const std::vector<std::string> all_docs = {"E:\\DOCS\\READ.TXT", "E:\\DOCS\\Sub\\DEEP.TXT"};
    const std::vector<std::string> sub = {"E:\\DOCS\\SUB\\DEEP.TXT"};
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;  // in the messages
        std::vector<std::string> listed;
    } cases[] = {
        // Places from the root: a directory is searched as that directory,
        // else the last name is the file-spec; "\" separates names as "/" does.
        {{docs}, 0, "Drives E will be searched.\r\nSearching drive E:\r\n", all_docs},
        {{docs + "/"}, 0, "Searching drive E:\r\n", all_docs},
        {{docs + "/*.TXT"}, 0, "", all_docs},
        {{docs + "/READ.TXT"}, 0, "", {"E:\\DOCS\\READ.TXT"}},
        {{docs + "\\Sub"}, 0, "", sub},
        {{env.path("e/docs/SUB")}, 0, "", sub},  // names found ignoring case
        // Places from the current directory: a "/" after the first character.
        {{"Docs/"}, 0, "Searching drive E:\r\n", all_docs},
        {{"Docs/*.txt"}, 0, "", all_docs},
        {{"./Docs"}, 0, "", all_docs},
        {{"Docs/Sub"}, 0, "", sub},
        {{"./-notes.txt"}, 0, "", {"E:\\-notes.txt"}},
        // Without a "/", an item keeps its meaning: the file-spec SUB below \DOCS.
        {{"Docs\\Sub"}, 0, "Drives E will be searched.\r\n", {}},
        {{"E:-notes.txt"}, 0, "", {"E:\\-notes.txt"}},
        // Options: no first name of the root spelled so, or an option word.
        {{"/T", "E:TOP.TXT"}, 0, "Totals will be produced.\r\n", {"E:\\TOP.TXT"}},
        {{"/TMP", "E:TOP.TXT"}, 0, "Totals will be produced.\r\n", {"E:\\TOP.TXT"}},
        {{"/SG1M", "E:"}, 0, "Look for files with sizes Greater than or Equal to 1M.\r\n", {}},
        {{"/FILE" + env.path("list.txt"), "E:TOP.TXT"},
         0,
         "Listing will go to " + env.path("list.txt") + "\r\n",
         {}},
        {{"/PRE/bin/false", "E:TOP.TXT"},
         0,
         "PRE-COMMAND /bin/false ENDED with a non zero return code\r\n",
         {"E:\\TOP.TXT"}},
        // Words that begin with "-" are refused, and nothing is searched.
        {{"-v", "E:"}, 2, "Unknown option -V\r\n", {}},
        {{"-name", "*.TXT"}, 2, "Unknown option -NAME\r\n", {}},
        {{"--colour", "E:"}, 2, "Unknown option --COLOUR\r\n", {}},
        {{"-", "E:"}, 2, "Unknown option -\r\n", {}},
        {{"/usr/share/doc", "-h"}, 2, "Search not started", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("/OF$P$F");
        SCOPED_TRACE(c.args.front());
        run_result r = env.run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.said)) << r.err;
        EXPECT_EQ(lines_sorted(r.out), c.listed);
        EXPECT_FALSE(contains(r.err, "Unknown option /")) << r.err;
    }
    // The template after a bare /OF is a template whatever it holds.
    EXPECT_EQ(env.run({"/OF", "/tmp", "E:TOP.TXT"}).out, "/TMP\n");
}

// A place is never read as an option by its second letter, and a root entry
// that is a file names a place too; a refused request shows how each was read.
TEST_F(arguments, places_from_the_root_are_never_options) {
    std::vector<std::string> places = {"/tmp/x", "/dev", "/usr/", "/etc/", "/usr/share/doc"};
    std::string file = root_non_directory();
    if (!file.empty()) places.push_back("/" + file);
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        run_result r = env.run({place, "/X"});
        EXPECT_EQ(r.status, 2);
        // Said once, for /X alone: the place is no option, nor read as one.
        EXPECT_EQ(r.err.find("Unknown option "), r.err.find("Unknown option /X\r\n")) << r.err;
        EXPECT_EQ(r.err.rfind("Unknown option "), r.err.find("Unknown option /X\r\n")) << r.err;
        EXPECT_FALSE(contains(r.err, "Totals will")) << r.err;
        EXPECT_FALSE(contains(r.err, "Only directories")) << r.err;
        EXPECT_FALSE(contains(r.err, "Not a valid value")) << r.err;
    }
}

// An item whose drive list is empty names nothing to search: said, status 1.
TEST_F(arguments, an_empty_drive_list_is_said) {
    for (const char* item : {":x", ":\\DIR\\"}) {
        run_result r = env.run({item});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "Cannot search " + std::string(item[1] == 'x' ? ":X" : item) +
                                        " (no drive named)\r\n"))
            << r.err;
    }
}

// At every name of a start point an entry spelled exactly as typed wins over
// one that only equals it ignoring case; a name spelled in no entry's case is
// still found ignoring case.
TEST_F(arguments, the_exact_name_as_typed_wins) {
    env.file("e/Case/Foo/IN_FOO", 1);
    env.file("e/Case/foo/in_foo", 2);
    const struct {
        std::string item;
        std::vector<std::string> listed;
    } cases[] = {
        {"E:\\Case\\foo\\", {"E:\\CASE\\FOO\\in_foo"}},
        {"E:\\Case\\Foo\\", {"E:\\CASE\\FOO\\IN_FOO"}},
        {"E:Case\\foo\\*", {"E:CASE\\FOO\\in_foo"}},
        {"./Case/foo", {"E:\\CASE\\FOO\\in_foo"}},
        {env.path("e/Case/Foo/"), {"E:\\CASE\\FOO\\IN_FOO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(lines_sorted(env.run({"/OF$P$F", c.item}).out), c.listed);
    }
    // No entry spelled FOO: one of the two, found ignoring case.
    std::vector<std::string> either = lines_sorted(env.run({"/OF$F", "E:\\CASE\\FOO\\"}).out);
    EXPECT_EQ(either.size(), 1u);
}

// A typed start point deeper than the longest path the system opens whole
// is still found and searched.
TEST_F(arguments, a_start_point_past_the_longest_path_is_searched) {
    env.dir("e/deep");
    int fd = open(env.path("e/deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string item = "E:\\deep";
    for (int level = 0; level < 2100; ++level) {
        fd = make_dir_below(fd, "d");
        ASSERT_GE(fd, 0);
        item += "\\d";
    }
    int file = openat(fd, "BOTTOM.TXT", O_WRONLY | O_CREAT, 0644);
    close(file);
    close(fd);
    run_result r = env.run({"/OF$F", item + "\\"});
    EXPECT_EQ(std::system(("rm -rf '" + env.path("e/deep") + "'").c_str()), 0);  // any depth
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
    EXPECT_EQ(r.out, "BOTTOM.TXT\n");
}

}  // namespace
