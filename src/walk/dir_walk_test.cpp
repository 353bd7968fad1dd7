// The walk's engine: the open-directory budget, entries that vanish, other
// file systems, trees that move while they are walked, and the read-ahead.
#include "walk/dir_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "base/dot_name.h"
#include "host/drive_map.h"
#include "host/start_point.h"

namespace {

// Walks everything below the search path as the walk does: step() before each
// entry, on_file(path, item) for each file, on_dir(path, entered) for each
// directory it tried to enter.
template <typename Step, typename File, typename Dir>
void walk_tree(dir_walk& walk, const std::string& path, const dir_walk_options& options, Step step,
               File on_file, Dir on_dir) {
    dir_item item;
    std::vector<std::string> shown{path};
    if (dir_walk_start(walk, path, options) != 0) return;
    for (;;) {
        step();
        int rc = dir_walk_next(walk, item);
        if (rc != 0) {
            if (walk.depth == 1) break;
            dir_walk_leave(walk);
            shown.pop_back();
            continue;
        }
        std::string name(item.name, item.name_len);
        if (dot_name_passed_over(name, options.skip_dot_names)) continue;
        std::string full = shown.back() + "\\" + name;
        if (!item.is_dir) {
            on_file(full, item);
            continue;
        }
        dir_enter entered = dir_walk_enter(walk, name);
        on_dir(full, entered);
        if (entered.outcome == subdir_outcome::entered) shown.push_back(full);
    }
    dir_walk_end(walk);
}

struct dir_search_fixture : ::testing::Test {
    std::string root;
    dir_walk walk;
    dir_walk_options alone;  // one thread

