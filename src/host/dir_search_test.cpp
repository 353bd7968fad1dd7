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

// Tests the directory search on real trees built in a fresh temporary directory, with drive E
// mapped to its tree subdirectory. The tests act as a caller would: take entries until a non-zero
// code, enter subdirectories, climb back, end the walk. The first group uses the fixture's own
// walk. The read-ahead group runs local walks with several threads and compares them with a
// one-thread walk, or counts open descriptors before and after. The host's directory order is not
// fixed, so entries are matched as a multiset, by name, or between two walks of one unchanged
// tree.
struct dir_search_fixture : ::testing::Test {
    std::string root;
    dir_walk walk;

    void SetUp() override {
        char tmpl[] = "/tmp/vek-dir-search-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        std::ofstream(root + "/vek.ini") << "[drives]\nE=tree\n[file-systems]\nE=HPFS\n";
        std::filesystem::create_directories(root + "/tree");
        drive_table drives;
        drives.letters['E' - 'A'] = {root + "/tree", "HPFS"};
        host_load_drive_map(drives);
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
        // A multiset, so that an entry handed out twice, say after a reopened directory resumed at
        // the wrong offset, makes the comparison fail.
        std::multiset<std::string> seen;
        max_open = 0;
        dir_item item;
        file_entry entry;
        // Kept in step with walk.levels: pushed only after a successful enter, popped with each
        // leave, so the last element is the path of the current directory.
        std::vector<std::string> shown{path};
        if (dir_walk_start(walk, path) != 0) return seen;
        for (;;) {
            max_open = std::max(max_open, walk.open_count);
            int rc = dir_walk_next(walk, item);
            // The end and an error are treated alike. At depth 1 there is no parent to go back to,
            // so the walk is over.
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

// Levels 0, 7, 14 up to 119 of the chain hold two files each: 18 levels, 36 expected paths. The
// side directories make the walk leave one child and carry on in the parent, which must also work
// in parents closed to stay within three open directories.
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

// The order matters: the entry is set up for lazy reading, then unlinked, and only then is its
// metadata asked for, so the lookup finds nothing and gives -1.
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
    // Flipping the lowest bit yields a value that differs from the true device, 42 becoming 43 for
    // example. Done after dir_walk_start, so the start cannot overwrite it.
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

// Four levels, a to d, against a budget of three make the walk close a. After the rename, the ".."
// of b leads to tree, whose inode is not that of a. Whatever was still unread in a, perhaps later,
// is given up with the ordinary end code, not an error.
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

// 0 means the search can start, 3 that the path leads to no directory, 15 that no mapped drive is
// named. A ".." at the root stays there. "Docs/.." is not split at the slash: if it were, it would
// lead back to the root and give 0.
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

// The walk with directories read ahead by threads: the same entries, in the
// same order, with the same metadata as the walk that reads everything itself.
namespace {

// The two extremes of wants_meta. The choice may change when metadata is fetched but not what the
// walk reports.
int meta_for_all(const char*, size_t) {
    return 1;
}
int meta_for_none(const char*, size_t) {
    return 0;
}

// Iterating /proc/self/fd opens a descriptor that is counted too. It adds the same to each call,
// so only the difference between two counts has a meaning.
int open_descriptors() {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++count;
    }
    return count;
}

struct read_ahead_fixture : dir_search_fixture {
    // Every entry in walk order: path, kind, and for files what the listing shows.
    std::vector<std::string> walk_in_order(int threads, wants_meta_fn wants, int budget = 0) {
        dir_walk fresh;
        fresh.threads = threads;
        fresh.wants_meta = wants;
        fresh.fd_budget = budget;
        std::vector<std::string> seen;
        std::vector<std::string> shown{"E:"};
        dir_item item;
        file_entry entry;
        if (dir_walk_start(fresh, "E:") != 0) return seen;
        for (;;) {
            int rc = dir_walk_next(fresh, item);
            if (rc != 0) {
                if (fresh.depth == 1) break;
                dir_walk_leave(fresh);
                shown.pop_back();
                continue;
            }
            // Reset each time: if a metadata read fails, the line must show defaults and not the
            // size or date of the entry before.
            entry = file_entry{};
            entry.name.assign(item.name, item.name_len);
            entry.attributes = item.is_dir ? uint32_t{attr_directory} : 0;
            std::string path = shown.back() + "\\" + entry.name;
            if (entry.name[0] == '.') continue;
            if (!item.is_dir) {
                dir_walk_lazy_entry(fresh, entry);
                int got = entry_ensure_meta(entry);
                seen.push_back(path + " " + std::to_string(got) + " " + std::to_string(entry.size) +
                               " " + std::to_string(entry.write_date) + " " +
                               std::to_string(entry.write_time) + " " +
                               std::to_string(entry.attributes));
            } else {
                int rc_enter = dir_walk_enter(fresh, entry);
                // The code is noted even when the directory was not entered, so an unreadable one
                // is compared too.
                seen.push_back(path + " dir " + std::to_string(rc_enter));
                if (rc_enter == 0) shown.push_back(path);
            }
        }
        dir_walk_end(fresh);
        return seen;
    }
    void sized(const std::string& rel, size_t bytes, int64_t mtime) {
        file(rel);
        std::string path = root + "/tree/" + rel;
        // The file holds one byte so far; truncate shrinks or extends it. The times are set last
        // because truncate itself changes the modification time.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
};

}  // namespace

TEST_F(read_ahead_fixture, threads_see_what_one_thread_sees) {
    // Wide and deep: more subdirectories than the window, a directory larger
    // than one batch, a chain deeper than directories are read ahead, dot
    // names, links, read-only files and an unreadable directory.
    for (int d = 0; d < 150; ++d) {
        std::string dir = "wide/d" + std::to_string(d) + "/";
        // Sizes and dates differ between directories, so metadata attached to the wrong entry
        // shows up: d2 has 74 bytes, d3 has 111 and is a day newer.
        sized(dir + "f.c", static_cast<size_t>(d) * 37, 500000000 + d * 86400);
        if (d % 10 == 0) sized(dir + "sub/deeper/g.h", 5, 600000000);
    }
    for (int i = 0; i < 2500; ++i)
        sized("big/" + std::string(40, 'n') + std::to_string(i), static_cast<size_t>(i), 700000000);
    std::string chain;
    for (int level = 0; level < 45; ++level) {
        chain += "c/";
        sized(chain + "leaf", static_cast<size_t>(level), 800000000);
    }
    sized(".hidden/inside", 1, 900000000);
    sized("ro", 9, 900000000);
    ASSERT_EQ(chmod((root + "/tree/ro").c_str(), 0444), 0);
    ASSERT_EQ(symlink("wide", (root + "/tree/link").c_str()), 0);
    std::filesystem::create_directories(root + "/tree/shut/inner");
    ASSERT_EQ(chmod((root + "/tree/shut").c_str(), 0), 0);

    std::vector<std::string> one = walk_in_order(1, meta_for_all);
    // Guards against comparing short lists. The tree gives 346 lines for wide, 2501 for big, 90
    // for the chain and one each for ro, link and shut: 2940, plus one for inner if the process
    // may enter shut despite its mode.
    ASSERT_GT(one.size(), 2800u);
    int before = open_descriptors();
    for (auto wants : {meta_for_all, meta_for_none}) {
        EXPECT_EQ(walk_in_order(4, wants), one);
        EXPECT_EQ(walk_in_order(3, wants, 3), one) << "with three directories open at most";
    }
    EXPECT_EQ(open_descriptors(), before) << "read-ahead left a directory open";
    // Access is given back so that TearDown can empty and remove shut.
    chmod((root + "/tree/shut").c_str(), 0755);
}

TEST_F(read_ahead_fixture, walk_ended_halfway_closes_what_was_read_ahead) {
    for (int d = 0; d < 40; ++d) file("d" + std::to_string(d) + "/x/y/f");
    int before = open_descriptors();
    dir_walk fresh;
    fresh.threads = 4;
    fresh.wants_meta = meta_for_all;
    ASSERT_EQ(dir_walk_start(fresh, "E:"), 0);
    dir_item item;
    file_entry entry;
    // Into the first subdirectory only, then the walk is ended.
    while (dir_walk_next(fresh, item) == 0) {
        entry.name.assign(item.name, item.name_len);
        if (item.is_dir && dir_walk_enter(fresh, entry) == 0) break;
    }
    // The start directory and one child. Siblings may have been read ahead without being entered,
    // and dir_walk_end has to give their descriptors back as well.
    EXPECT_EQ(fresh.depth, 2u);
    dir_walk_end(fresh);
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(read_ahead_fixture, tree_moved_under_the_read_ahead_ends_quietly) {
    for (int d = 0; d < 20; ++d) file("a/b" + std::to_string(d) + "/c/d/f");
    int before = open_descriptors();
    dir_walk fresh;
    fresh.threads = 4;
    fresh.wants_meta = meta_for_all;
    fresh.fd_budget = 3;
    ASSERT_EQ(dir_walk_start(fresh, "E:\\a"), 0);
    dir_item item;
    file_entry entry;
    // Down to a\bN\c\d, which closes a; then bN moves away and the walk climbs back.
    for (int level = 0; level < 3; ++level) {
        for (;;) {
            ASSERT_EQ(dir_walk_next(fresh, item), 0);
            if (item.is_dir) break;
        }
        entry.name.assign(item.name, item.name_len);
        ASSERT_EQ(dir_walk_enter(fresh, entry), 0);
        // Moved right after it is entered, before the walk enters c and d: the walk goes on from
        // the open directory, so the descent does not depend on the old name.
        if (level == 0) {
            std::string moved = root + "/tree/a/" + entry.name;
            ASSERT_EQ(rename(moved.c_str(), (root + "/tree/gone").c_str()), 0);
        }
    }
    while (fresh.depth > 1) {
        while (dir_walk_next(fresh, item) == 0) {
        }
        dir_walk_leave(fresh);
    }
    // Only one of the twenty subdirectories was entered. The others, read ahead or not, are given
    // up together with a, which can no longer be reopened.
    EXPECT_EQ(dir_walk_next(fresh, item), dir_no_more_files);
    dir_walk_end(fresh);
    EXPECT_EQ(open_descriptors(), before);
}
