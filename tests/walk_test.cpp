// The walk as a user sees it: every file below a drive, one fixed-layout line
// each, in pre-order and in each directory's own order.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive_writer.h"
#include "vek_env.h"

namespace {

// The entries of a directory in the order the file system returns them.
std::vector<std::string> dir_order(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (!d) return names;
    while (struct dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    return names;
}

bool is_dir(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The lines a pre-order walk in directory order gives for the host tree at dir,
// shown below the display path; "." and ".." passed over as the walk does.
void expected_walk(const std::string& dir, const std::string& shown,
                   std::vector<std::string>& names) {
    for (const std::string& n : dir_order(dir)) {
        if (n == "." || n == "..") continue;
        if (is_dir(dir + "/" + n)) {
            expected_walk(dir + "/" + n, shown + "\\" + n, names);
        } else {
            names.push_back(shown + "\\" + n);
        }
    }
}

// The full names at the end of the listing lines.
std::vector<std::string> listed_names(const std::string& out) {
    std::vector<std::string> names;
    for (const std::string& line : split_lines(out)) names.push_back(line.substr(32));
    return names;
}

}  // namespace

TEST(walk, fixed_layout_line_of_a_file) {
    vek_env env;
    env.file("tree/DOCS/README.TXT", 100, "1995-03-15 14:02:08");
    env.map_drive('E', "tree");
    run_result r = env.run({"E:"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "     100 03/15/95 14:02:08 ---- E:\\DOCS\\README.TXT\n");
    EXPECT_EQ(r.err,
              "Local  Drives Found=E\r\n"
              "Lan    Drives Found=\r\n"
              "CD-ROM Drives Found=\r\n"
              "Networked drive(s) will not be searched.\r\n"
              "CD-ROM drive(s) will not be searched.\r\n"
              "Compressed files will not be searched.\r\n"
              "Drives E will be searched.\r\n"
              "Searching drive E:\r\n");
}

TEST(walk, pre_order_in_directory_order) {
    vek_env env;
    for (const char* f : {"t/a1", "t/b/b1", "t/b/c/c1", "t/b/c/c2", "t/b/b2", "t/a2", "t/d/d1",
                          "t/d/e/e1", "t/a3", "t/zz/y/x/w/deep", "t/.d/.e/e2"}) {
        env.file(f, 1);
    }
    env.dir("t/empty");
    env.map_drive('E', "t");
    run_result r = env.run({"E:"});
    std::vector<std::string> expected;
    expected_walk(env.path("t"), "E:", expected);
    ASSERT_EQ(expected.size(), 11u);
    EXPECT_EQ(listed_names(r.out), expected);
}

TEST(walk, attributes_sizes_and_times) {
    vek_env env;
    env.file("t/ro.txt", 123456789, "2003-07-04 09:08:07", 0444);
    env.file("t/big", 5000000000ull, "2107-12-31 23:59:59");
    env.file("t/old", 0, "1970-01-02 00:00:00");
    env.dir("t/sub", "2001-01-01 00:00:00");
    env.map_drive('E', "t");
    run_result r = env.run({"E:"});
    std::vector<std::string> lines = split_lines(r.out);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected = {
        "       0 01/01/80 00:00:00 ---- E:\\old",
        "123456789 07/04/03 09:08:06 R--- E:\\ro.txt",
        "5000000000 12/31/07 23:59:58 ---- E:\\big",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST(walk, links_are_files_and_never_followed) {
    vek_env env;
    env.file("outside/secret", 1);
    env.file("t/real/file", 1);
    env.map_drive('E', "t");
    ASSERT_EQ(symlink("../outside", env.path("t/to_outside").c_str()), 0);
    ASSERT_EQ(symlink(".", env.path("t/real/loop").c_str()), 0);
    run_result r = env.run({"E:"});
    std::vector<std::string> names = listed_names(r.out);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"E:\\real\\file", "E:\\real\\loop", "E:\\to_outside"}));
    // A link carries its own size: the length of the text it points to.
    for (const std::string& line : split_lines(r.out)) {
        if (line.find("to_outside") != std::string::npos) {
            EXPECT_EQ(line.substr(0, 8), "      10");
        }
        if (line.find("loop") != std::string::npos) {
            EXPECT_EQ(line.substr(0, 8), "       1");
        }
    }
}

TEST(walk, start_point_found_ignoring_case) {
    vek_env env;
    env.file("t/Docs/Old/Letter.txt", 3);
    env.file("t/Docs/new.txt", 3);
    env.map_drive('E', "t");
    run_result r = env.run({"e:\\docs\\OLD\\"});
    EXPECT_EQ(listed_names(r.out), std::vector<std::string>{"E:\\DOCS\\OLD\\Letter.txt"});
    // Without a leading backslash the start point is taken from the root as well.
    r = env.run({"E:docs\\old\\"});
    EXPECT_EQ(listed_names(r.out), std::vector<std::string>{"E:DOCS\\OLD\\Letter.txt"});
}

TEST(walk, exact_name_wins_over_other_case) {
    vek_env env;
    env.file("t/ABC/exact", 1);
    env.file("t/abc/other", 1);
    env.file("t/Abc/other", 1);
    env.map_drive('E', "t");
    run_result r = env.run({"E:\\ABC\\"});
    EXPECT_EQ(listed_names(r.out), std::vector<std::string>{"E:\\ABC\\exact"});
}

TEST(walk, missing_start_point_or_drive_lists_nothing_and_says_so) {
    vek_env env;
    env.file("t/a", 1);
    env.map_drive('E', "t");
    env.map_drive('F', "does-not-exist");
    run_result r = env.run({"E:\\nowhere\\", "F:", "Q:"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err,
                         "Searching drive E:\r\n"
                         "Cannot search E:\\NOWHERE (No such file or directory)\r\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "Searching drive F:\r\nCannot search F: (no such drive)\r\n"));
    EXPECT_TRUE(contains(r.err, "Searching drive Q:\r\nCannot search Q: (no such drive)\r\n"));
}

TEST(walk, debug_lines_of_the_search) {
    vek_env env;
    env.file("t/s/f", 1);
    env.map_drive('E', "t");
    env.env["VEK_DEBUG"] = "";
    run_result r = env.run({"E:\\S\\", "E:\\NONE\\"});
    // As a log holds them: the lines that end in "\r\n" and in "\n" alike.
    EXPECT_NE(r.err_bytes.find("In do_dir Search-path=E:\\S\nrc from findfirst=0\n"
                               "rc from findnext=0\nrc from findnext=0\nrc from findnext=18\n"),
              std::string::npos)
        << r.err_bytes;
    EXPECT_NE(r.err_bytes.find("In do_dir Search-path=E:\\NONE\nrc from findfirst=3\n"),
              std::string::npos);
}

namespace {

// Runs vek with at most 64 open files, so the walk must close and reopen levels.
void limit_open_files(vek_env& env) {
    env.wrapper = {"sh", "-c", "ulimit -n 64 && exec \"$0\" \"$@\""};
}

// Makes dir/name/name/... depth levels deep, relative to descriptors so that
// no path is limited; calls at_level(fd, level) in each new directory.
template <typename F>
void make_chain(const std::string& dir, const char* name, int depth, F at_level) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= depth; ++level) {
        ASSERT_EQ(mkdirat(fd, name, 0755), 0);
        int next = openat(fd, name, O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        at_level(fd, level);
    }
    close(fd);
}

void touch_at(int dir_fd, const std::string& name) {
    int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
}

// Removes a tree of any depth with two descriptors open at a time.
void remove_deep(const std::string& top) {
    std::vector<std::string> names;
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    while (fd >= 0) {
        std::string subdir;
        DIR* d = fdopendir(dup(fd));
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            if (e->d_type == DT_DIR) {
                subdir = n;
                break;
            }
            unlinkat(fd, n.c_str(), 0);
        }
        closedir(d);
        if (!subdir.empty()) {
            int next = openat(fd, subdir.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = next;
            names.push_back(subdir);
            continue;
        }
        if (names.empty()) {
            close(fd);
            rmdir(top.c_str());
            return;
        }
        int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY);
        close(fd);
        unlinkat(parent, names.back().c_str(), AT_REMOVEDIR);
        names.pop_back();
        fd = parent;
    }
}

std::string repeat_path(const std::string& step, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += step;
    return out;
}

}  // namespace

TEST(walk, tree_deeper_than_the_open_file_limit_and_path_longer_than_4096) {
    vek_env env;
    env.dir("t");
    env.file("t/top", 1);
    std::vector<std::string> expected = {"E:\\top"};
    // 3,000 levels of "d": the deepest path is over 6,000 bytes long. Some
    // levels hold a file and a side directory that the walk meets on its way back.
    make_chain(env.path("t"), "d", 3000, [&](int fd, int level) {
        if (level % 250 == 0 || level == 3000) {
            touch_at(fd, "f");
            mkdirat(fd, "x", 0755);
            int x = openat(fd, "x", O_RDONLY | O_DIRECTORY);
            touch_at(x, "g");
            close(x);
            std::string at = "E:" + repeat_path("\\d", level);
            expected.push_back(at + "\\f");
            expected.push_back(at + "\\x\\g");
        }
    });
    env.map_drive('E', "t");
    limit_open_files(env);
    run_result r = env.run({"E:", "/TOTALS"});
    remove_deep(env.path("t"));
    std::vector<std::string> names = listed_names(r.out);
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names.size(), expected.size());
    EXPECT_TRUE(names == expected);
    size_t longest = 0;
    for (const std::string& n : names) longest = std::max(longest, n.size());
    EXPECT_GT(longest, 6000u);
    std::string totals = "Total Files Found = " + std::to_string(expected.size()) + " ";
    EXPECT_NE(r.err.find(totals), std::string::npos) << r.err.substr(0, 500);
}

TEST(walk, wide_directory_below_shared_buffers_is_read_whole) {
    vek_env env;
    env.dir("t");
    std::vector<std::string> expected;
    // 40 levels deep (past the levels with a buffer of their own), a directory of
    // 3,000 long names with subdirectories among them: coming back from each
    // subdirectory the walk reads on from where it stopped.
    make_chain(env.path("t"), "n", 40, [&](int fd, int level) {
        if (level < 40) return;
        std::string at = "E:" + repeat_path("\\n", 40);
        for (int i = 0; i < 3000; ++i) {
            char name[64];
            snprintf(name, sizeof name, "file-with-a-rather-long-name-%05d", i);
            touch_at(fd, name);
            expected.push_back(at + "\\" + name);
            if (i % 60 == 0) {
                std::string sub = std::string("sub") + name;
                mkdirat(fd, sub.c_str(), 0755);
                int s = openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY);
                touch_at(s, "inner");
                close(s);
                expected.push_back(at + "\\" + sub + "\\inner");
            }
        }
    });
    env.map_drive('E', "t");
    limit_open_files(env);
    run_result r = env.run({"E:"});
    std::vector<std::string> names = listed_names(r.out);
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names.size(), expected.size());
    EXPECT_TRUE(names == expected);
}

