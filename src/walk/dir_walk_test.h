// The walk's test fixtures: a tree below a temporary drive E:, walked as
// the search walks it, alone or with directories read ahead by threads.
#pragma once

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
#include "walk/dir_walk.h"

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

inline int entries_of(const char* dir) {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++count;
    }
    return count;
}

inline int open_descriptors() {
    return entries_of("/proc/self/fd");
}

// A rule that keeps every file, whatever its name.
inline const pick_rule every_file{};

inline dir_walk_options threaded(int threads, bool want_all, int skip_dot_names = 0) {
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
                got = options.calls->read_meta(dir_walk_open_fd(fresh), item.name, meta);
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
