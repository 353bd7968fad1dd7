// The drive map loaded from a table: roots, reported names and unmapped letters.
#include "host/drive_map.h"

#include <gtest/gtest.h>

TEST(drive_map, table_letters_roots_and_names) {
    drive_table table;
    table.letters['E' - 'A'] = {"/tmp/My Tree", "FAT"};
    table.letters['H' - 'A'] = {"/somewhere/else", "LAN"};
    table.letters['J' - 'A'] = {"/", "", 1};
    host_load_drive_map(table);
    std::string root;
    ASSERT_TRUE(host_drive_root('E', root));
    EXPECT_EQ(root, "/tmp/My Tree");
    ASSERT_TRUE(host_drive_root('e', root));
    EXPECT_EQ(host_drive_fs_name('e'), "FAT");
    ASSERT_TRUE(host_drive_root('H', root));
    EXPECT_EQ(root, "/somewhere/else");
    EXPECT_EQ(host_drive_fs_name('H'), "LAN");
    // A name left to the mount table: the root directory always has a mount.
    EXPECT_NE(host_drive_fs_name('J'), "");
    EXPECT_FALSE(host_drive_root('F', root));
    EXPECT_EQ(host_drive_fs_name('Q'), "");
    EXPECT_FALSE(host_drive_root('1', root));

    // A second load replaces the whole map.
    drive_table other;
    other.letters['F' - 'A'] = {"/f", "HPFS"};
    host_load_drive_map(other);
    EXPECT_FALSE(host_drive_root('E', root));
    ASSERT_TRUE(host_drive_root('F', root));
    EXPECT_EQ(root, "/f");
}
