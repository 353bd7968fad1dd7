// The walk's directory calls made to fail, for the walk and for the reading
// threads alike.
#include <gtest/gtest.h>

#include <thread>

#include "walk/dir_walk_test.h"

// Faults through the walk's directory calls, the same for the walk and the
// reading threads: what one thread lists is what it must list then, and what
// several threads list is what one lists.
namespace {

struct fault_plan {
    int emfile_at = 0;               // the n-th open of a subdirectory finds no descriptor
    bool emfile_each_first = false;  // a reading thread's first open of every subdirectory does
    std::string meta_gone;           // its metadata is gone when read
    std::string type_gone;           // gone before its type could be read
    std::string replaced;            // replaced by a link to a directory as it is first opened
};

fault_plan g_plan;
std::string g_replaced_path;  // the directory the link replaces, with its parent
std::atomic<int> g_opens{0};
std::thread::id g_walk_thread = std::this_thread::get_id();
std::atomic<bool> g_swapped{false};
std::mutex g_firsts_lock;
std::set<std::string> g_opened_once;

subdir_open no_descriptor() {
    subdir_open r;
    r.outcome = subdir_outcome::cannot_search;
    r.error = EMFILE;
    r.rc = host_dir_error_code(EMFILE);
    r.no_descriptors = true;
    return r;
}

subdir_open faulty_open_subdir(int parent_fd, const dir_identity& parent, const char* name,
                               bool one_device, uint64_t start_dev) {
    int n = ++g_opens;
    if (n == g_plan.emfile_at) return no_descriptor();
    if (g_plan.emfile_each_first && std::this_thread::get_id() != g_walk_thread) {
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
        SCOPED_TRACE("a thread's first open of every directory finds no descriptor");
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
