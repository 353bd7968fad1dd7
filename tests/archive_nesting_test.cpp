// Archives inside archives, as archive-depth reads them: a Debian package's
// data, a JAR inside a WAR, a ZIP inside a tarball inside a ZIP, a ZIP that
// holds itself ten levels deep, and the damage of an inner archive; each
// listed alike by one reading thread and by many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "vek_env.h"

namespace {

bool have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int shell(const std::string& command) {
    return std::system(("TZ=UTC " + command + " >/dev/null 2>&1").c_str());
}

// The paths of a listing's lines, after the columns of size, date, time and attributes.
std::vector<std::string> paths_of(const std::string& out) {
    std::vector<std::string> paths;
    for (const std::string& line : split_lines(out)) {
        size_t at = line.find(" E:\\");
        if (at != std::string::npos) paths.push_back(line.substr(at + 1));
    }
    return paths;
}

class archive_nesting : public ::testing::Test {
   protected:
    void SetUp() override {
        for (const char* tool : {"zip", "tar", "dpkg-deb", "ar"}) {
            if (!have(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps test)";
        }
        env.dir("e");
        env.map_drive('E', "e");
    }

    void profile(int depth, int threads = 1, const std::string& more = "") {
        env.profile_text = "[defaults]\ncompressed-search=1\narchive-types=all\narchive-depth=" +
                           std::to_string(depth) + "\nwalk-threads=" + std::to_string(threads) +
                           "\n" + more;
        depth_ = depth;
        more_ = more;
    }

    // A run with one reading thread, and the same with sixteen, which must
    // list the same bytes: the first one's result.
    run_result run(const std::vector<std::string>& args) {
        profile(depth_, 16, more_);
        run_result many = env.run(args);
        profile(depth_, 1, more_);
        run_result one = env.run(args);
        EXPECT_EQ(one.out, many.out) << "1 and 16 threads, depth " << depth_;
        EXPECT_EQ(one.err, many.err);
        return one;
    }

    // Runs in the directory src of the fixture root.
    void in(const std::string& src, const std::string& command) {
        ASSERT_EQ(shell("cd '" + env.path(src) + "' && " + command), 0) << command;
    }

    // A package of two files, built as Debian builds them.
    void make_deb() {
        env.file_with("pkg/DEBIAN/control",
                      "Package: x\nVersion: 1\nArchitecture: all\nMaintainer: a <a@b.c>\n"
                      "Description: x\n");
        env.file_with("pkg/usr/bin/ls", "elf");
        env.file_with("pkg/usr/lib/libssl.so.3", "lib");
        in("", "dpkg-deb --root-owner-group -Zxz -b pkg e/X.DEB");
    }

    // A WAR holding a JAR (deflated) and a JAR stored as it is, each holding classes.
    void make_war() {
        env.file_with("jar/org/a/Main.class", "cafe");
        env.file_with("jar/org/a/Util.class", "babe");
        in("jar", "zip -q -r ../lib.jar org && zip -q -0 -r ../raw.jar org");
        env.file_with("war/index.html", "<p>");
        in("",
           "cp lib.jar raw.jar war/ && cd war && zip -q -r ../e/app.war index.html lib.jar "
           "&& zip -q -0 ../e/app.war raw.jar");
    }

    // OUTER.ZIP holds mid.tar.gz, which holds in.zip, which holds d/deep.txt.
    void make_three_levels() {
        env.file_with("three/d/deep.txt", "deep");
        in("three",
           "zip -q -r in.zip d && tar czf mid.tar.gz in.zip && zip -q ../e/OUTER.ZIP "
           "mid.tar.gz");
    }

    // The levels of make_three_levels beside two files, a.txt first, in an
    // LZH (lha packs in.zip -lh5- and stores the tarball -lh0-) and in 7z
    // archives: solid, one folder per file, copied unpacked, and encrypted.
    void make_lzh_and_7z() {
        env.file_with("seven/d/deep.txt", "deep");
        env.file_with("seven/a.txt", "aaaa");
        env.file_with("seven/z.txt", "z");
        in("seven",
           "zip -q -r in.zip d && tar czf mid.tar.gz in.zip && "
           "lha aq ../e/OUT.LZH a.txt in.zip mid.tar.gz z.txt && "
           "7z a -bd -ms=on ../e/solid.7z a.txt mid.tar.gz z.txt && "
           "7z a -bd -ms=off ../e/flat.7z a.txt mid.tar.gz z.txt && "
           "7z a -bd -m0=Copy ../e/copy.7z a.txt mid.tar.gz z.txt && "
           "7z a -bd -pkey ../e/locked.7z a.txt mid.tar.gz z.txt");
    }

    // The paths of a run's listing that lie in the archive outer.
    static std::vector<std::string> paths_in(const std::string& out, const std::string& outer) {
        std::vector<std::string> got;
        for (const std::string& path : paths_of(out)) {
            if (path == outer || path.compare(0, outer.size() + 2, outer + "\\\\") == 0)
                got.push_back(path);
        }
        return got;
    }

    vek_env env;
    int depth_ = 1;
    std::string more_;
};

TEST_F(archive_nesting, a_package_lists_its_files_at_depth_two) {
    make_deb();
    profile(1, 1);
    EXPECT_EQ(
        paths_of(run({"E:*"}).out),
        (std::vector<std::string>{"E:\\X.DEB", "E:\\X.DEB\\\\debian-binary",
                                  "E:\\X.DEB\\\\control.tar.xz", "E:\\X.DEB\\\\data.tar.xz"}));
    profile(2, 1);
    EXPECT_EQ(paths_of(run({"E:*"}).out),
              (std::vector<std::string>{
                  "E:\\X.DEB", "E:\\X.DEB\\\\debian-binary", "E:\\X.DEB\\\\control.tar.xz",
                  "E:\\X.DEB\\\\control.tar.xz\\\\control", "E:\\X.DEB\\\\data.tar.xz",
                  "E:\\X.DEB\\\\data.tar.xz\\\\ls", "E:\\X.DEB\\\\data.tar.xz\\\\libssl.so.3"}));
    // Selected like any member; $M the paths inward, $H the package on the host.
    run_result r = run({"/OF$M|$H", "E:libssl*"});
    EXPECT_EQ(r.out, "data.tar.xz//./usr/lib/libssl.so.3|" + env.path("e/X.DEB") + "\n");
}

TEST_F(archive_nesting, classes_inside_jars_inside_a_war) {
    make_war();
    profile(2, 1);
    EXPECT_EQ(paths_of(run({"E:*.class"}).out),
              (std::vector<std::string>{
                  "E:\\app.war\\\\lib.jar\\\\Main.class", "E:\\app.war\\\\lib.jar\\\\Util.class",
                  "E:\\app.war\\\\raw.jar\\\\Main.class", "E:\\app.war\\\\raw.jar\\\\Util.class"}));
    run_result r = run({"/OF$M", "E:Util.class"});
    EXPECT_EQ(r.out, "lib.jar//org/a/Util.class\nraw.jar//org/a/Util.class\n");
}

TEST_F(archive_nesting, each_level_of_depth_reads_one_level_more) {
    make_three_levels();
    const std::string outer = "E:\\OUTER.ZIP";
    const std::vector<std::string> levels = {outer, outer + "\\\\mid.tar.gz",
                                             outer + "\\\\mid.tar.gz\\\\in.zip",
                                             outer + "\\\\mid.tar.gz\\\\in.zip\\\\deep.txt"};
    for (int depth : {1, 2, 3, 8}) {
        profile(depth, 1);
        size_t lines = static_cast<size_t>(std::min(depth, 3)) + 1;
        EXPECT_EQ(paths_of(run({"E:*"}).out),
                  std::vector<std::string>(levels.begin(), levels.begin() + lines))
            << "depth " << depth;
    }
    // Not one of 1 to 8: the archives found only.
    for (const char* depth : {"0", "9", "-3", "many"}) {
        env.profile_text = std::string("[defaults]\ncompressed-search=1\narchive-depth=") + depth;
        EXPECT_EQ(paths_of(env.run({"E:*"}).out),
                  std::vector<std::string>(levels.begin(), levels.begin() + 2))
            << depth;
    }
}

TEST_F(archive_nesting, a_zip_holding_itself_ten_levels_deep_stops_at_the_depth) {
    // bomb.zip holds bomb.zip holds bomb.zip ..., the innermost a file.
    env.file_with("bomb/core.txt", std::string(1000, 'x'));
    in("bomb", "zip -q bomb.zip core.txt");
    for (int level = 1; level < 10; ++level) {
        in("bomb",
           "mv bomb.zip inner.zip && mkdir -p w && mv inner.zip w/bomb.zip && cd w && "
           "zip -q -n .none ../bomb.zip bomb.zip && rm bomb.zip");
    }
    in("", "cp bomb/bomb.zip e/bomb.zip");
    profile(1, 1);
    run_result flat = run({"E:*"});
    profile(8, 1);
    run_result r = run({"E:*"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> want = {"E:\\bomb.zip"};
    for (int level = 1; level <= 8; ++level) want.push_back(want.back() + "\\\\bomb.zip");
    EXPECT_EQ(paths_of(r.out), want);
    EXPECT_LT(r.max_rss_kb, flat.max_rss_kb + 32 * 1024);
}

TEST_F(archive_nesting, an_inner_zip_beyond_the_memory_bound_is_listed_unopened) {
    // 70 MB stored in big.zip, which OUTER.ZIP deflates and OUTER.7z packs
    // to almost nothing: opening it would take 70 MB of memory.
    const bool seven = have("7z");
    in("",
       "mkdir big && head -c 70000000 /dev/zero > big/zero && cd big && zip -q -0 big.zip "
       "zero && zip -q -n .none ../e/OUTER.ZIP big.zip && " +
           std::string(seven ? "7z a -bd -mx=1 ../e/OUTER.7z big.zip && " : "") +
           "rm zero big.zip");
    profile(1, 1);
    run_result flat = run({"E:*"});
    profile(2, 1);
    run_result r = run({"E:*"});
    EXPECT_EQ(paths_of(r.out), paths_of(flat.out));
    std::vector<std::string> want = {"E:\\OUTER.ZIP", "E:\\OUTER.ZIP\\\\big.zip"};
    if (seven) want.insert(want.begin(), {"E:\\OUTER.7z", "E:\\OUTER.7z\\\\big.zip"});
    std::vector<std::string> got = paths_of(r.out);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    // What reading one level more costs, not the 70 MB.
    EXPECT_LT(r.max_rss_kb, flat.max_rss_kb + 32 * 1024);
}

TEST_F(archive_nesting, the_damage_of_an_inner_archive_ends_its_own_list_only) {
    // A tarball cut in its second member, and a ZIP that is no ZIP, between
    // members of the outer archive.
    env.file_with("cut/a.txt", "aaaa");
    env.file_with("cut/b.txt", std::string(20000, 'b'));
    in("cut",
       "tar cf whole.tar a.txt b.txt && head -c 1000 whole.tar > cut.tar && rm whole.tar "
       "&& echo no > fake.zip && echo z > z.txt && zip -q ../e/OUTER.ZIP cut.tar "
       "fake.zip z.txt && tar czf ../e/OUTER.tgz cut.tar fake.zip z.txt");
    profile(2, 1);
    for (std::string outer : {"E:\\OUTER.ZIP", "E:\\OUTER.tgz"}) {
        run_result r = run({"E:*"});
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> got;
        for (const std::string& path : paths_of(r.out)) {
            if (path.compare(0, outer.size(), outer) == 0) got.push_back(path);
        }
        EXPECT_EQ(got, (std::vector<std::string>{outer, outer + "\\\\cut.tar",
                                                 outer + "\\\\cut.tar\\\\a.txt",
                                                 outer + "\\\\fake.zip", outer + "\\\\z.txt"}))
            << outer;
    }
}

TEST_F(archive_nesting, archives_inside_lzh_and_7z_open_at_each_depth) {
    if (!have("lha") || !have("7z")) GTEST_SKIP() << "lha or 7z is not installed";
    make_lzh_and_7z();
    struct outer {
        const char* name;
        std::vector<std::string> members;  // as listed: the LZH reader's in capitals
        bool opens;
    };
    const std::vector<std::string> lower = {"a.txt", "mid.tar.gz", "z.txt"};
    for (const outer& o :
         std::vector<outer>{{"OUT.LZH", {"A.TXT", "IN.ZIP", "MID.TAR.GZ", "Z.TXT"}, true},
                            {"solid.7z", lower, true},
                            {"flat.7z", lower, true},
                            {"copy.7z", lower, true},
                            {"locked.7z", lower, false}}) {
        const std::string top = std::string("E:\\") + o.name;
        for (int depth : {1, 2, 3}) {
            std::vector<std::string> want = {top};
            for (const std::string& member : o.members) {
                std::string path = top + "\\\\" + member;
                want.push_back(path);
                if (!o.opens) continue;
                if (member == "IN.ZIP" && depth >= 2) want.push_back(path + "\\\\deep.txt");
                if (member != "MID.TAR.GZ" && member != "mid.tar.gz") continue;
                if (depth >= 2) want.push_back(path + "\\\\in.zip");
                if (depth >= 3) want.push_back(path + "\\\\in.zip\\\\deep.txt");
            }
            profile(depth, 1);
            EXPECT_EQ(paths_in(run({"E:*"}).out, top), want) << o.name << ", depth " << depth;
        }
    }
    // $M: the paths from the outermost archive inward; none from the encrypted one.
    profile(3, 1);
    const std::string deepest = "mid.tar.gz//in.zip//d/deep.txt";
    std::vector<std::string> lines = split_lines(run({"/OF$M", "E:deep.txt"}).out);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"in.zip//d/deep.txt", deepest, deepest, deepest, deepest}));
}

TEST_F(archive_nesting, lzh_members_open_where_stored_at_every_header_level) {
    // A ZIP stored under each header level (level 1 with a file-name extended
    // header, which its packed size counts), one under a method that cannot
    // be decoded here, one whose -lh5- data is no such thing, then a file.
    zip_spec zip;
    zip.members = {zip_file("d/deep.txt", "deep")};
    const std::string inner = write_zip(zip);
    struct row {
        int level;
        const char* method;
        const char* name;
    };
    std::vector<lzh_member_spec> members;
    for (const row& r :
         {row{0, "-lh0-", "L0.ZIP"}, row{1, "-lh0-", "L1.ZIP"}, row{2, "-lz4-", "L2.ZIP"},
          row{0, "-lh1-", "LH1.ZIP"}, row{1, "-lh5-", "BAD5.ZIP"}, row{2, "-lh0-", "AFTER.TXT"}}) {
        lzh_member_spec m;
        m.level = r.level;
        m.method = r.method;
        if (r.level == 0) m.name = r.name;
        if (r.level == 1) m.name = "SHORT~1";
        if (r.level != 0) m.ext.push_back(lzh_name_ext(r.name));
        m.data = inner;
        m.original_size = static_cast<uint32_t>(inner.size());
        members.push_back(m);
    }
    env.file_with("e/METHODS.LZH", write_lzh(members));
    profile(2, 1);
    const std::string top = "E:\\METHODS.LZH";
    EXPECT_EQ(
        paths_in(run({"E:*"}).out, top),
        (std::vector<std::string>{
            top, top + "\\\\L0.ZIP", top + "\\\\L0.ZIP\\\\deep.txt", top + "\\\\L1.ZIP",
            top + "\\\\L1.ZIP\\\\deep.txt", top + "\\\\L2.ZIP", top + "\\\\L2.ZIP\\\\deep.txt",
            top + "\\\\LH1.ZIP", top + "\\\\BAD5.ZIP", top + "\\\\AFTER.TXT"}));
}

TEST_F(archive_nesting, damage_inside_lzh_and_7z_ends_the_inner_list_only) {
    if (!have("lha") || !have("7z")) GTEST_SKIP() << "lha or 7z is not installed";
    // A tarball cut in its second member and a ZIP that is no ZIP, before a
    // file; and a solid 7z whose packed bytes are overwritten near their
    // start, so that the tarball it holds decodes to nothing of use.
    env.file_with("cut/a.txt", "aaaa");
    env.file_with("cut/b.txt", std::string(20000, 'b'));
    in("cut",
       "tar cf whole.tar a.txt b.txt && head -c 1000 whole.tar > cut.tar && rm whole.tar "
       "&& echo no > fake.zip && echo z > z.txt && lha aq ../e/OUT.LZH cut.tar fake.zip z.txt "
       "&& 7z a -bd -ms=on ../e/OUT.7z cut.tar fake.zip z.txt && tar czf t.tgz a.txt b.txt "
       "&& 7z a -bd -ms=on ../e/BROKEN.7z a.txt t.tgz z.txt "
       "&& printf 'xxxxxxxxxxxxxxxxxxxxxxxx' | dd of=../e/BROKEN.7z bs=1 seek=40 conv=notrunc");
    profile(2, 1);
    run_result r = run({"E:*"});
    EXPECT_EQ(r.status, 0);
    for (const bool lzh : {true, false}) {
        std::string top = lzh ? "E:\\OUT.LZH" : "E:\\OUT.7z";
        auto member = [&](const char* name) {
            std::string shown = name;
            if (lzh)
                for (char& c : shown) c = static_cast<char>(std::toupper(c));
            return top + "\\\\" + shown;
        };
        EXPECT_EQ(paths_in(r.out, top),
                  (std::vector<std::string>{top, member("cut.tar"), member("cut.tar") + "\\\\a.txt",
                                            member("fake.zip"), member("z.txt")}));
    }
    const std::string broken = "E:\\BROKEN.7z";
    EXPECT_EQ(paths_in(r.out, broken),
              (std::vector<std::string>{broken, broken + "\\\\a.txt", broken + "\\\\t.tgz",
                                        broken + "\\\\z.txt"}));
}

TEST_F(archive_nesting, a_static_library_lists_its_objects) {
    // binutils writes the members' modes without a file type.
    env.file_with("lib/init.o", "obj1");
    env.file_with("lib/fini.o", "obj22");
    in("lib", "ar rcD ../e/libx.a init.o fini.o && ar rcD ../e/liby.ar init.o");
    profile(1, 1);
    // In the directory's order: the two archives in either.
    std::vector<std::string> paths = paths_of(run({"E:*"}).out);
    if (paths.size() == 5 && paths[0] == "E:\\liby.ar")
        std::rotate(paths.begin(), paths.begin() + 2, paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"E:\\libx.a", "E:\\libx.a\\\\init.o",
                                               "E:\\libx.a\\\\fini.o", "E:\\liby.ar",
                                               "E:\\liby.ar\\\\init.o"}));
}

