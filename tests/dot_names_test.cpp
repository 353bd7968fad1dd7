// Names that begin with a period, as a user's home holds them: hidden entries
// that are listed with H, entered and counted, selected by /ZH, and passed
// over altogether with the profile's dot-names=skip.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive_writer.h"
#include "vek_env.h"

namespace {

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> sorted_lines(const std::string& out) {
    return sorted(split_lines(out));
}

// A home: configuration below dot-directories, a dot-file, a repository, and
// ordinary files beside them.
void make_home(vek_env& env) {
    env.file("home/.config/app/x.conf", 10);
    env.file("home/.bashrc", 20);
    env.file("home/.git/HEAD", 30);
    env.file("home/.git/objects/ab/cdef01", 40);
    env.file("home/notes.txt", 50);
    env.file("home/docs/report.conf", 60);
    for (const char* dir :
         {".config", ".config/app", ".git", ".git/objects", ".git/objects/ab", "docs", ""}) {
        env.set_mtime(std::string("home/") + dir, "1994-06-01 10:00:00");
    }
    env.map_drive('E', "home");
}

// A fixed-layout line: a file at the fixtures' time, or a directory at make_home's.
std::string line(uint64_t size, const char* letters, const std::string& name) {
    std::string digits = std::to_string(size);
    return std::string(digits.size() < 8 ? 8 - digits.size() : 0, ' ') + digits +
           " 03/15/95 14:02:08 " + letters + " " + name;
}
std::string dir_line(const char* letters, const std::string& name) {
    return std::string("       0 06/01/94 10:00:00 ") + letters + " " + name;
}

}  // namespace

TEST(dot_names, are_listed_hidden_entered_and_counted) {
    vek_env env;
    make_home(env);
    run_result r = env.run({"E:", "/TOTALS", "/STATS"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sorted_lines(r.out), sorted({
                                       line(10, "----", "E:\\.config\\app\\x.conf"),
                                       line(20, "--H-", "E:\\.bashrc"),
                                       line(30, "----", "E:\\.git\\HEAD"),
                                       line(40, "----", "E:\\.git\\objects\\ab\\cdef01"),
                                       line(50, "----", "E:\\notes.txt"),
                                       line(60, "----", "E:\\docs\\report.conf"),
                                   }));
    EXPECT_TRUE(contains(r.err, "Total Files Found = 6 Size=210\r\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "6 Directories processed and 6 Files processed.")) << r.err;

    // A pattern finds configuration wherever it lies.
    r = env.run({"/TOTALS", "E:*.CONF"});
    EXPECT_EQ(sorted_lines(r.out), sorted({line(10, "----", "E:\\.config\\app\\x.conf"),
                                           line(60, "----", "E:\\docs\\report.conf")}));

    // /ZH keeps the dot-entries alone: the dot-file, and with /+D the
    // dot-directories; what lies inside them has names of its own.
    r = env.run({"E:", "/ZH"});
    EXPECT_EQ(r.out, line(20, "--H-", "E:\\.bashrc\n"));
    r = env.run({"E:", "/ZH", "/+D"});
    EXPECT_EQ(sorted_lines(r.out), sorted({
                                       dir_line("--H-", "E:\\.config\\"),
                                       dir_line("--H-", "E:\\.git\\"),
                                       line(20, "--H-", "E:\\.bashrc"),
                                   }));
    r = env.run({"/DO", "E:"});
    EXPECT_EQ(sorted_lines(r.out),
              sorted({"E:\\.config\\ ", "E:\\.config\\app\\ ", "E:\\.git\\ ",
                      "E:\\.git\\objects\\ ", "E:\\.git\\objects\\ab\\ ", "E:\\docs\\ "}));
    // A start point may name a dot-directory; the search path shows as typed.
    r = env.run({"E:\\.CONFIG\\"});
    EXPECT_EQ(r.out, line(10, "----", "E:\\.CONFIG\\app\\x.conf\n"));
}

TEST(dot_names, skip_gives_the_listing_without_them) {
    vek_env env;
    make_home(env);
    for (const char* value : {"skip", "SKIP"}) {
        env.profile_text = std::string("[defaults]\ndot-names=") + value + "\n";
        run_result r = env.run({"E:", "/TOTALS", "/STATS", "/+D"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(sorted_lines(r.out), sorted({
                                           dir_line("----", "E:\\docs\\"),
                                           line(50, "----", "E:\\notes.txt"),
                                           line(60, "----", "E:\\docs\\report.conf"),
                                       }))
            << value;
        EXPECT_TRUE(contains(r.err, "Total Files Found = 3 Size=110\r\n")) << r.err;
        EXPECT_TRUE(contains(r.err, "1 Directories processed and 3 Files processed.")) << r.err;
        r = env.run({"/DO", "E:"});
        EXPECT_EQ(r.out, "E:\\docs\\ \n");
    }
    // list, or any other value, lists them.
    for (const char* value : {"list", "no"}) {
        env.profile_text = std::string("[defaults]\ndot-names=") + value + "\n";
        run_result r = env.run({"E:", "/TOTALS"});
        EXPECT_TRUE(contains(r.err, "Total Files Found = 6 Size=210\r\n")) << value << r.err;
    }
}

TEST(dot_names, archive_members_listed_unless_skipped) {
    vek_env env;
    zip_spec zip;
    zip.members = {zip_file(".profile", "p"), zip_file("etc/.hidden", "hh"),
                   zip_file("plain.txt", "ttt")};
    env.file_with("t/A.ZIP", write_zip(zip));
    env.file_with("t/.stash.zip", write_zip(zip));  // a dot-named archive
    env.map_drive('E', "t");
    uint64_t size = write_zip(zip).size();
    run_result r = env.run({"/IC", "E:"});
    EXPECT_EQ(sorted_lines(r.out), sorted({
                                       line(1, "----", "E:\\.stash.zip\\\\.profile"),
                                       line(1, "----", "E:\\A.ZIP\\\\.profile"),
                                       line(2, "----", "E:\\.stash.zip\\\\.hidden"),
                                       line(2, "----", "E:\\A.ZIP\\\\.hidden"),
                                       line(3, "----", "E:\\.stash.zip\\\\plain.txt"),
                                       line(3, "----", "E:\\A.ZIP\\\\plain.txt"),
                                       line(size, "--H-", "E:\\.stash.zip"),
                                       line(size, "----", "E:\\A.ZIP"),
                                   }));

    // Skipped, a dot-named archive is not read either.
    env.profile_text = "[defaults]\ndot-names=skip\n";
    r = env.run({"/IC", "E:"});
    EXPECT_EQ(sorted_lines(r.out), sorted({
                                       line(3, "----", "E:\\A.ZIP\\\\plain.txt"),
                                       line(size, "----", "E:\\A.ZIP"),
                                   }));
}
