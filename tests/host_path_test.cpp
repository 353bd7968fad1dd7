// Listings that other programs take: host paths through $H and NUL-ended
// lines through /0, with names that hold every byte a line-based reader
// gets wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "archive_writer.h"
#include "vek_env.h"

namespace {

// The records of a NUL-ended listing; false when the text does not end in NUL.
bool split_records(const std::string& text, std::set<std::string>& records) {
    records.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) return false;
        records.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// The names a fixture tree holds, each a trap for a reader that splits lines
// or words or takes the template's codes from the names.
const char* const awkward_names[] = {
    "new\nline", "two  blanks", "back\\slash", "t\tab", "\xff\xfe not utf-8", "$H$P",
};

// Runs a shell command line; its exit status, or -1.
int shell(const std::string& command) {
    int rc = std::system(command.c_str());
    return rc == -1 || !WIFEXITED(rc) ? -1 : WEXITSTATUS(rc);
}

}  // namespace

TEST(host_path, every_file_once_and_every_path_opens) {
    vek_env env;
    std::set<std::string> expected;
    for (const char* name : awkward_names) {
        env.file(std::string("e/Docs/") + name, 1);
        expected.insert(env.path("e/Docs/") + name);
    }
    env.file("e/Docs/Sub/deep.txt", 2);
    expected.insert(env.path("e/Docs/Sub/deep.txt"));
    env.file("e/.profile", 3);  // hidden entries are listed too
    env.file("e/.git/config", 4);
    expected.insert(env.path("e/.profile"));
    expected.insert(env.path("e/.git/config"));
    env.map_drive('E', "e");

    run_result r = env.run({"/0", "/OF", "$H", "E:"});
    EXPECT_EQ(r.status, 0);
    std::set<std::string> records;
    ASSERT_TRUE(split_records(r.out, records)) << r.out;
    EXPECT_EQ(records, expected);
    EXPECT_EQ(r.err.find("/0"), std::string::npos);  // no message for the option

    // xargs -0 hands each record to stat whole: every one names the file.
    std::string listing = env.path("listing");
    std::ofstream(listing, std::ios::binary) << r.out;
    std::string names = env.path("names");
    ASSERT_EQ(shell("xargs -0 stat --printf '%n\\0' -- < '" + listing + "' > '" + names + "'"), 0);
    ASSERT_TRUE(split_records(read_file(names), records));
    EXPECT_EQ(records, expected);
}

TEST(host_path, stored_names_members_subdirs_and_widths) {
    vek_env env;
    env.file("e/Docs/Sub/deep.txt", 2);
    zip_spec zip;
    zip.members.push_back(zip_file("IN/README.TXT", "hello"));
    env.file_with("e/Docs/a.zip", write_zip(zip));
    env.map_drive('E', "e");
    env.map_drive('F', env.root + "//e/./");  // a root written untidily
    std::string docs = env.path("e/Docs");
    struct row {
        std::vector<std::string> args;
        std::vector<std::string> lines;  // sorted
    };
    const row rows[] = {
        // The directories as stored, not as typed; the display keeps the item's case.
        {{"/OF$H|$P", "E:\\docs\\sub\\"}, {docs + "/Sub/deep.txt|E:\\DOCS\\SUB\\"}},
        {{"/OF$h", "E:DOCS\\SUB\\DEEP.TXT"}, {docs + "/Sub/deep.txt"}},
        {{"/OF$H", "F:\\DOCS\\SUB\\"}, {docs + "/Sub/deep.txt"}},
        // A member gives its archive's path, a subdirectory its own.
        {{"/IC", "/OF$H|$F", "E:\\DOCS\\*.TXT"},
         {docs + "/Sub/deep.txt|deep.txt", docs + "/a.zip|README.TXT"}},
        {{"/+D", "/OF$H|", "E:\\DOCS\\"},
         {docs + "/Sub/deep.txt|", docs + "/Sub|", docs + "/a.zip|"}},
        // Widths as for the other codes: cut, or padded with blanks.
        {{"/OF$H12|", "E:*.TXT"}, {(docs + "/Sub/deep.txt").substr(0, 12) + "|"}},
        {{"/OF$H-300|", "E:*.TXT"},
         {docs + "/Sub/deep.txt" + std::string(300 - docs.size() - 13, ' ') + "-300|"}},
        // Only the first $H is replaced.
        {{"/OF$H $H", "E:*.TXT"}, {docs + "/Sub/deep.txt $H"}},
    };
    for (const row& rw : rows) {
        run_result r = env.run(rw.args);
        std::vector<std::string> lines = split_lines(r.out);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, rw.lines) << rw.args[0] << " " << rw.args.back();
    }
}

TEST(host_path, drive_from_the_mount_table) {
    vek_env env;
    env.no_profile = true;  // the drives come from the mount table: C: is /
    struct stat st {};
    if (stat("/etc/passwd", &st) != 0) GTEST_SKIP() << "no /etc/passwd";
    run_result r = env.run({"/0", "/OF$H", "C:\\ETC\\PASSWD"});
    if (!contains(r.err, "Local  Drives Found=C")) GTEST_SKIP() << "/ gets no drive letter here";
    std::set<std::string> records;
    ASSERT_TRUE(split_records(r.out, records));
    EXPECT_EQ(records.count("/etc/passwd"), 1u);
    for (const std::string& path : records) {
        EXPECT_EQ(path.rfind("/etc/", 0), 0u) << path;
        EXPECT_EQ(path.find("//"), std::string::npos) << path;
    }
}

TEST(host_path, nul_ends_fixed_layout_and_directory_lines) {
    vek_env env;
    env.file("e/DOCS/README.TXT", 100, "1995-03-15 14:02:08");
    env.map_drive('E', "e");
    const std::string nul(1, '\0');
    EXPECT_EQ(env.run({"/0", "E:"}).out,
              "     100 03/15/95 14:02:08 ---- E:\\DOCS\\README.TXT" + nul);
    EXPECT_EQ(env.run({"/DO", "/0", "E:"}).out, "E:\\DOCS\\ " + nul);
    EXPECT_EQ(env.run({"/0", "/OF$F", "E:"}).out, "README.TXT" + nul);
}
