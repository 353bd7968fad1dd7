// Archives of every type the profile's archive-types names, made by the tools
// that write them (zip, bsdtar, gcab, dpkg-deb) or byte by byte (LZH, RAR,
// RPM), each holding a directory, a file in it and a dot-file; then damaged
// copies of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "archive_writer.h"
#include "format_writer.h"
#include "vek_env.h"

namespace {

bool have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int shell(const std::string& command) {
    return std::system(("TZ=UTC " + command + " >/dev/null 2>&1").c_str());
}

const char* const zip_family[] = {"ZIP", "JAR",  "WAR",   "EAR",  "AAR",  "APK", "WHL",
                                  "EGG", "EPUB", "DOCX",  "XLSX", "PPTX", "ODT", "ODS",
                                  "ODP", "XPI",  "NUPKG", "KMZ",  "CBZ",  "IPA"};

// How bsdtar writes each tar, cpio, 7z, ISO and ar type.
const std::map<std::string, std::string> bsdtar_flags = {
    {"tar", ""},
    {"tgz", "-z"},
    {"tar.gz", "-z"},
    {"tbz2", "-j"},
    {"tar.bz2", "-j"},
    {"txz", "-J"},
    {"tar.xz", "-J"},
    {"tzst", "--zstd"},
    {"tar.zst", "--zstd"},
    {"tar.lz4", "--lz4"},
    {"7z", "--format 7zip"},
    {"iso", "--format iso9660"},
    {"cpio", "--format newc"},
    {"ar", "--format ar"},
    {"rpm", "--format newc"},
};

// A file of n bytes that no compressor shrinks much, so that a cut in a
// compressed archive lands between members too.
std::string noise(size_t n, unsigned seed) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out += static_cast<char>(seed >> 16);
    }
    return out;
}