TEST_F(archive_nesting, one_thread_and_many_list_every_nested_tree_alike) {
    make_deb();
    make_war();
    make_three_levels();
    std::string copied = "e/X.DEB e/app.war e/OUTER.ZIP";
    if (have("lha") && have("7z")) {
        make_lzh_and_7z();
        copied += " e/OUT.LZH e/solid.7z e/flat.7z";
    }
    for (int i = 0; i < 20; ++i) {
        std::string dir = "e/d" + std::to_string(i);
        env.dir(dir);
        in("", "cp " + copied + " " + dir + "/");
    }
    for (int depth : {1, 2, 3}) {
        for (const char* how : {"", "/OF$P$N|$M|$S"}) {
            std::vector<std::string> args = {"/TOTALS", "E:*"};
            if (*how) args.insert(args.begin(), how);
            profile(depth, 1);
            run_result one = env.run(args);
            profile(depth, 16);
            run_result many = env.run(args);
            EXPECT_EQ(one.status, 0);
            EXPECT_GT(one.out.size(), 1000u);
            EXPECT_EQ(one.out, many.out) << "depth " << depth << " " << how;
            EXPECT_EQ(one.err, many.err) << "depth " << depth << " " << how;
        }
    }
}

TEST_F(archive_nesting, dot_names_skip_passes_over_members_below_a_dot_directory) {
    zip_spec zip;
    for (const char* name :
         {"dir/.git/config", ".hidden/x.txt", "a/./b.txt", "a/../c.txt", "a/.d.txt", "top.txt"}) {
        zip.members.push_back(zip_file(name, "data"));
    }
    env.file_with("e/DOTS.ZIP", write_zip(zip));
    profile(1, 1, "dot-names=skip\n");
    EXPECT_EQ(paths_of(run({"E:*"}).out),
              (std::vector<std::string>{"E:\\DOTS.ZIP", "E:\\DOTS.ZIP\\\\b.txt",
                                        "E:\\DOTS.ZIP\\\\c.txt", "E:\\DOTS.ZIP\\\\top.txt"}));
}

