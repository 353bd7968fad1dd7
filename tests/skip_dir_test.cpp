// Directories left out by name (--skip-dir, the profile's skip-dirs): not
// entered, counted or listed, and never opened, neither by the walk nor by
// the threads that read ahead of it. The opens are counted by strace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "vek_env.h"

namespace {

bool have_strace() {
    return std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

// A home: a project with a node_modules tree, a repository, build output in
// two spellings, and a file whose name the patterns match too.
void make_home(vek_env& env) {
    env.file("home/proj/node_modules/lodash/index.js", 10);
    env.file("home/proj/node_modules/lodash/fp/map.js", 11);
    env.file("home/proj/node_modules/.bin/tool.js", 12);
    env.file("home/proj/src/app.js", 20);
    env.file("home/proj/Build/out.js", 21);
    env.file("home/proj/build-cache/obj/old.js", 22);
    env.file("home/proj/build.js", 23);  // a file: never skipped
    env.file("home/.git/objects/ab/hook.js", 30);
    env.file("home/node_modules/top.js", 40);
    env.file("home/notes.js", 50);
    env.map_drive('E', "home");
}

// The names of every directory the run opened (the last part of the path
// each open named), through strace's record of the whole process.
std::vector<std::string> opened_dirs(const std::string& trace) {
    std::vector<std::string> names;
    for (const std::string& line : split_lines(read_file(trace))) {
        if (!contains(line, "O_DIRECTORY") || contains(line, "= -1")) continue;
        size_t open_quote = line.find('"');
        size_t close_quote = line.find('"', open_quote + 1);
        if (open_quote == std::string::npos || close_quote == std::string::npos) continue;
        std::string path = line.substr(open_quote + 1, close_quote - open_quote - 1);
        if (path.size() > 2 && path.compare(path.size() - 2, 2, "/.") == 0)
            path.resize(path.size() - 2);  // "name/.", as the walk opens a subdirectory
        size_t slash = path.rfind('/');
        names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    return names;
}

struct traced_run {
    run_result result;
    std::vector<std::string> opened;
};

traced_run run_traced(vek_env& env, const std::vector<std::string>& args) {
    std::string trace = env.path("trace.txt");
    env.wrapper = {"strace", "-f", "-qq", "-o", trace, "-e", "trace=open,openat,openat2"};
    // The leak checker of a sanitizer build refuses to run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
    traced_run r;
    r.result = env.run(args);
    r.opened = opened_dirs(trace);
    env.wrapper.clear();
    env.env.erase("ASAN_OPTIONS");
    return r;
}

// The file names that end the listing's lines (after the last "\").
std::set<std::string> listed(const std::string& out) {
    std::set<std::string> names;
    for (const std::string& line : split_lines(out)) {
        size_t cut = line.rfind('\\');
        names.insert(cut == std::string::npos ? line : line.substr(cut + 1));
    }
    return names;
}

struct skip_case {
    const char* what;
    std::vector<std::string> args;
    std::string profile;                 // more [defaults] lines
    std::set<std::string> files;         // the names listed
    std::vector<std::string> skipped;    // directory names never opened
    std::vector<std::string> not_below;  // the directories below them
};

}  // namespace

TEST(skip_dir, skipped_directories_are_never_opened_at_one_and_sixteen_threads) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed or cannot trace";
    const std::set<std::string> all = {"index.js", "map.js",   "tool.js", "app.js", "out.js",
                                       "old.js",   "build.js", "hook.js", "top.js", "notes.js"};
    const skip_case cases[] = {
        {"a name, in another case than on disk, matching below the start and at its top",
         {"--skip-dir=NODE_MODULES", "E:*.JS"},
         "",
         {"app.js", "out.js", "old.js", "build.js", "hook.js", "notes.js"},
         {"node_modules"},
         {"lodash", "fp", ".bin"}},
        {"a wildcard: the directories match, the file of that name stays",
         {"E:*.JS", "--skip-dir=build*"},
         "",
         {"index.js", "map.js", "tool.js", "app.js", "build.js", "hook.js", "top.js", "notes.js"},
         {"Build", "build-cache"},
         {"obj"}},
        {"a dot-directory, and a second option adding to the first",
         {"--skip-dir=.git", "E:*.JS", "--skip-dir=src"},
         "",
         {"index.js", "map.js", "tool.js", "out.js", "old.js", "build.js", "top.js", "notes.js"},
         {".git", "src"},
         {"objects", "ab"}},
        {"a child of the start point: the start itself is searched",
         {"E:\\PROJ\\*.JS", "--skip-dir=node_modules"},
         "",
         {"app.js", "out.js", "old.js", "build.js"},
         {"node_modules"},
         {"lodash", "fp", ".bin"}},
        {"the profile's patterns, and an option's beside them",
         {"E:*.JS", "--skip-dir=src"},
         "skip-dirs=node_modules  .GIT\tbuild-*\n",
         {"out.js", "build.js", "notes.js"},
         {"node_modules", ".git", "build-cache", "src"},
         {"lodash", "fp", ".bin", "objects", "ab", "obj"}},
    };
    for (const char* threads : {"1", "16"}) {
        for (const skip_case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", walk-threads=" + threads);
            vek_env env;
            make_home(env);
            env.profile_text = std::string("[defaults]\nwalk-threads=") + threads + "\n";

            // The same search without the rule.
            std::vector<std::string> plain_args;
            for (const std::string& arg : c.args)
                if (arg.rfind("--skip-dir=", 0) != 0) plain_args.push_back(arg);
            traced_run plain = run_traced(env, plain_args);
            ASSERT_EQ(plain.result.status, 0);
            if (plain_args[0] == "E:*.JS") {
                EXPECT_EQ(listed(plain.result.out), all);
            }
            env.profile_text += c.profile;
            traced_run r = run_traced(env, c.args);
            EXPECT_EQ(r.result.status, 0) << r.result.err;
            EXPECT_EQ(listed(r.result.out), c.files);
            // The directories opened, each counted once: a reading thread and
            // the walk may both open one. Those skipped and those below them
            // are never opened; every other is, as without the rule.
            std::set<std::string> expected(plain.opened.begin(), plain.opened.end());
            for (const std::string& name : c.skipped) EXPECT_EQ(expected.erase(name), 1u) << name;
            for (const std::string& name : c.not_below) EXPECT_EQ(expected.erase(name), 1u) << name;
            EXPECT_EQ(std::set<std::string>(r.opened.begin(), r.opened.end()), expected);
        }
    }
}

