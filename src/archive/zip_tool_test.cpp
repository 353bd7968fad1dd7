// Archives written by the distribution's zip tool, read from disk. Skipped
// when zip is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "archive/zip_reader.h"
#include "archive_writer.h"
#include "host/archive_file.h"
#include "member_log.h"

namespace fs = std::filesystem;

namespace {

class zip_tool : public ::testing::Test {
   protected:
    void SetUp() override {
        if (std::system("zip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
        std::random_device random;
        dir = fs::temp_directory_path() /
              ("vek-zip-" + std::to_string(random()) + "-" + std::to_string(random()));
        fs::create_directories(dir / "docs" / "sub");
        write("a.txt", "hello");
        write("docs/Manual.TXT", std::string(1234, 'm'));
        write("docs/sub/deep name.txt", "");
        // zip stores local time: run it in UTC and stamp the files in UTC.
        run("touch -d '2003-07-04 08:30:10 UTC' a.txt 'docs/sub/deep name.txt' && "
            "touch -d '1999-12-31 23:59:58 UTC' docs/Manual.TXT docs docs/sub");
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    void write(const std::string& rel, const std::string& content) {
        std::ofstream(dir / rel, std::ios::binary) << content;
    }
    void run(const std::string& command) {
        std::string full = "cd '" + dir.string() + "' && TZ=UTC " + command + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(full.c_str()), 0) << command;
    }
    std::string read_file(const std::string& rel) {
        std::ifstream in(dir / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names of the files that a lister (a command that takes the
    // archive's name after it) prints one a line, after their last "/" as the
    // reader gives them; its directories (ending in "/") left out.
    std::vector<std::string> files_listed_by(const std::string& lister, const std::string& rel) {
        std::string command =
            "cd '" + dir.string() + "' && " + lister + " '" + rel + "' >names.txt 2>/dev/null";
        // A warning (bytes in front) or a cut archive is status 1.
        EXPECT_NE(std::system(command.c_str()), -1);
        std::vector<std::string> names;
        std::istringstream lines(read_file("names.txt"));
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line.back() == '/') continue;
            names.push_back(line.substr(line.rfind('/') + 1));
        }
        return names;
    }
    std::vector<std::string> zipinfo_files(const std::string& rel) {
        return files_listed_by("zipinfo -1", rel);
    }
    std::vector<listed_member> read(const std::string& rel) {
        archive_file file;
        std::vector<listed_member> members;
        if (archive_file_open(-1, (dir / rel).string(), file) != 0) return members;
        archive_source source = archive_file_source(file);
        file_entry scratch;
        read_zip_directory(source, "E:\\T.ZIP", scratch, record_member, &members);
        archive_file_close(file);
        return members;
    }

    fs::path dir;
};

// The tree in a fixed order: zip keeps the order of its arguments.
const std::string tree_args = " a.txt docs/ docs/Manual.TXT docs/sub/ 'docs/sub/deep name.txt'";
// The directories are passed over: a member is a file.
const std::vector<std::string> tree_names = {"a.txt", "Manual.TXT", "deep name.txt"};

void expect_tree(const std::vector<listed_member>& got) {
    ASSERT_EQ(names_of(got), tree_names);
    EXPECT_EQ(got[0].size, 5u);
    EXPECT_EQ(got[0].date, packed_date_of(2003, 7, 4));
    EXPECT_EQ(got[0].time, packed_time_of(8, 30, 10));
    EXPECT_EQ(got[1].date, packed_date_of(1999, 12, 31));
    EXPECT_EQ(got[1].time, packed_time_of(23, 59, 58));
    EXPECT_EQ(got[1].size, 1234u);
    EXPECT_EQ(got[2].size, 0u);
    for (const listed_member& m : got) EXPECT_EQ(m.attributes, 0u);
}

TEST_F(zip_tool, lists_what_zip_wrote) {
    run("zip -q -X t.zip" + tree_args);
    expect_tree(read("t.zip"));
    // Deflated, with extra fields (zip's own time stamps) on every member.
    run("zip -q -9 u.zip" + tree_args);
    expect_tree(read("u.zip"));
}

TEST_F(zip_tool, finds_the_end_record_behind_a_long_comment) {
    run("zip -q -X t.zip" + tree_args);
    // 808 lines of 79 characters, each ended by CR LF in the archive: 65,448 bytes.
    std::string comment;
    for (int i = 0; i < 808; ++i) comment += std::string(79, 'c') + "\n";
    write("comment.txt", comment);
    run("zip -q -z t.zip < comment.txt");
    ASSERT_GT(fs::file_size(dir / "t.zip"), 65448u);
    expect_tree(read("t.zip"));
}

TEST_F(zip_tool, lists_the_files_zipinfo_lists_where_offsets_are_off) {
    if (std::system("zipinfo -h >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    run("zip -q -X t.zip" + tree_args);
    std::string bytes = read_file("t.zip");
    // A self-extracting archive made by putting a stub in front, offsets not adjusted.
    write("sfx.zip", "#!/bin/sh\necho self-extracting\nexit 0\n" + std::string(5000, 'x') + bytes);
    // A comment length that runs past the end of the file.
    std::string cut = bytes;
    cut[cut.size() - 2] = '\x40';
    write("cut.zip", cut);
    for (const char* name : {"t.zip", "sfx.zip", "cut.zip"}) {
        std::vector<listed_member> got = read(name);
        EXPECT_EQ(names_of(got), zipinfo_files(name)) << name;
        expect_tree(got);
    }
}

TEST_F(zip_tool, follows_the_zip64_records_of_zip) {
    run("zip -q -X -fz t.zip" + tree_args);
    expect_tree(read("t.zip"));
    if (std::system("zipinfo -h >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    // With a stub in front, the ZIP64 locator's offset is off as well.
    write("sfx.zip", std::string(777, '#') + read_file("t.zip"));
    std::vector<listed_member> got = read("sfx.zip");
    EXPECT_EQ(names_of(got), zipinfo_files("sfx.zip"));
    expect_tree(got);
}

TEST_F(zip_tool, lists_a_member_streamed_from_standard_input) {
    run("echo streamed | zip -q s.zip -");
    std::vector<listed_member> got = read("s.zip");
    ASSERT_EQ(names_of(got), std::vector<std::string>{"-"});
    EXPECT_EQ(got[0].size, 9u);
}

TEST_F(zip_tool, a_stored_archive_as_last_member_leaves_the_outer_directory) {
    // zip stores a .zip member as it is, so its end record lies just before
    // the outer archive's directory.
    run("zip -q -X inner.zip" + tree_args + " && zip -q -X outer.zip a.txt inner.zip");
    EXPECT_EQ(names_of(read("outer.zip")), (std::vector<std::string>{"a.txt", "inner.zip"}));
}

TEST_F(zip_tool, an_archive_comment_that_holds_the_end_signature) {
    if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    // The comment quotes a whole end record, directory offset 0 and all.
    run("python3 -c \"import zipfile\n"
        "with zipfile.ZipFile('p.zip', 'w') as z:\n"
        "    z.writestr('a.txt', 'hello')\n"
        "    z.writestr('docs/b.txt', '')\n"
        "    z.comment = b'quoted: PK\\x05\\x06' + bytes(18) + b' (end)'\"");
    EXPECT_EQ(names_of(read("p.zip")), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(zip_tool, a_download_cut_short_lists_what_bsdtar_lists) {
    if (std::system("bsdtar --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "bsdtar is not installed";
    }
    // An archive written to a file, and one streamed through a pipe, whose
    // sizes follow the deflated data. No archive is stored in them: cut
    // after its end records, bsdtar lists its members as the outer ones.
    run("zip -q -X t.zip" + tree_args);
    run("zip -q -X -" + tree_args + " | dd of=s.zip status=none");
    for (const char* name : {"t.zip", "s.zip"}) {
        std::string bytes = read_file(name);
        for (size_t eighth = 0; eighth <= 8; ++eighth) {
            write("cut.zip", bytes.substr(0, bytes.size() * eighth / 8));
            std::vector<std::string> got = names_of(read("cut.zip"));
            EXPECT_EQ(got, files_listed_by("bsdtar -tf", "cut.zip"))
                << name << " cut at " << eighth << "/8";
            if (eighth == 8) {
                EXPECT_EQ(got, tree_names) << name;
            }
        }
    }
}

}  // namespace