TEST_F(archive_nesting, skipped_directory_names_pass_over_the_members_below_them) {
    // Below node_modules at any depth, in an inner archive too; a file and an
    // inner archive of that name are no directories. LZH paths use "\". The
    // archives lie in twenty directories, so that the reading threads pick
    // the members at sixteen threads.
    zip_spec lib;
    lib.members = {zip_file("node_modules/z.js", "z"), zip_file("k.js", "k")};
    zip_spec named;
    named.members = {zip_file("w.js", "w")};
    zip_spec zip;
    zip.members = {
        zip_file("node_modules/x.js", "x"),   zip_file("a/node_modules/b/y.js", "y"),
        zip_file("src/node_modules.js", "n"), zip_file("src/ok.js", "o"),
        zip_file("lib.zip", write_zip(lib)),  zip_file("node_modules.zip", write_zip(named))};
    std::vector<lzh_member_spec> lzh(2);
    lzh[0].level = 2;
    lzh[0].ext = {lzh_name_ext("q.js"), lzh_directory_ext("Node_Modules\\")};
    lzh[1].level = 2;
    lzh[1].ext = {lzh_name_ext("r.js")};
    for (int i = 0; i < 20; ++i) {
        std::string dir = "e/d" + std::to_string(i);
        env.file_with(dir + "/SKIP.ZIP", write_zip(zip));
        env.file_with(dir + "/SKIP.LZH", write_lzh(lzh));
    }
    // Each path behind its directory E:\dN, and how many directories list it.
    auto listed = [](const std::string& out) {
        std::map<std::string, int> count;
        for (const std::string& path : paths_of(out)) {
            size_t slash = path.find('\\', 3);
            if (slash != std::string::npos) ++count[path.substr(slash)];
        }
        return count;
    };
    std::map<std::string, int> want;
    for (const char* path :
         {"\\SKIP.LZH", "\\SKIP.LZH\\\\R.JS", "\\SKIP.ZIP", "\\SKIP.ZIP\\\\node_modules.js",
          "\\SKIP.ZIP\\\\ok.js", "\\SKIP.ZIP\\\\lib.zip", "\\SKIP.ZIP\\\\lib.zip\\\\k.js",
          "\\SKIP.ZIP\\\\node_modules.zip", "\\SKIP.ZIP\\\\node_modules.zip\\\\w.js"}) {
        want[path] = 20;
    }
    for (int threads : {1, 16}) {
        profile(2, threads);
        EXPECT_EQ(listed(env.run({"--skip-dir=NODE_*", "E:*"}).out), want) << threads;
        profile(2, threads, "skip-dirs=node_modules\n");
        EXPECT_EQ(listed(env.run({"E:*"}).out), want) << threads;
    }
}

