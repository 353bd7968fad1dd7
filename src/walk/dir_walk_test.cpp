// The walk's engine: the open-directory budget, entries that vanish, other
// file systems, trees that move while they are walked, and the read-ahead.
#include "walk/dir_walk_test.h"

#include <gtest/gtest.h>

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
    walk.budget.limit = 3;
    int max_open = 0;
    EXPECT_EQ(walk_all("E:", max_open), expected);
    EXPECT_LE(max_open, 3);
}

TEST_F(dir_search_fixture, entry_that_vanishes_before_its_metadata_is_dropped) {
    file("gone");
    ASSERT_EQ(dir_walk_start(walk, "E:", alone), 0);
    dir_item item;
    bool met = false;
    while (dir_walk_next(walk, item) == 0) {
        if (std::string(item.name) != "gone") continue;
        met = true;
        ASSERT_EQ(unlink((root + "/tree/gone").c_str()), 0);
        raw_meta meta;
        EXPECT_EQ(dir_read_meta(dir_walk_open_fd(walk), item.name, meta), -1);
    }
    EXPECT_TRUE(met);
}

TEST_F(dir_search_fixture, subdirectory_on_another_device_is_passed_over) {
    file("sub/inner");
    ASSERT_EQ(dir_walk_start(walk, "E:", alone), 0);
    walk.start_dev ^= 1;  // as if the walk had started on another file system
    dir_item item;
    int results = 0;
    while (dir_walk_next(walk, item) == 0) {
        if (std::string(item.name) != "sub") continue;
        ++results;
        EXPECT_EQ(dir_walk_enter(walk, "sub").outcome, subdir_outcome::pass_over);
    }
    EXPECT_EQ(results, 1);
    EXPECT_EQ(walk.depth, 1u);
}

TEST_F(dir_search_fixture, tree_moved_under_a_closed_level_reads_on_where_it_is_found) {
    file("a/b/c/d/f");
    file("a/later");
    walk.budget.limit = 3;
    ASSERT_EQ(dir_walk_start(walk, "E:\\a", alone), 0);
    dir_item item;
    // Go down a\b\c\d; with three open at most, a is closed on the way.
    for (const char* name : {"b", "c", "d"}) {
        for (;;) {
            ASSERT_EQ(dir_walk_next(walk, item), 0);
            if (std::string(item.name) == name) break;
        }
        ASSERT_EQ(dir_walk_enter(walk, name).outcome, subdir_outcome::entered);
    }
    EXPECT_EQ(walk.levels[0].dir.fd.get(), -1);
    // b moves out of a: coming back, a cannot be found through b's "..", but
    // is still where the walk started, and is read on from where it was left.
    ASSERT_EQ(rename((root + "/tree/a/b").c_str(), (root + "/tree/b2").c_str()), 0);
    while (walk.depth > 1) {
        while (dir_walk_next(walk, item) == 0) {
        }
        dir_walk_leave(walk);
    }
    while (dir_walk_next(walk, item) == 0) {
        EXPECT_TRUE(std::string(item.name) == "later" || is_self_or_parent(item.name))
            << item.name << " handed out twice";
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
        EXPECT_EQ(dir_walk_start(walk, c.path, alone), c.rc) << c.path;
    }
}

// The walk with directories read ahead by threads: the same entries, in the
// same order, with the same metadata as the walk that reads everything itself.