    void SetUp() override {
        char tmpl[] = "/tmp/vek-dir-search-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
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
        std::multiset<std::string> seen;
        max_open = 0;
        walk_tree(
            walk, path, alone, [&] { max_open = std::max(max_open, walk.open_count); },
            [&](const std::string& shown, const dir_item&) { seen.insert(shown); },
            [&](const std::string&, const dir_enter&) {});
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
        EXPECT_EQ(dir_read_meta(item.dir_fd, item.name, meta), -1);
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

TEST_F(dir_search_fixture, tree_moved_under_a_closed_level_ends_quietly) {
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
        EXPECT_EQ(dir_walk_start(walk, c.path, alone), c.rc) << c.path;
    }
}

// The walk with directories read ahead by threads: the same entries, in the
// same order, with the same metadata as the walk that reads everything itself.
namespace {

int entries_of(const char* dir) {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++count;
    }
    return count;
}

int open_descriptors() {
    return entries_of("/proc/self/fd");
}

// A rule that keeps every file, whatever its name.
const pick_rule every_file{};

dir_walk_options threaded(int threads, bool want_all, int skip_dot_names = 0) {
    dir_walk_options options;
    options.threads = threads;
    options.skip_dot_names = skip_dot_names;
    options.wanted.rule = want_all ? &every_file : nullptr;
    return options;
}

struct read_ahead_fixture : dir_search_fixture {
    // Every entry in walk order: path, kind, and for files what the listing
    // shows. most_held: the most descriptors the walk and read-ahead held.
    std::vector<std::string> walk_in_order(const dir_walk_options& options, int budget = 0,
                                           int* most_held = nullptr) {
        dir_walk fresh;
        fresh.budget.limit = budget;
        std::vector<std::string> seen;
        auto step = [&] {
            if (most_held) *most_held = std::max(*most_held, fresh.budget.held.load());
        };
        auto on_file = [&](const std::string& path, const dir_item& item) {
            raw_meta meta;
            int got = item.meta_state == ahead_meta::gone ? -1 : 0;
            if (item.meta_state == ahead_meta::read) meta = *item.meta;
            if (item.meta_state == ahead_meta::unknown)
                got = options.calls->read_meta(item.dir_fd, item.name, meta);
            seen.push_back(path + " " + std::to_string(got) + " " + std::to_string(meta.size) +
                           " " + std::to_string(meta.mtime) + " " + std::to_string(meta.mode));
        };
        auto on_dir = [&](const std::string& path, const dir_enter& entered) {
            seen.push_back(path + " dir " + std::to_string(static_cast<int>(entered.outcome)) +
                           " " + std::to_string(entered.rc) + " " +
                           std::to_string(entered.meta.mtime));
        };
        walk_tree(fresh, "E:", options, step, on_file, on_dir);
        return seen;
    }
    void sized(const std::string& rel, size_t bytes, int64_t mtime) {
        file(rel);
        std::string path = root + "/tree/" + rel;
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
};

}  // namespace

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

TEST_F(read_ahead_fixture, tree_moved_under_the_read_ahead_ends_quietly) {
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
    EXPECT_EQ(dir_walk_next(fresh, item), dir_no_more_files);
    dir_walk_end(fresh);
    EXPECT_EQ(open_descriptors(), before);
}

// Faults through the walk's directory calls, the same for the walk and the
// reading threads: what one thread lists is what it must list then, and what
// several threads list is what one lists.
namespace {

struct fault_plan {
    int emfile_at = 0;               // the n-th open of a subdirectory finds no descriptor
    bool emfile_each_first = false;  // the first open of every subdirectory does
    std::string meta_gone;           // its metadata is gone when read
    std::string type_gone;           // gone before its type could be read
    std::string replaced;            // replaced by a link to a directory as it is first opened
};

fault_plan g_plan;
std::string g_replaced_path;  // the directory the link replaces, with its parent
std::atomic<int> g_opens{0};
std::atomic<bool> g_swapped{false};
std::mutex g_firsts_lock;
std::set<std::string> g_opened_once;

subdir_open no_descriptor() {
    subdir_open r;
    r.outcome = subdir_outcome::cannot_search;
    r.error = EMFILE;
    r.rc = host_dir_error_code(EMFILE);
    r.no_descriptors = 1;
    return r;
}

subdir_open faulty_open_subdir(int parent_fd, const dir_identity& parent, const char* name,
                               int one_device, uint64_t start_dev) {
    int n = ++g_opens;
    if (n == g_plan.emfile_at) return no_descriptor();
    if (g_plan.emfile_each_first) {
        dir_identity id;
        dir_identity_of(parent_fd, id);
        std::lock_guard<std::mutex> held(g_firsts_lock);
        if (g_opened_once.insert(std::to_string(id.ino) + "/" + name).second)
            return no_descriptor();
    }
    if (name == g_plan.replaced && !g_swapped.exchange(true)) {
        std::string away = g_replaced_path + ".away";
        EXPECT_EQ(rename(g_replaced_path.c_str(), away.c_str()), 0);
        EXPECT_EQ(symlink(away.c_str(), g_replaced_path.c_str()), 0);
    }
    return dir_open_subdir(parent_fd, parent, name, one_device, start_dev);
}

int faulty_entry_is_dir(int dir_fd, const linux_dirent64& entry) {
    if (entry.d_name == g_plan.type_gone) return -1;
    return dir_entry_is_dir(dir_fd, entry);
}

int faulty_read_meta(int dir_fd, const char* name, raw_meta& meta) {
    if (name == g_plan.meta_gone) return -1;
    return dir_read_meta(dir_fd, name, meta);
}

dir_calls faulty_calls() {
    dir_calls calls;
    calls.open_subdir = faulty_open_subdir;
    calls.entry_is_dir = faulty_entry_is_dir;
    calls.read_meta = faulty_read_meta;
    return calls;
}
const dir_calls g_faulty = faulty_calls();

void start_plan(const fault_plan& plan) {
    g_plan = plan;
    g_opens = 0;
    g_opened_once.clear();
    if (g_swapped.exchange(false)) {
        // Put back what the last walk replaced.
        EXPECT_EQ(unlink(g_replaced_path.c_str()), 0);
        EXPECT_EQ(rename((g_replaced_path + ".away").c_str(), g_replaced_path.c_str()), 0);
    }
}

fault_plan plan_naming(std::string fault_plan::*field, const char* name) {
    fault_plan plan;
    plan.*field = name;
    return plan;
}

bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

}  // namespace

TEST_F(read_ahead_fixture, faults_of_the_directory_calls) {
    // A chain a\b\c\d opened first, then a wide part so that threads start.
    sized("a/b/c/d/leaf", 3, 500000000);
    sized("a/b/side", 4, 500000000);
    for (int d = 0; d < 30; ++d) sized("w/d" + std::to_string(d) + "/f", 5, 500000000);
    sized("w/d7/gone", 6, 500000000);
    sized("w/d8/vanished", 7, 500000000);
    sized("w/swapped/inside", 8, 500000000);
    std::filesystem::create_directories(root + "/tree/elsewhere/far");
    g_replaced_path = root + "/tree/w/swapped";
    // One thread's walk first, so that only the chain is open when its opens count.
    auto only_chain = [&] {
        std::filesystem::rename(root + "/tree/w", root + "/w.later");
        std::filesystem::rename(root + "/tree/elsewhere", root + "/elsewhere.later");
    };
    auto whole = [&] {
        std::filesystem::rename(root + "/w.later", root + "/tree/w");
        std::filesystem::rename(root + "/elsewhere.later", root + "/tree/elsewhere");
    };
    dir_walk_options faulty_one = alone;
    faulty_one.calls = &g_faulty;
    faulty_one.wanted.rule = &every_file;
    auto faulty_threads = [](int threads) {
        dir_walk_options options = threaded(threads, true);
        options.calls = &g_faulty;
        return options;
    };

    only_chain();
    start_plan({});
    std::vector<std::string> chain = walk_in_order(alone);
    {
        SCOPED_TRACE(
            "no descriptor at the third open, three deep: a level is closed, the open tried again");
        fault_plan plan;
        plan.emfile_at = 3;
        start_plan(plan);
        EXPECT_EQ(walk_in_order(faulty_one), chain);
    }
    {
        SCOPED_TRACE("no descriptor at the first open, nothing to free: a cannot be searched");
        fault_plan plan;
        plan.emfile_at = 1;
        start_plan(plan);
        std::vector<std::string> seen = walk_in_order(faulty_one);
        EXPECT_TRUE(has_prefix(seen, "E:\\a dir 1 ")) << "cannot_search";
        EXPECT_FALSE(has_prefix(seen, "E:\\a\\"));
    }
    whole();

    start_plan({});
    std::vector<std::string> unfaulted = walk_in_order(alone);
    {
        SCOPED_TRACE("the first open of every directory by the threads finds no descriptor");
        fault_plan plan;
        plan.emfile_each_first = true;
        start_plan(plan);
        EXPECT_EQ(walk_in_order(faulty_threads(4)), unfaulted)
            << "the walk opens again what a thread could not";
    }
    struct {
        const char* what;
        fault_plan plan;
        const char* shows;  // a line that begins so is listed
        const char* never;  // and none that begins so
    } cases[] = {
        {"an entry gone between the batch and its metadata",
         plan_naming(&fault_plan::meta_gone, "gone"), "E:\\w\\d7\\gone -1 ", "E:\\w\\d7\\gone 0 "},
        {"an entry gone before its type is known is not listed",
         plan_naming(&fault_plan::type_gone, "vanished"), "E:\\w\\d8\\f ", "E:\\w\\d8\\vanished"},
        {"a directory replaced by a link as it is opened is passed over",
         plan_naming(&fault_plan::replaced, "swapped"), "E:\\w\\swapped dir 2 ",
         "E:\\w\\swapped\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_plan(c.plan);
        std::vector<std::string> one = walk_in_order(faulty_one);
        EXPECT_TRUE(has_prefix(one, c.shows));
        EXPECT_FALSE(has_prefix(one, c.never));
        for (int threads : {2, 4}) {
            for (int budget : {0, 32}) {
                start_plan(c.plan);
                EXPECT_EQ(walk_in_order(faulty_threads(threads), budget), one)
                    << threads << " threads, budget " << budget;
            }
        }
    }
    start_plan({});
}