TEST_F(archive_nesting, members_claiming_the_largest_sizes_sum_in_full) {
    zip_spec zip;
    for (const char* name : {"a", "b", "c"}) {
        zip_member_spec member = zip_file(name, "x");
        member.zip64_size = true;
        member.uncompressed = UINT64_MAX;
        zip.members.push_back(member);
    }
    env.file_with("e/HUGE.ZIP", write_zip(zip));
    profile(1);
    run_result r = run({"/TOTALS", "/NOLIST", "E:*"});
    // 3 x (2^64 - 1), and the archive's own few hundred bytes.
    EXPECT_TRUE(contains(r.err + r.out, "Size=55,340,232,221,128,655,")) << r.err << r.out;
}

}  // namespace

namespace {

// Names that need converting, in archives spread over directories so that
// many threads read them at once: Shift-JIS in LZH headers (表 and ソ end in
// the byte of "\"), UTF-16 in a 7z header. Under a low open-file limit, at one
// thread and at sixteen, each kind lists what one thread lists with plenty.
TEST(archive_names, few_descriptors_convert_names_as_many_do) {
    struct kind {
        const char* suffix;
        std::string bytes;
        std::vector<std::string> names;  // as listed, behind the archive's path
    };
    std::vector<kind> kinds;
    std::vector<lzh_member_spec> lzh(2);
    lzh[0].name = "\x95\x5C.txt";
    lzh[1].name = "\x83\x5C\x83\x74\x83\x67.txt";
    kinds.push_back({".LZH", write_lzh(lzh), {"表.TXT", "ソフト.TXT"}});
    if (have("7z")) {
        // The names as 7z stores them, made from a UTF-8 locale; one decomposed.
        const std::vector<std::string> names = {"表.txt", "ünï.txt", "e\u0301cole.txt"};
        vek_env maker;
        for (const std::string& name : names) maker.file_with("tree/" + name, "x");
        ASSERT_EQ(shell("cd '" + maker.root + "/tree' && LC_ALL=C.UTF-8 7z a -bd ../n.7z ."), 0);
        kinds.push_back({".7z", read_file(maker.path("n.7z")), names});
    }
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.suffix);
        vek_env env;
        for (int i = 0; i < 24; ++i) {
            env.file_with("e/d" + std::to_string(i % 6) + "/A" + std::to_string(i) + k.suffix,
                          k.bytes);
        }
        env.map_drive('E', "e");
        auto threads = [&](int count) {
            env.profile_text =
                "[defaults]\ncompressed-search=1\narchive-types=LZH 7Z\n"
                "walk-threads=" +
                std::to_string(count) + "\n";
        };
        threads(1);
        run_result one = env.run({"E:*"});
        ASSERT_EQ(one.status, 0) << one.err;
        for (const std::string& name : k.names)
            EXPECT_TRUE(contains(one.out, "\\\\" + name + "\n")) << name << "\n" << one.out;
        for (int count : {1, 16}) {
            threads(count);
            for (const char* limit : {"6", "8"}) {
                env.wrapper = {"sh", "-c",
                               std::string("ulimit -n ") + limit + " && exec \"$0\" \"$@\""};
                run_result few = env.run({"E:*"});
                EXPECT_EQ(few.status, 0);
                EXPECT_EQ(few.out, one.out) << count << " threads, " << limit << " descriptors";
            }
            env.wrapper.clear();
        }
    }
}

