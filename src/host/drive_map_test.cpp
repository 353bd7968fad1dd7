// The drive map read from a profile, and listing file names resolved through it.
#include "host/drive_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct drive_map_fixture : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/vek-drive-map-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::filesystem::create_directories(dir + "/My Tree/Lists");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void load(const std::string& text) {
        std::ofstream(dir + "/vek.ini") << text;
        host_load_drive_map(dir + "/vek.ini");
    }
};

}  // namespace

TEST_F(drive_map_fixture, profile_letters_values_and_names) {
    load(
        "[drives]\n"
        "e=  \"My Tree\"  \n"
        "F=Null\n"
        "g=\n"
        "H=/somewhere/else\n"
        "[file-systems]\n"
        "E=fat\n"
        "H=lan\n");
    std::string root;
    ASSERT_TRUE(host_drive_root('E', root));
    EXPECT_EQ(root, dir + "/My Tree");
    ASSERT_TRUE(host_drive_root('e', root));
    EXPECT_EQ(host_drive_fs_name('e'), "FAT");
    EXPECT_FALSE(host_drive_root('F', root));
    EXPECT_FALSE(host_drive_root('G', root));
    ASSERT_TRUE(host_drive_root('H', root));
    EXPECT_EQ(root, "/somewhere/else");
    EXPECT_EQ(host_drive_fs_name('H'), "LAN");
    EXPECT_EQ(host_drive_fs_name('Q'), "");
    EXPECT_FALSE(host_drive_root('1', root));
}

TEST_F(drive_map_fixture, listing_names_through_the_map) {
    load("[drives]\nE=My Tree\n");
    struct {
        const char* name;
        bool ok;
        std::string host_path;
    } cases[] = {
        {"e:\\LISTS\\Out.Lst", true, dir + "/My Tree/Lists/Out.Lst"},
        {"E:/lists/out", true, dir + "/My Tree/Lists/out"},
        {"E:Run.txt", true, dir + "/My Tree/Run.txt"},
        {"E:\\NoSuch\\x", true, dir + "/My Tree/NoSuch/x"},
        {"E:\\..\\..\\x", true, dir + "/My Tree/x"},
        {"Q:\\x", false, ""},
        {"out/list.txt", true, "out/list.txt"},
        {"", true, ""},
    };
    for (auto& c : cases) {
        std::string host_path;
        EXPECT_EQ(host_listing_path(c.name, host_path), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(host_path, c.host_path) << c.name;
        }
    }
}