TEST(walk, mount_point_of_another_file_system_is_passed_over) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no mount namespace for an unprivileged mount";
    }
    vek_env env;
    env.file("t/a", 1);
    env.file("t/plain/b", 1);
    env.dir("t/mnt");
    env.map_drive('E', "t");
    std::string mnt = env.path("t/mnt");
    // A private mount namespace with a tmpfs on t/mnt holding one file.
    env.wrapper = {
        "unshare", "-rm", "sh", "-c",
        "mount -t tmpfs none '" + mnt + "' && : > '" + mnt + "/inside' && exec \"$0\" \"$@\""};
    run_result r = env.run({"E:", "/STATS"});
    std::vector<std::string> names = listed_names(r.out);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"E:\\a", "E:\\plain\\b"})) << r.err;
    EXPECT_NE(r.err.find("1 Directories processed and 2 Files processed."), std::string::npos)
        << r.err;
    // Typed as the start point, the mount is searched.
    r = env.run({"E:\\MNT\\"});
    EXPECT_EQ(listed_names(r.out), std::vector<std::string>{"E:\\MNT\\inside"});
}

TEST(walk, directories_only_and_with_directories) {
    vek_env env;
    env.dir("t/DOCS/OLD");
    env.file("t/DOCS/OLD/f.txt", 9, "1995-03-15 14:02:08");
    env.set_mtime("t/DOCS/OLD", "1994-06-01 10:00:00");
    env.set_mtime("t/DOCS", "1994-06-02 11:00:00");
    env.map_drive('E', "t");

    run_result r = env.run({"E:", "/DO", "/STATS"});
    EXPECT_EQ(r.out, "E:\\DOCS\\ \nE:\\DOCS\\OLD\\ \n");
    EXPECT_NE(r.err.find("2 Directories processed and 0 Files processed."), std::string::npos);

    const char* docs = "       0 06/02/94 11:00:00 ---- E:\\DOCS\\\n";
    const char* old = "       0 06/01/94 10:00:00 ---- E:\\DOCS\\OLD\\\n";
    r = env.run({"E:", "/+D"});
    EXPECT_EQ(r.out,
              std::string(docs) + old + "       9 03/15/95 14:02:08 ---- E:\\DOCS\\OLD\\f.txt\n");

    r = env.run({"E:", "/DO", "/+D", "/STATS"});
    EXPECT_EQ(r.out, std::string(docs) + "E:\\DOCS\\ \n" + old + "E:\\DOCS\\OLD\\ \n");
    EXPECT_NE(r.err.find("2 Directories processed and 2 Files processed."), std::string::npos);
}

