// Listing file names resolved through the drive map.
#include "host/start_point.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/drive_map.h"

TEST(start_point, listing_names_through_the_map) {
    char tmpl[] = "/tmp/vek-start-point-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::filesystem::create_directories(dir + "/My Tree/Lists");
    drive_table table;
    table.letters['E' - 'A'] = {dir + "/My Tree", "HPFS"};
    host_load_drive_map(table);
    // Directory names match ignoring case and come back as stored, while the file name keeps its
    // typed case: e:\LISTS\Out.Lst gives My Tree/Lists/Out.Lst. A directory that is not found
    // stays as typed, and ".." stops at the drive's root, so E:\..\..\x gives My Tree/x.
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
        // For a name that fails, the path is not checked; its empty string is only a filler.
        if (c.ok) {
            EXPECT_EQ(host_path, c.host_path) << c.name;
        }
    }
    std::filesystem::remove_all(dir);
}
