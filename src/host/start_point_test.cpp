// Listing file names resolved through the drive map.
#include "host/start_point.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/drive_map.h"

TEST(start_point, listing_names_through_the_map) {
    char tmpl[] = "/tmp/vek-start-point-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::filesystem::create_directories(dir + "/My Tree/Lists");
    drive_table table;
    table.letters['E' - 'A'] = {dir + "/My Tree", "HPFS"};
    host_load_drive_map(table);
    // Directory names match ignoring case and come back as stored, while the file name keeps its
    // typed case: e:\LISTS\Out.Lst gives My Tree/Lists/Out.Lst. A directory that is not found
    // stays as typed, and ".." stops at the drive's root, so E:\..\..\x gives My Tree/x.
    struct {
        const char* name;
        bool ok;
        std::string host_path;
    } cases[] = {
        {"e:\\LISTS\\Out.Lst", true, dir + "/My Tree/Lists/Out.Lst"},
        {"E:/lists/out", true, dir + "/My Tree/Lists/out"},
        {"E:Run.txt", true, dir + "/My Tree/Run.txt"},
        {"E:\\NoSuch\\x", true, dir + "/My Tree/NoSuch/x"},
        {"E:\\..\\..\\x", true, dir + "/My Tree/x"},
        {"Q:\\x", false, ""},
        {"out/list.txt", true, "out/list.txt"},
        {"", true, ""},
    };
    for (auto& c : cases) {
        std::string host_path;
        EXPECT_EQ(host_listing_path(c.name, host_path), c.ok) << c.name;
        // For a name that fails, the path is not checked; its empty string is only a filler.
        if (c.ok) {
            EXPECT_EQ(host_path, c.host_path) << c.name;
        }
    }
    std::filesystem::remove_all(dir);
}

namespace {

// A fresh directory below /tmp holding the given directories (made in that
// order), mapped as drive E.
std::string case_tree(const std::vector<std::string>& dirs) {
    char tmpl[] = "/tmp/vek-start-point-XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    for (const std::string& d : dirs) {
        std::filesystem::create_directories(std::string(tmpl) + "/" + d);
    }
    drive_table table;
    table.letters['E' - 'A'] = {tmpl, "HPFS"};
    host_load_drive_map(table);
    return tmpl;
}

// The number of descriptors open in this process.
size_t open_descriptors() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

}  // namespace

TEST(start_point, every_case_variant_tried_until_a_full_path_is_found) {
    // Deeper than the lookup keeps directories open for: its variants read ahead.
    std::string deep;
    std::string deep_typed;
    for (int i = 0; i < 20; ++i) {
        deep += "l" + std::to_string(i) + "/";
        deep_typed += "L" + std::to_string(i) + "\\";
    }
    const size_t descriptors = open_descriptors();
    const struct {
        std::vector<std::string> dirs;
        std::string typed;
        std::string stored;  // "" when not found
    } cases[] = {
        // The first variant in directory order is a dead end, whichever it is.
        {{"case", "Case/FOO"}, "CASE\\FOO", "Case/FOO"},
        {{"Case/FOO", "case"}, "CASE\\FOO", "Case/FOO"},
        {{"cASE", "case", "Case/FOO", "CAse"}, "CASE\\FOO", "Case/FOO"},
        // The exact spelling wins over variants that are full paths too...
        {{"Case/FOO", "CASE/FOO", "case/FOO"}, "CASE\\FOO", "CASE/FOO"},
        {{"case/FOO", "case/foo", "Case/foo"}, "case\\foo", "case/foo"},
        // ...but gives way when it is a dead end.
        {{"CASE", "case/FOO"}, "CASE\\FOO", "case/FOO"},
        // Dead ends at two levels, in both orders.
        {{"one/two", "One/two", "One/Two/three"}, "ONE\\TWO\\THREE", "One/Two/three"},
        {{"One/Two/three", "One/two", "one/two"}, "ONE\\TWO\\THREE", "One/Two/three"},
        {{"one/Two/x", "ONE/two/Three", "One/TWO"}, "one\\two\\three", "ONE/two/Three"},
        {{"case", "Case", "CASE/foo"}, "CASE\\FOO\\BAR", ""},
        {{"case", "Case"}, "CASE\\FOO", ""},
        {{deep + "case", deep + "Case/FOO", deep + "cAse"},
         deep_typed + "CASE\\FOO",
         deep + "Case/FOO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string dir = case_tree(c.dirs);
        ASSERT_FALSE(dir.empty());
        std::string host_dir;
        std::string typed = "E:\\" + c.typed;
        int rc = host_search_path_dir(typed, host_dir);
        if (!c.stored.empty()) {
            EXPECT_EQ(rc, dir_ok);
            EXPECT_EQ(host_dir, dir + "/" + c.stored);
            // Listing file names share the lookup: the file name is kept as typed.
            std::string listing;
            EXPECT_TRUE(host_listing_path(typed + "\\Out.Lst", listing));
            EXPECT_EQ(listing, dir + "/" + c.stored + "/Out.Lst");
        } else {
            EXPECT_EQ(rc, dir_path_not_found);
        }
        std::filesystem::remove_all(dir);
    }
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(start_point, case_variants_tried_at_most_the_cap) {
    // 100 spellings of "abcdefg", none of them the one typed: that one takes
    // the first try, the variants in directory order the rest.
    std::vector<std::string> dirs;
    for (unsigned bits = 0; dirs.size() < 100; ++bits) {
        std::string name = "abcdefg";
        for (size_t i = 0; i < name.size(); ++i) {
            if (bits & (1u << i)) name[i] = static_cast<char>(name[i] - 'a' + 'A');
        }
        if (name != "ABCDEFG") dirs.push_back(name);
    }
    std::string dir = case_tree(dirs);
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> order;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        order.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(order.size(), 100u);
    const size_t last_tried = host_nocase_tries - 2;
    std::string host_dir;
    std::filesystem::create_directory(dir + "/" + order[last_tried] + "/FOO");
    EXPECT_EQ(host_search_path_dir("E:\\ABCDEFG\\FOO", host_dir), dir_ok);
    EXPECT_EQ(host_dir, dir + "/" + order[last_tried] + "/FOO");
    std::filesystem::rename(dir + "/" + order[last_tried] + "/FOO",
                            dir + "/" + order[last_tried + 1] + "/FOO");
    EXPECT_EQ(host_search_path_dir("E:\\ABCDEFG\\FOO", host_dir), dir_path_not_found);
    std::filesystem::remove_all(dir);
}
