// The directory search below the walk: the open-directory budget, entries that
// vanish, other file systems and trees that move while they are walked.
#include "host/dir_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "host/drive_map.h"
#include "host/start_point.h"

namespace {

struct dir_search_fixture : ::testing::Test {
    std::string root;
    dir_walk walk;

    void SetUp() override {
        char tmpl[] = "/tmp/vek-dir-search-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        std::ofstream(root + "/vek.ini") << "[drives]\nE=tree\n[file-systems]\nE=HPFS\n";
        std::filesystem::create_directories(root + "/tree");
        host_load_drive_map(root + "/vek.ini");
    }
    void TearDown() override {
        dir_walk_end(walk);
        std::filesystem::remove_all(root);
    }
    void file(const std::string& rel) {
        std::filesystem::create_directories(
            std::filesystem::path(root + "/tree/" + rel).parent_path());
        std::ofstream(root + "/tree/" + rel) << "x";
    }

    // Walks everything below the search path as the walk does; the files seen as
    // paths. max_open records the most directories open at once.
    std::multiset<std::string> walk_all(const std::string& path, int& max_open) {
        std::multiset<std::string> seen;
        max_open = 0;
        dir_item item;
        file_entry entry;
        std::vector<std::string> shown{path};
        if (dir_walk_start(walk, path) != 0) return seen;
        for (;;) {
            max_open = std::max(max_open, walk.open_count);
            int rc = dir_walk_next(walk, item);
            if (rc != 0) {
                if (walk.depth == 1) break;
                dir_walk_leave(walk);
                shown.pop_back();
                continue;
            }
            entry.name.assign(item.name, item.name_len);
            entry.attributes = item.is_dir ? uint32_t{attr_directory} : 0;
            if (entry.name[0] == '.') continue;
            if (!item.is_dir) {
                seen.insert(shown.back() + "\\" + entry.name);
            } else if (dir_walk_enter(walk, entry) == 0) {
                shown.push_back(shown.back() + "\\" + entry.name);
            }
        }
        dir_walk_end(walk);
        return seen;
    }
};

}  // namespace

TEST_F(dir_search_fixture, budget_of_open_directories_holds_at_any_depth) {
    std::string rel;
    std::multiset<std::string> expected;
    std::string shown = "E:";
    for (int level = 0; level < 120; ++level) {
        rel += "d/";
        shown += "\\d";
        if (level % 7 == 0) {
            file(rel + "f");
            file(rel + "side/g");
            expected.insert(shown + "\\f");
            expected.insert(shown + "\\side\\g");
        }
    }
    walk.fd_budget = 3;
    int max_open = 0;
    EXPECT_EQ(walk_all("E:", max_open), expected);
    EXPECT_LE(max_open, 3);
}

TEST_F(dir_search_fixture, entry_that_vanishes_before_its_metadata_is_dropped) {
    file("gone");
    ASSERT_EQ(dir_walk_start(walk, "E:"), 0);
    dir_item item;
    file_entry entry;
    bool met = false;
    while (dir_walk_next(walk, item) == 0) {
        entry.name.assign(item.name, item.name_len);
        if (entry.name != "gone") continue;
        met = true;
        dir_walk_lazy_entry(walk, entry);
        ASSERT_EQ(unlink((root + "/tree/gone").c_str()), 0);
        EXPECT_EQ(entry_ensure_meta(entry), -1);
    }
    EXPECT_TRUE(met);
}

TEST_F(dir_search_fixture, subdirectory_on_another_device_is_passed_over) {
    file("sub/inner");
    ASSERT_EQ(dir_walk_start(walk, "E:"), 0);
    walk.start_dev ^= 1;  // as if the walk had started on another file system
    dir_item item;
    file_entry entry;
    int results = 0;
    while (dir_walk_next(walk, item) == 0) {
        entry.name.assign(item.name, item.name_len);
        if (entry.name != "sub") continue;
        ++results;
        EXPECT_EQ(dir_walk_enter(walk, entry), dir_pass_over);
    }
    EXPECT_EQ(results, 1);
    EXPECT_EQ(walk.depth, 1u);
}

TEST_F(dir_search_fixture, tree_moved_under_a_closed_level_ends_quietly) {
    file("a/b/c/d/f");
    file("a/later");
    walk.fd_budget = 3;
    ASSERT_EQ(dir_walk_start(walk, "E:\\a"), 0);
    dir_item item;
    file_entry entry;
    // Go down a\b\c\d; with three open at most, a is closed on the way.
    for (const char* name : {"b", "c", "d"}) {
        for (;;) {
            ASSERT_EQ(dir_walk_next(walk, item), 0);
            if (std::string(item.name) == name) break;
        }
        entry.name = name;
        ASSERT_EQ(dir_walk_enter(walk, entry), 0);
    }
    EXPECT_EQ(walk.levels[0].fd, -1);
    // b moves out of a: coming back, a cannot be found through b's "..".
    ASSERT_EQ(rename((root + "/tree/a/b").c_str(), (root + "/tree/b2").c_str()), 0);
    while (walk.depth > 1) {
        while (dir_walk_next(walk, item) == 0) {
        }
        dir_walk_leave(walk);
    }
    EXPECT_EQ(dir_walk_next(walk, item), dir_no_more_files);
}

TEST_F(dir_search_fixture, search_path_results) {
    file("Docs/x");
    struct {
        const char* path;
        int rc;
    } cases[] = {
        {"E:", 0},       {"e:\\DOCS", 0},    {"E:\\docs\\..\\Docs", 0}, {"E:\\..\\..", 0},
        {"E:\\none", 3}, {"E:\\Docs/..", 3}, {"E:\\Docs\\x", 3},        {"Q:", 15},
        {",:", 15},      {"", 15},
    };
    for (auto& c : cases) {
        EXPECT_EQ(dir_walk_start(walk, c.path), c.rc) << c.path;
    }
}