TEST(skip_dir, skipped_directories_are_not_counted_nor_listed_by_do_and_plus_d) {
    vek_env env;
    make_home(env);
    run_result r = env.run({"E:", "/DO", "/STATS", "--skip-dir=node_modules", "--skip-dir=.git"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_sorted(r.out), (std::vector<std::string>{
                                       "E:\\proj\\ ",
                                       "E:\\proj\\Build\\ ",
                                       "E:\\proj\\build-cache\\ ",
                                       "E:\\proj\\build-cache\\obj\\ ",
                                       "E:\\proj\\src\\ ",
                                   }))
        << r.out;
    EXPECT_TRUE(contains(r.err, "5 Directories processed")) << r.err;

    r = env.run({"E:*.JS", "/+D", "--skip-dir=node_modules", "--skip-dir=build*"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> names = listed(r.out);
    for (const char* gone : {"node_modules", "Build", "build-cache", "obj", "lodash"}) {
        for (const std::string& line : split_lines(r.out))
            EXPECT_FALSE(contains(line, std::string("\\") + gone + "\\")) << line;
    }
    EXPECT_TRUE(names.count("build.js"));

    // A start the item names is searched whatever its name: only what the
    // walk meets below it is skipped.
    r = env.run({"E:\\PROJ\\NODE_MODULES\\*.JS", "--skip-dir=node_modules"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listed(r.out), (std::set<std::string>{"index.js", "map.js", "tool.js"}));
}

TEST(skip_dir, a_run_naming_no_skipped_directory_is_unchanged) {
    vek_env env;
    make_home(env);
    for (const char* extra : {"/+D", "/TOTALS", "/DO"}) {
        SCOPED_TRACE(extra);
        run_result plain = env.run({"E:*.JS", extra});
        run_result with = env.run({"E:*.JS", extra, "--skip-dir=nothing-here*"});
        EXPECT_EQ(with.out, plain.out);
        EXPECT_EQ(with.err, plain.err);
        EXPECT_EQ(with.status, plain.status);
    }
}

TEST(skip_dir, values_that_are_none_are_refused) {
    vek_env env;
    make_home(env);
    for (const char* bad :
         {"--skip-dir", "--skip-dir=", "--skip-dir=proj/src", "--skip-dir=a\\b"}) {
        SCOPED_TRACE(bad);
        run_result r = env.run({"E:*.JS", bad});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(contains(r.err, std::string("Not a valid value: ") + bad + "\r\n")) << r.err;
        // Taken by the option pass, and the request refused: nothing searched.
        EXPECT_TRUE(contains(r.err, "Search not started")) << r.err;
        EXPECT_FALSE(contains(r.err, "Searching drive")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// A path in the profile's list skips nothing: it is said and left out, and
// the other patterns of the list still hold.
TEST(skip_dir, profile_patterns_naming_a_path_are_said_and_left_out) {
    vek_env env;
    make_home(env);
    run_result plain = env.run({"E:*.JS", "--skip-dir=node_modules"});
    env.profile_text = "[defaults]\nskip-dirs=proj/src node_modules a\\b\n";
    run_result r = env.run({"E:*.JS"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Unknown skip-dirs pattern proj/src ignored\r\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "Unknown skip-dirs pattern a\\b ignored\r\n")) << r.err;
    EXPECT_EQ(r.out, plain.out);
}
