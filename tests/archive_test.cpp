// Archive members listed as files: vek /IC on trees holding ZIP archives made
// by zip and by hand, and LZH archives of header levels 0, 1 and 2 made by hand
// and by the LHA writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "archive_writer.h"
#include "vek_env.h"

namespace {

bool have_zip() {
    return std::system("zip -v >/dev/null 2>&1") == 0;
}

// The LZH archive of the tree: one member of each level; the level-2 stamp
// is 1995-05-09 06:13:20 UTC.
std::string three_level_lzh() {
    lzh_member_spec zero;
    zero.level = 0;
    zero.name = "DOCS\\zero.txt";
    zero.data = "000";
    zero.original_size = 1000;
    zero.date = packed_date_of(1993, 7, 4);
    zero.time = packed_time_of(8, 30, 10);
    lzh_member_spec one;
    one.level = 1;
    one.name = "one.txt";
    one.ext = {lzh_directory_ext("docs\\sub\\"), {0x40, std::string("\x20\x00", 2)}};
    one.data = "11";
    one.original_size = 22;
    one.date = packed_date_of(1999, 12, 31);
    one.time = packed_time_of(23, 59, 58);
    lzh_member_spec two;
    two.level = 2;
    two.ext = {lzh_name_ext("two.txt"), lzh_directory_ext("x\\")};
    two.data = "2";
    two.original_size = 333;
    two.unix_time = 800000000;
    lzh_member_spec picture = zero;
    picture.name = "pic.gif";
    return write_lzh({zero, picture, one, two});
}

// Lines of out that begin a member of archive (its path and two backslashes).
std::vector<std::string> member_lines(const std::string& out, const std::string& archive) {
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(out)) {
        if (line.find(archive + "\\\\") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

class archive_e2e : public ::testing::Test {
   protected:
    void SetUp() override {
        env.dir("e/PATH");
        env.map_drive('E', "e");
        env.file_with("e/PATH/ARC.LZH", three_level_lzh(), "2001-02-03 04:05:06");
        zip_spec hand;
        zip_member_spec readme = zip_file("docs/README.TXT", "hello");
        readme.date = packed_date_of(1995, 3, 15);
        readme.time = packed_time_of(14, 2, 8);
        zip_member_spec picture = zip_file("pic.gif", std::string(100, 'g'));
        zip_member_spec directory = zip_file("docs/");
        hand.members = {readme, picture, directory};
        hand_bytes = write_zip(hand);
        env.file_with("e/HAND/lower.zip", hand_bytes, "1992-02-02 02:02:02");
        env.file_with("e/PATH/PLAIN.TXT", "plain text", "1996-06-06 06:06:06");
    }
    vek_env env;
    std::string hand_bytes;
};

TEST_F(archive_e2e, lists_matching_members_with_the_archives_sizes_and_times) {
    if (!have_zip()) GTEST_SKIP() << "zip is not installed";
    env.file_with("src/A.TXT", "made by zip", "1994-04-04 04:04:04");
    env.file_with("src/docs/B.TXT", std::string(2500, 'b'), "1993-05-05 05:05:06");
    std::string zip_command = "cd '" + env.path("src") + "' && TZ=UTC zip -q -X '" +
                              env.path("e/PATH/ARCHIVE.ZIP") + "' A.TXT docs/B.TXT >/dev/null 2>&1";
    ASSERT_EQ(std::system(zip_command.c_str()), 0);
    env.set_mtime("e/PATH/ARCHIVE.ZIP", "2006-06-06 06:06:06");

    run_result r = env.run({"/IC", "E:*.TXT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(member_lines(r.out, "E:\\PATH\\ARCHIVE.ZIP"),
              (std::vector<std::string>{
                  "      11 04/04/94 04:04:04 ---- E:\\PATH\\ARCHIVE.ZIP\\\\A.TXT",
                  "    2500 05/05/93 05:05:06 ---- E:\\PATH\\ARCHIVE.ZIP\\\\B.TXT",
              }));
    EXPECT_EQ(member_lines(r.out, "E:\\PATH\\ARC.LZH"),
              (std::vector<std::string>{
                  "    1000 07/04/93 08:30:10 ---- E:\\PATH\\ARC.LZH\\\\ZERO.TXT",
                  "      22 12/31/99 23:59:58 ---- E:\\PATH\\ARC.LZH\\\\ONE.TXT",
                  "     333 05/09/95 06:13:20 ---- E:\\PATH\\ARC.LZH\\\\TWO.TXT",
              }));
    EXPECT_EQ(member_lines(r.out, "E:\\HAND\\lower.zip"),
              std::vector<std::string>{
                  "       5 03/15/95 14:02:08 ---- E:\\HAND\\lower.zip\\\\README.TXT"});
    std::vector<std::string> lines = split_lines(r.out);
    EXPECT_EQ(lines.size(), 7u);  // the six members and PLAIN.TXT; no archive matches itself
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "      10 06/06/96 06:06:06 ---- E:\\PATH\\PLAIN.TXT"),
              lines.end());

    // Without /IC no archive is opened.
    run_result off = env.run({"E:*.TXT"});
    EXPECT_EQ(split_lines(off.out),
              std::vector<std::string>{"      10 06/06/96 06:06:06 ---- E:\\PATH\\PLAIN.TXT"});
}

TEST_F(archive_e2e, an_archive_that_matches_comes_before_its_members) {
    run_result r = env.run({"/IC", "/STATS", "E:\\HAND\\*"});
    EXPECT_EQ(r.status, 0);
    // The directory member docs/ is neither listed nor counted.
    EXPECT_EQ(split_lines(r.out),
              (std::vector<std::string>{
                  "     " + std::to_string(hand_bytes.size()) +
                      " 02/02/92 02:02:02 ---- E:\\HAND\\lower.zip",
                  "       5 03/15/95 14:02:08 ---- E:\\HAND\\lower.zip\\\\README.TXT",
                  "     100 03/15/95 14:02:08 ---- E:\\HAND\\lower.zip\\\\pic.gif",
              }));
    EXPECT_NE(r.err.find(" and 3 Files processed."), std::string::npos) << r.err;
}

TEST_F(archive_e2e, the_profile_turns_compressed_search_on_and_ic_turns_it_off) {
    env.profile_text = "[defaults]\ncompressed-search=1\n";
    EXPECT_EQ(member_lines(env.run({"E:\\HAND\\*.TXT"}).out, "E:\\HAND\\lower.zip").size(), 1u);
    EXPECT_TRUE(
        member_lines(env.run({"/IC", "E:\\HAND\\*.TXT"}).out, "E:\\HAND\\lower.zip").empty());
}

TEST_F(archive_e2e, never_opens_what_only_looks_like_an_archive) {
    // A FIFO without a writer blocks an ordinary open; a link may lead anywhere.
    ASSERT_EQ(mkfifo(env.path("e/PATH/X.ZIP").c_str(), 0644), 0);
    ASSERT_EQ(symlink("../HAND/lower.zip", env.path("e/PATH/LINK.ZIP").c_str()), 0);
    env.dir("e/PATH/DIR.LZH/inside");
    env.file_with("e/PATH/DIR.LZH/inside/IN.TXT", "in", "1997-07-07 07:07:06");
    run_result r = env.run({"/IC", "E:\\PATH\\*.TXT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("X.ZIP\\\\"), std::string::npos);
    EXPECT_EQ(r.out.find("LINK.ZIP\\\\"), std::string::npos);
    EXPECT_EQ(r.out.find("DIR.LZH\\\\"), std::string::npos);
    // The directory named like an archive is still walked.
    EXPECT_NE(r.out.find("E:\\PATH\\DIR.LZH\\inside\\IN.TXT"), std::string::npos);
}

// Runs command in the fixture directory dir, in UTC; true when it succeeded.
bool run_in(vek_env& env, const std::string& dir, const std::string& command) {
    std::string full = "cd '" + env.path(dir) + "' && TZ=UTC " + command + " >/dev/null 2>&1";
    return std::system(full.c_str()) == 0;
}

TEST_F(archive_e2e, lists_a_self_extracting_zip_and_one_whose_comment_is_cut) {
    if (!have_zip()) GTEST_SKIP() << "zip is not installed";
    env.file_with("src/docs/A.TXT", "made by zip", "1994-04-04 04:04:04");
    env.file_with("src/B.TXT", "bb", "1993-05-05 05:05:06");
    ASSERT_TRUE(run_in(env, "src", "echo 'a comment' | zip -q -r -z plain.zip docs B.TXT"));
    std::string bytes = read_file(env.path("src/plain.zip"));
    // A stub put in front as cat puts it, no offset adjusted.
    env.file_with("e/SFX/SETUP.ZIP", "#!/bin/sh\nexit 0\n" + std::string(4000, 's') + bytes);
    // An archive comment said to be longer than what the file holds.
    bytes[bytes.size() - 12] = '\x7F';
    env.file_with("e/SFX/CUT.ZIP", bytes);
    run_result r = env.run({"/IC", "E:\\SFX\\*"});
    EXPECT_EQ(r.status, 0);
    for (std::string archive : {"E:\\SFX\\SETUP.ZIP", "E:\\SFX\\CUT.ZIP"}) {
        EXPECT_EQ(member_lines(r.out, archive),
                  (std::vector<std::string>{
                      "      11 04/04/94 04:04:04 ---- " + archive + "\\\\A.TXT",
                      "       2 05/05/93 05:05:06 ---- " + archive + "\\\\B.TXT",
                  }));
    }
}

TEST_F(archive_e2e, lists_what_the_lha_writer_made) {
    // Names as Japanese users store them: Shift-JIS, where 表 and ソ end in
    // the byte of "\" and ツ in that of c; and a name too long for the base
    // header of level 1, which the writer puts in an extended header (level
    // 0, where the whole path stands in the base header, cannot hold it).
    const std::string long_name = "docs/" + std::string(240, 'l') + ".txt";
    const std::string short_names = " 'docs/表ツｱb.txt' 'ソフト.txt'";
    env.file_with("src/docs/表ツｱb.txt", "data", "2004-08-09 10:11:12");
    env.file_with("src/ソフト.txt", "data", "2004-08-09 10:11:12");
    env.file_with("src/" + long_name, "data", "2004-08-09 10:11:12");
    env.dir("e/LHA");
    // The writer takes its names' code page from the language.
    const std::string writer = "LC_ALL=C.UTF-8 JAVA_TOOL_OPTIONS=-Duser.language=ja lha ";
    const std::string all_names = short_names + " '" + long_name + "'";
    if (!run_in(env, "src", writer + "a0 " + env.path("e/LHA/ZERO.LZH") + short_names) ||
        !run_in(env, "src", writer + "a1 " + env.path("e/LHA/ONE.LZH") + all_names) ||
        !run_in(env, "src", writer + "a2 " + env.path("e/LHA/TWO.LZH") + all_names)) {
        GTEST_SKIP() << "no LHA writer (jlha-utils) is installed";
    }
    std::string header = read_file(env.path("e/LHA/ONE.LZH")).substr(0, 40);
    if (header.find("\x95\x5C\x83\x63") == std::string::npos) {
        GTEST_SKIP() << "the lha on PATH does not write names in Shift-JIS";
    }

    run_result r = env.run({"/IC", "E:\\LHA\\*"});
    EXPECT_EQ(r.status, 0);
    for (std::string archive : {"E:\\LHA\\ZERO.LZH", "E:\\LHA\\ONE.LZH", "E:\\LHA\\TWO.LZH"}) {
        std::string line = "       4 08/09/04 10:11:12 ---- " + archive + "\\\\";
        std::vector<std::string> want = {line + "表ツｱB.TXT", line + "ソフト.TXT"};
        if (archive != "E:\\LHA\\ZERO.LZH") want.push_back(line + std::string(240, 'L') + ".TXT");
        EXPECT_EQ(member_lines(r.out, archive), want) << archive;
    }
}

TEST_F(archive_e2e, a_broken_archive_ends_silently_and_the_walk_goes_on) {
    std::string lzh = three_level_lzh();
    env.file_with("e/BROKEN/CUT.LZH", lzh.substr(0, 50));  // inside the second header
    env.file_with("e/BROKEN/JUNK.ZIP", std::string(3000, 'j'));
    env.file_with("e/BROKEN/Z.TXT", "after");
    run_result r = env.run({"/IC", "E:\\BROKEN\\*.TXT"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = split_lines(r.out);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "       5 03/15/95 14:02:08 ---- E:\\BROKEN\\Z.TXT",
                         "    1000 07/04/93 08:30:10 ---- E:\\BROKEN\\CUT.LZH\\\\ZERO.TXT",
                     }));
    // The same messages as a run without the broken archives.
    ASSERT_EQ(unlink(env.path("e/BROKEN/CUT.LZH").c_str()), 0);
    ASSERT_EQ(unlink(env.path("e/BROKEN/JUNK.ZIP").c_str()), 0);
    run_result clean = env.run({"/IC", "E:\\BROKEN\\*.TXT"});
    EXPECT_EQ(r.err, clean.err);
}

}  // namespace