// A thread reads an archive of more members than a list holds by default
// whole while the read-ahead has room for it, and leaves one beyond the room
// to the walk; nested or not, at any count of threads and descriptors the
// listing is the same, every member in it.
TEST(archive_members, archives_above_a_lists_size_list_alike_at_any_thread_count) {
    auto zip_of = [](const std::string& prefix, int count) {
        zip_spec zip;
        for (int i = 0; i < count; ++i)
            zip.members.push_back(zip_file(prefix + std::to_string(i) + ".txt", "x"));
        return write_zip(zip);
    };
    const std::string small = zip_of("s", 3);
    const std::string big = zip_of("big/member", 3000);
    zip_spec outer;  // a ZIP holding a ZIP of 2,000 members
    outer.members = {zip_file("inner.zip", zip_of("in/m", 2000)), zip_file("z.txt", "z")};
    const std::string nested = write_zip(outer);
    vek_env env;
    for (int i = 0; i < 8; ++i) {
        std::string dir = "e/d" + std::to_string(i) + "/";
        env.file_with(dir + "A.ZIP", small);
        env.file_with(dir + "BIG.ZIP", big);
        env.file_with(dir + "NEST.ZIP", nested);
        env.file_with(dir + "Z.ZIP", small);
    }
    env.file_with("e/d3/HUGE.ZIP", zip_of("huge/m", 30000));  // beyond any room: the walk's
    env.map_drive('E', "e");
    auto threads = [&](int count) {
        env.profile_text =
            "[defaults]\ncompressed-search=1\narchive-types=ZIP\narchive-depth=2\nwalk-threads=" +
            std::to_string(count) + "\n";
    };
    threads(1);
    run_result one = env.run({"/TOTALS", "E:*"});
    ASSERT_EQ(one.status, 0) << one.err;
    size_t lines = split_lines(one.out).size();
    EXPECT_GT(lines, 8u * (3000 + 2000 + 6) + 30000) << "every member listed";
    for (int count : {4, 16}) {
        threads(count);
        for (const char* limit : {"", "8"}) {
            env.wrapper.clear();
            if (*limit)
                env.wrapper = {"sh", "-c",
                               std::string("ulimit -n ") + limit + " && exec \"$0\" \"$@\""};
            run_result many = env.run({"/TOTALS", "E:*"});
            EXPECT_EQ(many.status, 0);
            EXPECT_EQ(many.out, one.out) << count << " threads, descriptors " << limit;
            EXPECT_EQ(many.err, one.err);
        }
    }
}

}  // namespace
