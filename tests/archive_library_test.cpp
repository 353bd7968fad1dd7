// libarchive is loaded only by a run whose archive types it reads. When it
// cannot be loaded, the run says so once, its exit status is 1, the types it
// reads are listed as plain files, and the readers of vek's own (ZIP, LZH,
// 7z) go on. VEK_TEST_LIBARCHIVE points the loader at a file that is not there.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive_writer.h"
#include "libarchive_writer.h"
#include "vek_env.h"

namespace {

class archive_library : public ::testing::Test {
   protected:
    void SetUp() override {
        env.map_drive('E', "e");
        env.map_drive('F', "f");
        zip_spec zip;
        zip.members = {zip_file("docs/README.TXT", "hello"),
                       zip_file("inner.tar",
                                write_with_libarchive(archive_write_set_format_pax_restricted,
                                                      nullptr, {{"deep.txt", AE_IFREG, "deep"}}))};
        env.file_with("e/A.ZIP", write_zip(zip));
        env.file_with("e/B.TAR", write_with_libarchive(archive_write_set_format_pax_restricted,
                                                       nullptr, {{"in/tar.txt", AE_IFREG, "t"}}));
        env.file_with("f/C.TAR", write_with_libarchive(archive_write_set_format_pax_restricted,
                                                       nullptr, {{"other.txt", AE_IFREG, "o"}}));
        env.env["VEK_TEST_LIBARCHIVE"] = env.path("no-such-dir/libarchive.so.13");
    }

    // The names of the lines of a listing, each line's text after the last
    // blank, sorted.
    static std::vector<std::string> paths_of(const std::string& out) {
        std::vector<std::string> paths;
        for (const std::string& line : split_lines(out))
            paths.push_back(line.substr(line.rfind(' ') + 1));
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    vek_env env;
};

TEST_F(archive_library, a_library_that_cannot_be_loaded_is_said_once_and_zip_is_still_read) {
    env.profile_text = "[defaults]\ncompressed-search=1\narchive-types=ZIP TAR\narchive-depth=2\n";
    // Two drives walked: the message comes once in the run.
    run_result r = env.run({"E:*.*", "F:*.*"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::string said = "Cannot load libarchive (";
    ASSERT_TRUE(contains(r.err, said)) << r.err;
    EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << r.err;
    EXPECT_TRUE(contains(r.err, "no-such-dir/libarchive.so.13")) << r.err;
    EXPECT_TRUE(contains(r.err, "): archives of type TAR are not read\r\n")) << r.err;
    // The tar archives, and the one inside the ZIP, are files with no members.
    EXPECT_EQ(paths_of(r.out), (std::vector<std::string>{
                                   "E:\\A.ZIP",
                                   "E:\\A.ZIP\\\\README.TXT",
                                   "E:\\A.ZIP\\\\inner.tar",
                                   "E:\\B.TAR",
                                   "F:\\C.TAR",
                               }));
}

TEST_F(archive_library, a_run_whose_types_need_no_libarchive_does_not_load_it) {
    for (const char* types : {"", "archive-types=ZIP LZH 7Z\n"}) {
        env.profile_text = std::string("[defaults]\ncompressed-search=1\n") + types;
        run_result r = env.run({"E:*.*"});
        EXPECT_EQ(r.status, 0) << types << r.err;
        EXPECT_FALSE(contains(r.err, "libarchive")) << types << r.err;
        EXPECT_EQ(paths_of(r.out).size(), 4u) << types << r.out;
    }
    // Nor does one that reads no archive, whatever its types.
    env.profile_text = "[defaults]\narchive-types=all\n";
    run_result r = env.run({"E:*.*"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("libarchive"), std::string::npos) << r.err;
}

TEST_F(archive_library, the_library_found_reads_the_tar_members) {
    env.env.erase("VEK_TEST_LIBARCHIVE");
    env.profile_text = "[defaults]\ncompressed-search=1\narchive-types=ZIP TAR\narchive-depth=2\n";
    run_result r = env.run({"E:*.TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(paths_of(r.out), (std::vector<std::string>{
                                   "E:\\A.ZIP\\\\README.TXT",
                                   "E:\\A.ZIP\\\\inner.tar\\\\deep.txt",
                                   "E:\\B.TAR\\\\tar.txt",
                               }));
}

}  // namespace