TEST(walk, no_list_still_counts) {
    vek_env env;
    env.file("t/a", 1000);
    env.file("t/s/b", 234);
    env.file("t/.dot", 5);
    env.map_drive('E', "t");
    run_result r = env.run({"E:", "/NOLIST", "/TOTALS", "/STATS"});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Total Files Found = 3 Size=1,239\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 Directories processed and 3 Files processed."), std::string::npos);
}

TEST(walk, unreadable_directory_is_counted_and_the_walk_goes_on) {
    vek_env env;
    env.file("t/a/locked/inside", 1);
    env.file("t/b/seen", 1);
    env.map_drive('E', "t");
    ASSERT_EQ(chmod(env.path("t/a/locked").c_str(), 0), 0);
    if (geteuid() == 0) {
        // Root reads every directory: run as nobody, who may read the rest.
        if (std::system("setpriv --help >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
        chmod(env.root.c_str(), 0755);
        env.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    env.env["VEK_DEBUG"] = "";
    run_result r = env.run({"E:", "/STATS"});
    EXPECT_EQ(listed_names(r.out), std::vector<std::string>{"E:\\b\\seen"});
    EXPECT_NE(r.err_bytes.find("In do_dir Search-path=E:\\a\\locked\nrc from findfirst=5\n"),
              std::string::npos)
        << r.err_bytes;
    EXPECT_NE(r.err.find("3 Directories processed and 1 Files processed."), std::string::npos);
}

namespace {

// "YYYY-MM-DD hh:mm:ss" that changes with i in every field.
std::string varied_time(int i) {
    char when[32];
    snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", 1981 + i % 27, 1 + i % 12,
             1 + i % 28, i % 24, (i * 7) % 60, (i * 13) % 60);
    return when;
}

// A ZIP of a few members for /IC, some of them .TXT.
std::string small_zip(int seed) {
    zip_spec spec;
    zip_member_spec a = zip_file("A" + std::to_string(seed) + ".TXT", std::string(seed, 'a'));
    a.date = packed_date_of(1990 + seed % 10, 1 + seed % 12, 1 + seed % 28);
    a.time = packed_time_of(seed % 24, seed % 60, (seed * 2) % 60);
    spec.members = {a, zip_file("docs/B.TXT", "bbb"), zip_file("src/C.C", "c"), zip_file("docs/")};
    return write_zip(spec);
}

// Where two texts first differ, by line, for a readable failure.
std::string first_difference(const std::string& want, const std::string& got) {
    std::vector<std::string> a = split_lines(want), b = split_lines(got);
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const char* none = "<no line>";
        std::string x = i < a.size() ? a[i] : none, y = i < b.size() ? b[i] : none;
        if (x != y) {
            return "line " + std::to_string(i + 1) + " of " + std::to_string(a.size()) + "/" +
                   std::to_string(b.size()) + ":\n  1 thread: " + x + "\n  threaded: " + y;
        }
    }
    return "same lines, different bytes";
}

}  // namespace

// Directories read ahead by threads change nothing a user sees: listing,
// messages, counters and their order are those of the walk on its own, for a
// tree wider than the read-ahead window, with a directory of several batches,
// deeper than the levels read ahead, with dot-directories (entered, and passed
// over with dot-names=skip), links, an unreadable directory and archives.
TEST(walk, threads_reading_ahead_list_what_one_thread_lists) {
    vek_env env;
    int listed = 0;  // the files the plain walk lists
    int dotted = 0;  // those among them that dot-names=skip passes over
    auto put = [&](const std::string& rel, uint64_t size, int i, mode_t mode = 0644) {
        env.file("t/" + rel, size, varied_time(i), mode);
        ++listed;
        if (rel[0] == '.' || rel.find("/.") != std::string::npos) ++dotted;
    };
    // 170 subdirectories, more than the window; some hold a subdirectory of
    // their own, some nothing, some a dot-directory.
    for (int i = 0; i < 170; ++i) {
        char d[16];
        snprintf(d, sizeof d, "WIDE/D%03d", i);
        std::string dir = d;
        if (i % 13 == 0) {
            env.dir("t/" + dir);
            continue;
        }
        put(dir + "/F" + std::to_string(i) + ".C", static_cast<uint64_t>(i) * 97, i);
        put(dir + "/notes.txt", static_cast<uint64_t>(i) * 1000, i + 1, i % 5 ? 0644 : 0444);
        if (i % 9 == 0) put(dir + "/Inner/Smyth.h", 3, i + 2);
        if (i % 11 == 0) put(dir + "/.cache/hidden.c", 1, i);
        if (i % 31 == 0) put(dir + "/smith.TXT", 2, i);
        if (i % 17 == 0) env.set_mtime("t/" + dir, varied_time(i + 3));
    }
    // 2,500 long names, several 64 KiB batches, with subdirectories and an
    // archive among them.
    for (int i = 0; i < 2500; ++i) {
        const char* extension[] = {"C", "TXT", "dat"};
        char name[96];
        snprintf(name, sizeof name, "BIG/a-file-name-long-enough-to-fill-a-directory-batch-%04d.%s",
                 i, extension[i % 3]);
        put(name, static_cast<uint64_t>(i) * 13 % 5000, i, i % 7 ? 0644 : 0444);
        if (i % 500 == 250) put("BIG/sub-" + std::to_string(i) + "/in.c", 5, i);
    }
    env.file_with("t/BIG/PACKED.ZIP", small_zip(7), "1999-09-09 09:09:09");
    ++listed;
    put("BIG/.dotdir/x.C", 1, 0);
    // 40 nested levels, each with a file; an archive and a side directory below
    // the levels read ahead.
    std::string deep = "DEEP";
    for (int level = 1; level <= 40; ++level) {
        deep += "/L" + std::to_string(level);
        put(deep + "/lv" + std::to_string(level) + (level % 2 ? ".C" : ".TXT"),
            static_cast<uint64_t>(level), level);
        if (level == 36) {
            env.file_with("t/" + deep + "/DEEP.ZIP", small_zip(36), "2003-03-03 03:03:03");
            ++listed;
            put(deep + "/side/Smith.c", 4, level);
        }
    }
    // Top level: odd sizes and times, dot-names, links, archives and an
    // unreadable directory, reported alike whoever tried to open it.
    env.file("t/big.dat", 5000000000ull, "2107-12-31 23:59:59");
    env.file("t/old.c", 0, "1970-01-02 00:00:00");
    env.file("t/ro.TXT", 123456, "2003-07-04 09:08:07", 0444);
    listed += 3;
    put(".dot.c", 1, 0);
    put(".hidden/inside.TXT", 1, 0);
    env.file_with("t/ARC/PACK.ZIP", small_zip(3), "1994-04-04 04:04:04");
    env.file_with("t/ARC/read.me", "x", "1994-04-04 04:04:05");
    listed += 2;
    env.file("t/LOCKED/inner/secret.c", 1);
    env.file("t/LOCKED/after.c", 1);
    ++listed;
    env.dir("t/LINKS");
    ASSERT_EQ(symlink("../WIDE", env.path("t/LINKS/to_wide").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", env.path("t/LINKS/dangling").c_str()), 0);
    listed += 2;
    env.map_drive('E', "t");
    ASSERT_EQ(chmod(env.path("t/LOCKED/inner").c_str(), 0), 0);

    // Root reads every directory: run as nobody, for whom LOCKED/inner is closed.
    std::vector<std::string> as_user;
    if (geteuid() == 0 && std::system("setpriv --help >/dev/null 2>&1") == 0) {
        chmod(env.root.c_str(), 0755);
        as_user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    } else if (geteuid() == 0) {
        --listed;  // root lists LOCKED/inner/secret.c
    }

    enum how { plain, debug, merged, few_descriptors, skip };
    const char* how_name[] = {"plain", "DEBUG", "2>&1", "ulimit -n 64", "dot-names=skip"};
    const struct {
        std::vector<std::string> args;
        how kind;
    } runs[] = {
        {{"E:", "/TOTALS"}, plain},
        {{"E:*.C"}, plain},
        {{"E:[*.C,*.H,~SMITH]"}, plain},
        {{"E:~SMITH"}, plain},
        {{"/IC", "E:*.TXT"}, plain},
        {{"/IC", "E:", "/OF$P$F $S $D $T", "/TOTALS"}, plain},
        {{"/DO", "E:"}, plain},
        {{"/DO", "/+D", "E:*.C"}, plain},
        {{"/+D", "E:*A*"}, plain},
        {{"/!*.C", "E:"}, plain},
        {{"/!~SMITH", "E:[*.C,*.H]"}, plain},
        {{"/SG1000", "/SL30000", "E:"}, plain},
        {{"/G06-01-94", "/L12-31-99", "E:*.C"}, plain},
        {{"/ZR", "/TOTALS", "E:"}, plain},
        {{"/W3", "E:*.TXT"}, plain},
        {{"/OF$F $S $D $T", "E:"}, plain},
        {{"/TOTALS", "/NOLIST", "E:"}, plain},
        {{"E:\\BIG\\*.TXT", "E:\\DEEP\\L1\\L2\\", "E:*.H", "E:\\NONE\\"}, plain},
        {{"E:", "/TOTALS"}, debug},
        {{"E:[*.C,~SMITH]", "/IC"}, debug},
        {{"/PAUSE", "/TOTALS", "E:"}, merged},
        {{"/IC", "/+D", "E:", "/TOTALS"}, few_descriptors},
        {{"/+D", "/ZH", "E:"}, plain},
        {{"E:", "/TOTALS"}, skip},
        {{"/IC", "/+D", "E:*.C"}, skip},
    };
    auto run_with = [&](const std::string& threads, const std::vector<std::string>& args, how h) {
        env.profile_text = "[defaults]\nwalk-threads=" + threads + "\n";
        if (h == skip) env.profile_text += "dot-names=skip\n";
        env.env.erase("VEK_DEBUG");
        if (h == debug) env.env["VEK_DEBUG"] = "";
        // One pipe for both streams shows their order; 64 open files make the
        // window small and the walk close and reopen levels.
        std::string shell = h == merged            ? "exec \"$0\" \"$@\" 2>&1"
                            : h == few_descriptors ? "ulimit -n 64 && exec \"$0\" \"$@\""
                                                   : "exec \"$0\" \"$@\"";
        env.wrapper = as_user;
        env.wrapper.insert(env.wrapper.end(), {"sh", "-c", shell});
        return env.run(args);
    };
    for (const auto& row : runs) {
        std::string shown;
        for (const std::string& a : row.args) shown += a + " ";
        SCOPED_TRACE(shown + "(" + how_name[row.kind] + ")");
        run_result one = run_with("1", row.args, row.kind);
        // A start point that is nowhere ends the run with 1.
        ASSERT_EQ(one.status, shown.find("NONE") != std::string::npos ? 1 : 0)
            << one.err.substr(0, 500);
        EXPECT_NE(one.out + one.err, "");
        for (const char* threads : {"2", "4", "16"}) {
            run_result many = run_with(threads, row.args, row.kind);
            EXPECT_EQ(many.status, one.status) << threads << " threads";
            EXPECT_TRUE(many.out == one.out)
                << threads << " threads, listing: " << first_difference(one.out, many.out);
            EXPECT_TRUE(many.err == one.err)
                << threads << " threads, messages: " << first_difference(one.err, many.err);
        }
        if (row.args == std::vector<std::string>{"E:", "/TOTALS"} && row.kind != debug) {
            int found = row.kind == skip ? listed - dotted : listed;
            EXPECT_TRUE(contains(one.err, "Total Files Found = " + std::to_string(found) + " "))
                << one.err.substr(one.err.size() > 300 ? one.err.size() - 300 : 0);
        }
    }
}

// A thread count the reader turns into one, or text that is no number, still
// walks, as one thread does.
TEST(walk, walk_threads_below_one_or_not_a_number_walks_alone) {
    vek_env env;
    env.file("t/a.c", 10, "1995-03-15 14:02:08");
    env.file("t/s/b.txt", 20, "1996-04-16 15:03:10", 0444);
    env.map_drive('E', "t");
    const std::string listing =
        "      10 03/15/95 14:02:08 ---- E:\\a.c\n"
        "      20 04/16/96 15:03:10 R--- E:\\s\\b.txt\n";
    for (const char* value : {"1", "0", "-3", "", "abc", "NULL"}) {
        env.profile_text = std::string("[defaults]\nwalk-threads=") + value + "\n";
        run_result r = env.run({"E:", "/TOTALS"});
        EXPECT_EQ(r.status, 0) << value;
        std::vector<std::string> lines = split_lines(r.out);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, split_lines(listing)) << "walk-threads=" << value;
        EXPECT_TRUE(contains(r.err, "Total Files Found = 2 Size=30\r\n")) << value;
    }
}

TEST(walk, no_threads_to_be_had_walks_alone) {
    vek_env env;
    for (int d = 0; d < 30; ++d) env.file("t/d" + std::to_string(d) + "/f.c", d);
    env.map_drive('E', "t");
    env.profile_text = "[defaults]\nwalk-threads=8\n";
    run_result alone = env.run({"E:*.C"});
    ASSERT_EQ(listed_names(alone.out).size(), 30u);
    // One process and no thread more: root is not held to the limit, nobody is.
    std::vector<std::string> limited = {"bash", "-c", "ulimit -u 1 && exec \"$0\" \"$@\""};
    if (geteuid() == 0) {
        if (std::system("setpriv --help >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
        chmod(env.root.c_str(), 0755);
        limited.insert(limited.begin(),
                       {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    env.wrapper = limited;
    // A leak check at exit needs a thread of its own, which the limit refuses.
    env.env["ASAN_OPTIONS"] = "detect_leaks=0";
    run_result r = env.run({"E:*.C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, alone.out);
}