class archive_formats : public ::testing::Test {
   protected:
    void SetUp() override {
        for (const char* tool : {"zip", "bsdtar", "gcab", "dpkg-deb"}) {
            if (!have(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps test)";
        }
        env.dir("e");
        env.map_drive('E', "e");
        env.profile_text = "[defaults]\ncompressed-search=1\narchive-types=all\n";
    }

    // Writes an archive of every type of the list into e/, named NAME.suffix,
    // from the tree src (relative to root): its files are files, paths with
    // "/"; the directory dir comes first where the format holds directories.
    void make_all(const std::string& src, const std::vector<std::string>& files,
                  const std::string& name) {
        std::string in = "cd '" + env.path(src) + "' && ";
        std::string out = env.path("e/" + name);
        std::string listed;
        for (const std::string& f : files) listed += " '" + f + "'";
        ASSERT_EQ(shell(in + "zip -q -X '" + out + ".zip' dir" + listed), 0);
        for (const char* suffix : zip_family) {
            copy(out + ".zip", out + "." + suffix);
        }
        for (const auto& [suffix, flags] : bsdtar_flags) {
            // ar holds no directories: only the files go in, by their names.
            std::string what = suffix == "ar" ? listed : " dir" + listed;
            ASSERT_EQ(
                shell(in + "bsdtar -c -n " + flags + " -f '" + out + "." + suffix + "'" + what), 0)
                << suffix;
        }
        env.file_with("e/" + name + ".rpm", wrap_rpm(read_file(out + ".rpm")));
        ASSERT_EQ(shell(in + "gcab -c '" + out + ".cab'" + listed), 0);

        std::vector<lzh_member_spec> lzh;
        std::vector<rar_member_spec> rar;
        lzh_member_spec lzh_dir;
        lzh_dir.level = 2;
        lzh_dir.method = "-lhd-";
        lzh_dir.ext = {lzh_name_ext(""), lzh_directory_ext("dir\\")};
        lzh.push_back(lzh_dir);
        rar.push_back({"dir", "", true, packed_date_of(2001, 2, 3), packed_time_of(4, 5, 6)});
        for (const std::string& f : files) {
            std::string data = read_file(env.path(src + "/" + f));
            size_t slash = f.rfind('/');
            std::string base = slash == std::string::npos ? f : f.substr(slash + 1);
            std::string dir = slash == std::string::npos ? "" : f.substr(0, slash) + "\\";
            lzh_member_spec m;
            m.level = 2;
            m.ext = {lzh_name_ext(base)};
            if (!dir.empty()) m.ext.push_back(lzh_directory_ext(dir));
            m.data = data;
            m.original_size = static_cast<uint32_t>(data.size());
            m.unix_time = static_cast<uint32_t>(mtimes.at(f));
            lzh.push_back(m);
            rar_member_spec r{dir + base, data, false, dates.at(f).first, dates.at(f).second};
            rar.push_back(r);
        }
        env.file_with("e/" + name + ".lzh", write_lzh(lzh));
        env.file_with("e/" + name + ".lha", write_lzh(lzh));
        env.file_with("e/" + name + ".rar", write_rar(rar));
    }

    void copy(const std::string& from, const std::string& to) {
        ASSERT_EQ(shell("cp '" + from + "' '" + to + "'"), 0);
    }

    // The source tree of the listing tests: dir/file and .dot, with their times.
    void make_small_tree() {
        env.file_with("src/dir/file", "hello", "2001-02-03 04:05:06");
        env.file_with("src/.dot", "dotdata!!", "2002-03-04 05:06:08");
        note_time("dir/file", "2001-02-03 04:05:06", {2001, 2, 3, 4, 5, 6});
        note_time(".dot", "2002-03-04 05:06:08", {2002, 3, 4, 5, 6, 8});
    }

    void note_time(const std::string& file, const std::string& when, std::vector<int> f) {
        mtimes[file] = utc_seconds(when);
        dates[file] = {packed_date_of(f[0], f[1], f[2]), packed_time_of(f[3], f[4], f[5])};
    }

    // The archives of the listing tests, with the Debian package beside them.
    void make_small_archives() {
        make_small_tree();
        make_all("src", {"dir/file", ".dot"}, "a");
        env.file_with("pkg/DEBIAN/control",
                      "Package: vek-test\nVersion: 1.0\nArchitecture: all\n"
                      "Maintainer: vek <vek@example.org>\nDescription: test\n");
        env.file_with("pkg/dir/file", "hello");
        ASSERT_EQ(shell("SOURCE_DATE_EPOCH=1000000000 dpkg-deb -Zxz --root-owner-group --build '" +
                        env.path("pkg") + "' '" + env.path("e/a.deb") + "'"),
                  0);
    }

    vek_env env;
    std::map<std::string, int64_t> mtimes;
    std::map<std::string, std::pair<uint16_t, uint16_t>> dates;
};

// Every suffix of the list, as the archives are named: the ZIP family in
// capitals, copies of a.zip.
std::vector<std::string> all_suffixes() {
    std::vector<std::string> out(std::begin(zip_family), std::end(zip_family));
    for (const auto& [suffix, flags] : bsdtar_flags) out.push_back(suffix);
    for (const char* s : {"zip", "lzh", "lha", "rar", "cab", "deb"}) out.push_back(s);
    return out;
}

// The lines of out under the archive E:\name (its members), sorted.
std::vector<std::string> members_of(const std::string& out, const std::string& name) {
    std::vector<std::string> lines;
    std::string mark = "E:\\" + name + "\\\\";
    for (const std::string& line : split_lines(out)) {
        if (contains(line, mark)) lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(archive_formats, every_type_lists_its_files_once_with_sizes_and_dates) {
    make_small_archives();
    run_result r = env.run({"E:*"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& suffix : all_suffixes()) {
        std::string name = "a." + suffix;
        if (suffix == "deb") {
            EXPECT_EQ(members_of(r.out, name).size(), 3u);
            EXPECT_TRUE(
                contains(r.out, "       4 09/09/01 01:46:40 ---- E:\\a.deb\\\\debian-binary"));
            continue;
        }
        bool lzh = suffix == "lzh" || suffix == "lha";
        std::string at = " ---- E:\\" + name + "\\\\";
        EXPECT_EQ(
            members_of(r.out, name),
            (std::vector<std::string>{"       5 02/03/01 04:05:06" + at + (lzh ? "FILE" : "file"),
                                      "       9 03/04/02 05:06:08" + at + (lzh ? ".DOT" : ".dot")}))
            << name;
    }
    // No member without a name: a directory is never listed as one.
    for (const std::string& line : split_lines(r.out)) EXPECT_NE(line.back(), '\\') << line;
    EXPECT_TRUE(contains(r.out, "E:\\a.deb\\\\control.tar.xz"));
    EXPECT_TRUE(contains(r.out, "E:\\a.deb\\\\data.tar.xz"));
}

TEST_F(archive_formats, the_member_code_shows_the_path_stored_in_the_archive) {
    make_small_archives();
    run_result r = env.run({"/OF$F:$M", "E:*"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (const std::string& suffix : all_suffixes()) {
        expected.push_back("a." + suffix + ":");  // the archive itself: no member path
        if (suffix == "deb") {
            for (const char* m : {"control.tar.xz", "data.tar.xz", "debian-binary"}) {
                expected.push_back(std::string(m) + ":" + m);
            }
        } else if (suffix == "lzh" || suffix == "lha") {
            expected.insert(expected.end(), {"FILE:dir/file", ".DOT:.dot"});
        } else if (suffix == "ar") {
            expected.insert(expected.end(), {"file:file", ".dot:.dot"});
        } else {
            expected.insert(expected.end(), {"file:dir/file", ".dot:.dot"});
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST_F(archive_formats, the_profile_names_the_types_and_reports_unknown_ones_once) {
    make_small_archives();
    env.profile_text =
        "[defaults]\ncompressed-search=1\narchive-types=  jar Tar.Gz\tfoo 7z FOO bar\n";
    run_result r = env.run({"E:*"});
    ASSERT_EQ(r.status, 0);
    for (const char* read : {"a.JAR", "a.tar.gz", "a.7z"}) {
        EXPECT_FALSE(members_of(r.out, read).empty()) << read;
    }
    for (const char* unread : {"a.zip", "a.tgz", "a.tar", "a.lzh", "a.rar"}) {
        EXPECT_TRUE(members_of(r.out, unread).empty()) << unread;
    }
    EXPECT_EQ(r.err.find("Unknown archive type FOO ignored\r\n"),
              r.err.rfind("Unknown archive type FOO ignored\r\n"));
    EXPECT_TRUE(contains(r.err, "Unknown archive type FOO ignored\r\n"));
    EXPECT_TRUE(contains(r.err, "Unknown archive type BAR ignored\r\n"));

    // Without the key: ZIP and LZH only.
    env.profile_text = "[defaults]\ncompressed-search=1\n";
    r = env.run({"E:*"});
    EXPECT_FALSE(members_of(r.out, "a.zip").empty());
    EXPECT_FALSE(members_of(r.out, "a.lzh").empty());
    for (const char* unread : {"a.lha", "a.JAR", "a.tar", "a.7z", "a.deb"}) {
        EXPECT_TRUE(members_of(r.out, unread).empty()) << unread;
    }
    EXPECT_FALSE(contains(r.err, "Unknown"));
}

// The member paths under each archive, in the order listed.
std::map<std::string, std::vector<std::string>> paths_by_archive(const std::string& out) {
    std::map<std::string, std::vector<std::string>> by;
    for (const std::string& line : split_lines(out)) {
        size_t bar = line.find('|');
        if (bar == std::string::npos || bar + 1 == line.size()) continue;
        by[line.substr(0, bar)].push_back(line.substr(bar + 1));
    }
    return by;
}

TEST_F(archive_formats, damaged_archives_list_a_prefix_of_their_members) {
    std::vector<std::string> files;
    for (int i = 1; i <= 6; ++i) {
        std::string f = i <= 3 ? "dir/f" + std::to_string(i) : "g" + std::to_string(i);
        env.file_with("big/" + f, noise(3000 + 100 * i, i), "2010-01-01 00:00:00");
        note_time(f, "2010-01-01 00:00:00", {2010, 1, 1, 0, 0, 0});
        files.push_back(f);
    }
    make_all("big", files, "b");
    std::vector<std::string> kinds = {"zip", "lzh", "rar", "cab"};
    for (const auto& [suffix, flags] : bsdtar_flags) kinds.push_back(suffix);

    run_result intact = env.run({"/OF$P|$M", "E:*"});
    ASSERT_EQ(intact.status, 0);
    auto whole = paths_by_archive(intact.out);
    // A truncation at each eighth of the file, and copies with a byte flipped there.
    for (const std::string& suffix : kinds) {
        std::string bytes = read_file(env.path("e/b." + suffix));
        ASSERT_FALSE(whole["E:\\b." + suffix + "\\\\"].empty()) << suffix;
        for (int eighth = 1; eighth < 8; ++eighth) {
            size_t at = bytes.size() * eighth / 8;
            std::string tag = "e/cut" + std::to_string(eighth) + ".b.";
            env.file_with(tag + suffix, bytes.substr(0, at));
            std::string flipped = bytes;
            flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
            env.file_with("e/flip" + std::to_string(eighth) + ".b." + suffix, flipped);
        }
    }
    run_result r = env.run({"/OF$P|$M", "E:*"});
    ASSERT_EQ(r.status, 0) << r.err;  // no crash, and no hang (the harness kills at 120 s)
    auto damaged = paths_by_archive(r.out);
    for (const std::string& line : split_lines(r.out)) {
        EXPECT_FALSE(line.size() > 3 && line.compare(line.size() - 3, 3, "\\\\|") == 0) << line;
    }
    for (const std::string& suffix : kinds) {
        const std::vector<std::string>& all = whole["E:\\b." + suffix + "\\\\"];
        for (int eighth = 1; eighth < 8; ++eighth) {
            std::string cut = "E:\\cut" + std::to_string(eighth) + ".b." + suffix + "\\\\";
            const std::vector<std::string>& got = damaged[cut];
            ASSERT_LE(got.size(), all.size()) << cut;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << cut;
        }
    }
    // Where the data lies in the open, a cut halfway keeps the members before it.
    for (const char* cut : {"E:\\cut4.b.tar\\\\", "E:\\cut4.b.cpio\\\\", "E:\\cut4.b.rar\\\\",
                            "E:\\cut4.b.lzh\\\\"}) {
        EXPECT_GT(damaged[cut].size(), 0u) << cut;
        EXPECT_LT(damaged[cut].size(), whole[std::string(cut).replace(3, 5, "")].size()) << cut;
    }
}

}  // namespace
