// The archive dispatch over files on disk, found through a drive map.
#include "archive/dispatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "archive_writer.h"
#include "base/run_state.h"
#include "host/drive_map.h"
#include "member_log.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary tree, mapped as drive E, and offers entry names to the dispatch
// as a walk would, gathering the members that reach the sink. Settings and filters are globals of
// the run, so they are reset before and after each test. The ZIP and LZH readers are not
// libarchive's, so their types stay in the wanted set even where that library cannot be loaded.
class dispatch_test : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_run_state();
        std::random_device random;
        root = fs::temp_directory_path() /
               ("vek-dispatch-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(root / "drive" / "DOCS");
        drive_table drives;
        // Index 4, the letter E, is the one drive mapped: E:\DOCS becomes DOCS below this root.
        drives.letters['E' - 'A'] = {(root / "drive").string(), "", 1};
        host_load_drive_map(drives);

        zip_spec zip;
        zip.members = {zip_file("docs/readme.txt", "hello"), zip_file("b.dat", "12")};
        lzh_member_spec lzh;
        lzh.level = 1;
        lzh.name = "notes.txt";
        lzh.original_size = 77;
        put("DOCS/A.ZIP", write_zip(zip));
        put("data.zip", write_zip(zip));
        put("Mixed.Zip", write_zip(zip));
        put("DOCS/b.lzh", write_lzh({lzh}));
        // A directory whose name passes the suffix test, so that only the reading itself can turn
        // it down.
        fs::create_directories(root / "drive" / "DIR.ZIP");
        // While this is 0 the wanted set is empty and no name counts as an archive.
        g_settings.compressed_search = 1;
    }
    void TearDown() override {
        reset_run_state();
        std::error_code ec;
        // With an error code given, a failed removal does not throw out of the teardown.
        fs::remove_all(root, ec);
    }
    void put(const std::string& rel, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a test reads them.
        std::ofstream(root / "drive" / rel, std::ios::binary) << bytes;
    }
    std::vector<listed_member> offer(const std::string& dir_path, const std::string& name) {
        file_entry entry;
        entry.name = name;
        std::vector<listed_member> members;
        // With -1 for the directory, the dispatch has to find the file through the drive map.
        archive_dispatch(dir_path, entry, -1, record_member, &members);
        return members;
    }
    fs::path root;
};

TEST_F(dispatch_test, reads_zip_and_lzh_archives_under_their_path) {
    std::vector<listed_member> zip = offer("E:\\DOCS", "A.ZIP");
    ASSERT_EQ(names_of(zip), (std::vector<std::string>{"readme.txt", "b.dat"}));
    EXPECT_EQ(zip[0].path, "E:\\DOCS\\A.ZIP");
    std::vector<listed_member> lzh = offer("E:\\DOCS", "b.lzh");
    ASSERT_EQ(names_of(lzh), std::vector<std::string>{"NOTES.TXT"});
    EXPECT_EQ(lzh[0].path, "E:\\DOCS\\b.lzh");
    EXPECT_EQ(lzh[0].size, 77u);
}

TEST_F(dispatch_test, recognises_the_extension_in_any_case) {
    // With nothing after the colon, the host path is the drive's root, a slash and the name.
    EXPECT_EQ(offer("E:", "data.zip").size(), 2u);
    EXPECT_EQ(offer("E:", "Mixed.Zip")[0].path, "E:\\Mixed.Zip");
}

TEST_F(dispatch_test, opens_nothing_when_off_or_listing_directories_only) {
    g_settings.compressed_search = 0;
    EXPECT_TRUE(offer("E:\\DOCS", "A.ZIP").empty());
    g_settings.compressed_search = 2;  // any value but 0 is on
    EXPECT_EQ(offer("E:\\DOCS", "A.ZIP").size(), 2u);
    g_filters.dirs_only = 1;
    EXPECT_TRUE(offer("E:\\DOCS", "A.ZIP").empty());
}

// Members read on another thread and handed on later come as the dispatch
// hands them: the same members, in the same order, under the same path.
TEST_F(dispatch_test, members_read_ahead_are_handed_on_as_the_dispatch_hands_them) {
    int dir_fd = open((root / "drive" / "DOCS").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir_fd, 0);
    for (const char* name : {"A.ZIP", "b.lzh", "MISSING.ZIP", "NOTES.TXT"}) {
        file_entry entry;
        entry.name = name;
        member_list read;
        // A limit of 2 just fits A.ZIP: reading gives up only when a member arrives and the list
        // is already full.
        EXPECT_EQ(archive_read_members(dir_fd, name, archive_types_wanted(), 1, 2, read),
                  archive_read::done);
        std::vector<listed_member> ahead;
        archive_hand_on("E:\\DOCS", entry, read, record_member, &ahead);
        std::vector<listed_member> direct;
        archive_dispatch("E:\\DOCS", entry, dir_fd, record_member, &direct);
        ASSERT_EQ(ahead.size(), direct.size()) << name;
        for (size_t i = 0; i < ahead.size(); ++i) {
            EXPECT_EQ(ahead[i].path, direct[i].path);
            EXPECT_EQ(ahead[i].name, direct[i].name);
            EXPECT_EQ(ahead[i].size, direct[i].size);
            EXPECT_EQ(ahead[i].date, direct[i].date);
        }
    }
    // More members than the reader may hold: nothing read, the walk reads it.
    member_list read;
    // The first member fills the list; the second empties it and sets too_many.
    EXPECT_EQ(archive_read_members(dir_fd, "A.ZIP", archive_types_wanted(), 1, 1, read),
              archive_read::too_many);
    EXPECT_TRUE(read.members.empty());
    close(dir_fd);
    EXPECT_NE(archive_types_wanted(), 0u);
    g_filters.dirs_only = 1;
    EXPECT_EQ(archive_types_wanted(), 0u);
    EXPECT_FALSE(archive_wanted("A.ZIP"));
}

TEST_F(dispatch_test, what_cannot_be_read_lists_nothing) {
    EXPECT_TRUE(offer("E:", "DIR.ZIP").empty());
    EXPECT_TRUE(offer("E:", "MISSING.ZIP").empty());
    // The drive lookup fails, so the dispatch returns before it opens a file.
    EXPECT_TRUE(offer("Q:", "A.ZIP").empty());  // no such drive
}

}  // namespace
