// vek only reads what it searches: after runs with every option that reads
// archives, lists directories and builds templates, every entry of the tree is
// still there with the same contents, modes, sizes and times, and nothing new
// has appeared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "archive_writer.h"
#include "vek_env.h"

namespace fs = std::filesystem;

namespace {

// What must not change about one entry of the tree.
struct entry_state {
    mode_t mode = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;  // moves with any change to the inode: write, chmod, utime, link
    ino_t inode = 0;
    nlink_t links = 0;
    uint64_t content_hash = 0;  // regular files: FNV-1a of the bytes; links: of the target
    // Regular files: the last access. Archives are read without touching it
    // where the system allows (the owner, or root); other files are never read.
    // Directories are read by the walk, so theirs may move.
    int64_t atime_ns = 0;
    bool operator==(const entry_state&) const = default;
};

uint64_t fnv1a(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The bytes of a file, read without touching its access time (the test owns it).
std::string read_all(const std::string& path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    char buf[65536];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) {
        bytes.append(buf, static_cast<size_t>(n));
    }
    if (fd >= 0) close(fd);
    return bytes;
}

// Moves every regular file's access time before its last write, so that even
// a relatime mount records the next read.
void age_access_times(const std::string& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        struct timespec times[2] = {st.st_mtim, {0, UTIME_OMIT}};
        times[0].tv_sec -= 86400;
        utimensat(AT_FDCWD, e.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

int64_t ns_of(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Every entry below dir (links not followed), by path.
std::map<std::string, entry_state> snapshot(const std::string& dir) {
    std::map<std::string, entry_state> states;
    std::vector<std::string> paths = {dir};
    for (const auto& e : fs::recursive_directory_iterator(dir)) paths.push_back(e.path());
    for (const std::string& path : paths) {
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        entry_state s;
        s.mode = st.st_mode;
        s.size = st.st_size;
        s.mtime_ns = ns_of(st.st_mtim);
        s.ctime_ns = ns_of(st.st_ctim);
        s.inode = st.st_ino;
        s.links = st.st_nlink;
        if (S_ISREG(st.st_mode)) {
            s.atime_ns = ns_of(st.st_atim);
            s.content_hash = fnv1a(read_all(path));
        }
        if (S_ISLNK(st.st_mode)) s.content_hash = fnv1a(fs::read_symlink(path).string());
        states[path] = s;
    }
    return states;
}

}  // namespace

TEST(read_only, runs_that_read_archives_change_nothing_in_the_tree) {
    vek_env env;
    env.file_with("t/DOCS/README.TXT", "read me\n", "1995-03-15 14:02:08");
    env.file_with("t/DOCS/OLD/LETTER.DOC", "dear\n", "1994-06-01 10:00:00", 0444);
    env.file("t/DOCS/PRIVATE", 50, "2003-07-04 12:00:00", 0600);
    env.file("t/EMPTY", 0);
    env.file("t/.hidden/inside.txt", 3);

    zip_spec zip;
    zip.members = {zip_file("one.txt", "1"), zip_file("dir/two.doc", "22"), zip_file("dir/")};
    zip.comment = "archive comment";
    env.file_with("t/A.ZIP", write_zip(zip), "2001-01-01 00:00:00");
    lzh_member_spec level0;
    level0.level = 0;
    level0.name = "DOCS\\zero.txt";
    level0.data = "000";
    level0.original_size = 3;
    lzh_member_spec level2;
    level2.level = 2;
    level2.ext = {lzh_name_ext("two.txt"), lzh_directory_ext("x\\")};
    level2.data = "2";
    level2.original_size = 1;
    level2.unix_time = 800000000;
    env.file_with("t/SUB/B.LZH", write_lzh({level0, level2}), "1999-12-31 23:59:58");
    env.file_with("t/SUB/BROKEN.ZIP", write_zip(zip).substr(0, 40));
    env.file_with("t/SUB/NOT.LZH", "plain text, no archive");
    env.dir("t/DIR.ZIP");  // a directory named like an archive
    ASSERT_EQ(symlink("A.ZIP", env.path("t/LINK.ZIP").c_str()), 0);
    ASSERT_EQ(link(env.path("t/A.ZIP").c_str(), env.path("t/SUB/HARD.ZIP").c_str()), 0);
    env.set_mtime("t/SUB", "1996-02-29 08:00:00");
    env.map_drive('E', "t");

    const std::string tree = env.path("t");
    age_access_times(tree);
    const auto before = snapshot(tree);
    const std::vector<std::vector<std::string>> runs = {
        {"E:", "/IC", "/+D", "/TOTALS", "/STATS"},
        {"E:", "/IC", "/+D", "/OF$S $D $T $A $P$F|$N8.$X3", "/TOTALS", "/STATS"},
        {"E:[*.ZIP,*.LZH,~README,*.TXT]", "/IC", "/!*.DOC", "/SL1000", "/G01-01-90"},
        {"E:", "/DO", "/+D", "/IC"},
        {"E:\\SUB\\", "/IC", "/FILElisting.out", "/TOTALS"},
    };
    int listed = 0;
    for (const auto& args : runs) {
        run_result r = env.run(args);
        EXPECT_EQ(r.status, 0) << args[0];
        listed += static_cast<int>(split_lines(r.out).size());
    }
    env.env["VEK_DEBUG"] = "";
    run_result r = env.run({"E:", "/IC", "/+D", "/OF$P$F"});
    EXPECT_EQ(r.status, 0);
    // The runs did read the archives: members were listed.
    EXPECT_NE(r.out.find("E:\\A.ZIP\\\\one.txt"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("E:\\SUB\\B.LZH\\\\"), std::string::npos) << r.out;
    EXPECT_GT(listed, 20);
    // The listing file went where it was asked, outside the tree.
    EXPECT_TRUE(fs::exists(env.path("listing.out")));

    const auto after = snapshot(tree);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, state] : before) {
        auto it = after.find(path);
        ASSERT_NE(it, after.end()) << path << " is gone";
        EXPECT_TRUE(it->second == state) << path << " changed";
    }
    for (const auto& [path, state] : after) EXPECT_TRUE(before.count(path)) << path << " is new";
}