TEST_F(read_ahead_fixture, threads_see_what_one_thread_sees) {
    // Wide and deep: more subdirectories than the window, a directory larger
    // than one batch, a chain deeper than directories are read ahead, dot
    // names (entered, or with skip passed over), links, read-only files and
    // an unreadable directory.
    for (int d = 0; d < 150; ++d) {
        std::string dir = "wide/d" + std::to_string(d) + "/";
        sized(dir + "f.c", static_cast<size_t>(d) * 37, 500000000 + d * 86400);
        if (d % 10 == 0) sized(dir + "sub/deeper/g.h", 5, 600000000);
        if (d % 15 == 0) sized(dir + ".cache/in/.h", 2, 600000000);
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

    int before = open_descriptors();
    for (int skip : {0, 1}) {
        SCOPED_TRACE(skip ? "dot-names passed over" : "dot-names walked");
        dir_walk_options one_thread = alone;
        one_thread.skip_dot_names = skip;
        std::vector<std::string> one = walk_in_order(one_thread);
        ASSERT_GT(one.size(), 2800u);
        int dot_entries = 0;
        for (const std::string& seen : one) dot_entries += seen.find("\\.") != std::string::npos;
        // .hidden and its file; ten .cache, each with in and in\.h.
        EXPECT_EQ(dot_entries, skip ? 0 : 2 + 10 * 3);
        for (bool want_all : {true, false}) {
            EXPECT_EQ(walk_in_order(threaded(4, want_all, skip)), one);
            // Few descriptors: the read-ahead gives back what it holds, never
            // more than the budget is open; below 32 the walk reads alone.
            for (int budget : {3, 4, 6, 32, 40}) {
                int most_held = 0;
                EXPECT_EQ(walk_in_order(threaded(3, want_all, skip), budget, &most_held), one)
                    << "with " << budget << " directories open at most";
                EXPECT_LE(most_held, budget);
            }
        }
    }
    EXPECT_EQ(open_descriptors(), before) << "read-ahead left a directory open";
    chmod((root + "/tree/shut").c_str(), 0755);
}

TEST_F(read_ahead_fixture, threads_start_only_once_there_is_work_to_run_ahead_on) {
    // A chain of single subdirectories gives the threads nothing to read
    // ahead: the walk reads it alone and starts none. A second subdirectory
    // beside the chain does.
    std::string chain;
    for (int level = 0; level < 40; ++level) {
        chain += "c/";
        sized(chain + "leaf", static_cast<size_t>(level), 800000000);
    }
    std::vector<std::string> one = walk_in_order(alone);
    int threads_before = entries_of("/proc/self/task");
    auto threads_while_held = [&](int* threads) {
        dir_walk fresh;
        walk_tree(
            fresh, "E:", threaded(4, true), [] {}, [](const std::string&, const dir_item&) {},
            [](const std::string&, const dir_enter&) {});
        *threads = entries_of("/proc/self/task");  // the threads live as long as the walk
    };
    int threads = 0;
    EXPECT_EQ(walk_in_order(threaded(4, true)), one);
    threads_while_held(&threads);
    EXPECT_EQ(threads, threads_before);
    sized("c/side/leaf", 1, 800000000);
    threads_while_held(&threads);
    EXPECT_GT(threads, threads_before);
}

TEST_F(read_ahead_fixture, trees_of_empty_directories_read_by_fewer_threads_list_the_same) {
    // Nearly empty directories leave most threads asleep; a full directory
    // now and then wakes them all again.
    for (int p = 0; p < 12; ++p) {
        std::string parent = "p" + std::to_string(p) + "/";
        for (int e = 0; e < 300; ++e)
            std::filesystem::create_directories(root + "/tree/" + parent + "e" + std::to_string(e));
        for (int f = 0; f < 40; ++f)
            file(parent + "e" + std::to_string(p * 7) + "/f" + std::to_string(f));
    }
    std::vector<std::string> one = walk_in_order(alone);
    for (int budget : {0, 12, 32}) {
        for (int threads : {9, 16}) {
            EXPECT_EQ(walk_in_order(threaded(threads, true), budget), one)
                << threads << " threads, budget " << budget;
        }
    }
}

TEST_F(read_ahead_fixture, no_more_threads_read_than_leave_a_processor_to_the_walk) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 3) GTEST_SKIP() << "needs three processors";
    cpu_set_t three;
    CPU_ZERO(&three);
    for (int cpu = 0, taken = 0; taken < 3; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &three);
            ++taken;
        }
    }
    for (int d = 0; d < 20; ++d) file("d" + std::to_string(d) + "/x/f");
    std::vector<std::string> one = walk_in_order(alone);
    ASSERT_EQ(sched_setaffinity(0, sizeof three, &three), 0);
    // The threads end with their walk; counted after one, so that whatever
    // else the process starts on the way (a sanitizer's own) runs already.
    std::vector<std::string> seen = walk_in_order(threaded(16, true));
    int before = entries_of("/proc/self/task");
    int during = 0;
    {
        dir_walk fresh;
        walk_tree(
            fresh, "E:", threaded(16, true), [] {}, [](const std::string&, const dir_item&) {},
            [](const std::string&, const dir_enter&) {});
        during = entries_of("/proc/self/task");  // the threads live as long as the walk
    }
    sched_setaffinity(0, sizeof allowed, &allowed);
    EXPECT_EQ(seen, one);
    EXPECT_LE(during - before, 2) << "three processors: two reading threads and the walk";
}

TEST_F(read_ahead_fixture, walk_ended_halfway_closes_what_was_read_ahead) {
    for (int d = 0; d < 40; ++d) file("d" + std::to_string(d) + "/x/y/f");
    int before = open_descriptors();
    dir_walk fresh;
    ASSERT_EQ(dir_walk_start(fresh, "E:", threaded(4, true)), 0);
    dir_item item;
    // Into the first subdirectory only, then the walk is ended.
    while (dir_walk_next(fresh, item) == 0) {
        if (item.is_dir && !is_self_or_parent(item.name) &&
            dir_walk_enter(fresh, item.name).outcome == subdir_outcome::entered)
            break;
    }
    EXPECT_EQ(fresh.depth, 2u);
    dir_walk_end(fresh);
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(read_ahead_fixture, tree_moved_under_the_read_ahead_ends_quietly_and_closes_all) {
    for (int d = 0; d < 20; ++d) file("a/b" + std::to_string(d) + "/c/d/f");
    int before = open_descriptors();
    dir_walk fresh;
    fresh.budget.limit = 32;
    ASSERT_EQ(dir_walk_start(fresh, "E:\\a", threaded(4, true)), 0);
    ASSERT_TRUE(fresh.reading_ahead);
    fresh.budget.limit = 3;  // as when the system has no more descriptors
    dir_item item;
    // Down to a\bN\c\d, which closes a; then bN moves away and the walk climbs back.
    for (int level = 0; level < 3; ++level) {
        for (;;) {
            ASSERT_EQ(dir_walk_next(fresh, item), 0);
            if (item.is_dir && !is_self_or_parent(item.name)) break;
        }
        std::string name = item.name;
        ASSERT_EQ(dir_walk_enter(fresh, name).outcome, subdir_outcome::entered);
        if (level == 0) {
            std::string moved = root + "/tree/a/" + name;
            ASSERT_EQ(rename(moved.c_str(), (root + "/tree/gone").c_str()), 0);
        }
    }
    while (fresh.depth > 1) {
        while (dir_walk_next(fresh, item) == 0) {
        }
        dir_walk_leave(fresh);
    }
    // Back in a, which did not move: its other subdirectories are listed.
    while (dir_walk_next(fresh, item) == 0) {
        std::string name = item.name;
        EXPECT_TRUE(is_self_or_parent(item.name) || name.rfind('b', 0) == 0) << name;
    }
    EXPECT_EQ(dir_walk_next(fresh, item), dir_no_more_files);
    dir_walk_end(fresh);
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(read_ahead_fixture, a_directory_read_ahead_and_then_replaced_by_a_link_is_not_followed) {
    for (int d = 0; d < 8; ++d) file("d" + std::to_string(d) + "/f");
    file("elsewhere/secret");
    dir_walk fresh;
    ASSERT_EQ(dir_walk_start(fresh, "E:", threaded(4, true)), 0);
    dir_item item;
    std::string name;
    while (dir_walk_next(fresh, item) == 0) {
        if (item.is_dir && std::string(item.name).rfind('d', 0) == 0) {
            name = item.name;
            break;
        }
    }
    ASSERT_FALSE(name.empty());
    // Time for the threads to read it; then it is moved away and a link to
    // another directory takes its name.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string dir = root + "/tree/" + name;
    struct stat was {};
    ASSERT_EQ(stat(dir.c_str(), &was), 0);
    ASSERT_EQ(rename(dir.c_str(), (dir + ".away").c_str()), 0);
    ASSERT_EQ(symlink((root + "/tree/elsewhere").c_str(), dir.c_str()), 0);
    dir_enter entered = dir_walk_enter(fresh, name);
    if (entered.outcome == subdir_outcome::entered) {
        // Read ahead before it moved: the walk opens it again only while it
        // is still that directory, never through the link.
        int fd = dir_walk_open_fd(fresh);
        dir_identity id;
        if (fd >= 0) {
            ASSERT_EQ(dir_identity_of(fd, id), 0);
            EXPECT_EQ(id.ino, static_cast<uint64_t>(was.st_ino)) << "opened through the link";
        }
        while (dir_walk_next(fresh, item) == 0) EXPECT_NE(std::string(item.name), "secret");
        dir_walk_leave(fresh);
    }
    dir_walk_end(fresh);
}
