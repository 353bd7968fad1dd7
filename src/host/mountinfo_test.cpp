// The mount table: parsing mountinfo text and giving drive letters to mounts.
#include "host/mountinfo.h"

#include <gtest/gtest.h>

namespace {

// Eleven lines, two of them malformed: the plain sentence, and the /boot line, which ends before
// the "-" that separates the file-system type. The doubled backslash puts the four characters \040
// into the text, the table's octal escape for a space, so the parser has something to decode.
const char* const sample_table =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "40 28 8:17 / /mnt/usb rw shared:7 master:2 - vfat /dev/sdb1 rw\n"
    "41 28 11:0 / /media/cd\\040rom ro - iso9660 /dev/sr0 ro\n"
    "42 28 0:50 / /net/home rw - nfs4 server:/home rw\n"
    "43 28 0:51 / /tmp rw - tmpfs tmpfs rw\n"
    "44 28 254:0 / /srv/again rw - ext4 /dev/vda rw\n"
    "45 28 254:0 /data /srv/data rw - ext4 /dev/vda rw\n"
    "this line is not a mount\n"
    "46 28 8:1 / /boot\n"
    "47 28 8:2 / /etc/hosts rw - ext4 /dev/vda rw\n";

// Passed as is_directory, so the letter tests never ask the real file system. It refuses
// /etc/hosts alone, which stands for a mount whose mount point is a file.
bool all_directories(const std::string& path) {
    return path != "/etc/hosts";
}

}  // namespace

TEST(mountinfo, parses_fields_and_passes_over_malformed_lines) {
    std::vector<mount_entry> entries = parse_mountinfo(sample_table);
    // Eleven lines less the two malformed ones. The indexes below count kept entries only, so
    // entries[7] is the line with id 45.
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[1].device, "254:0");
    EXPECT_EQ(entries[1].mount_point, "/");
    EXPECT_EQ(entries[1].fs_type, "ext4");
    EXPECT_EQ(entries[2].fs_type, "vfat");  // optional fields before "-" skipped
    EXPECT_EQ(entries[3].mount_point, "/media/cd rom");
    EXPECT_EQ(entries[7].root, "/data");
}

TEST(mountinfo, escapes_decoded) {
    // The parser sees octal escapes here: \134 is a backslash, \011 a tab and \012 a newline. The
    // root and the mount point each carry one, since both fields are decoded.
    auto entries = parse_mountinfo("1 1 1:1 /a\\134b /x\\011y\\012z rw - ext4 d rw");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].root, "/a\\b");
    EXPECT_EQ(entries[0].mount_point, "/x\ty\nz");
}

TEST(mountinfo, file_system_names) {
    struct {
        const char* type;
        const char* name;
    } cases[] = {
        {"vfat", "FAT"},       {"exfat", "FAT"},         {"ext4", "HPFS"}, {"btrfs", "HPFS"},
        {"overlay", "HPFS"},   {"fuseblk", "HPFS"},      {"nfs", "LAN"},   {"cifs", "LAN"},
        {"fuse.sshfs", "LAN"}, {"iso9660", "CDFS"},      {"udf", "CDFS"},  {"tmpfs", "TMPFS"},
        {"proc", "PROC"},      {"squashfs", "SQUASHFS"},
    };
    // The type is streamed into the message so that a failure names its row.
    for (auto& c : cases) EXPECT_EQ(fs_name_for_type(c.type), c.name) << c.type;
}

TEST(mountinfo, letters_root_first_then_by_mount_point) {
    std::vector<mount_drive> drives =
        drives_from_mounts(parse_mountinfo(sample_table), all_directories);
    std::vector<std::string> got;
    for (auto& d : drives) got.push_back(std::string(1, d.letter) + "=" + d.root + "=" + d.fs_name);
    // /srv/again is the root of 254:0 a second time: no letter. /srv/data is
    // another root of the same device and gets one. /etc/hosts is no directory.
    std::vector<std::string> expected = {
        "C=/=HPFS", "D=/media/cd rom=CDFS", "E=/mnt/usb=FAT", "F=/net/home=LAN", "G=/srv/data=HPFS",
    };
    // The table lists /mnt/usb before /media/cd rom, so D: on the CD shows that letters follow the
    // sorted paths and not the table's order. /proc and /tmp are passed over because their types
    // report PROC and TMPFS.
    EXPECT_EQ(got, expected);
}

TEST(mountinfo, letters_end_at_y) {
    std::string table = "1 0 1:1 / / rw - ext4 r rw\n";
    // Each mount has its own device, 2:0 to 2:29, so none is dropped as a second mount of the same
    // root. The two-digit names make path order equal to number order; unpadded, /m10 would sort
    // before /m2.
    for (int i = 0; i < 30; ++i) {
        char line[100];
        snprintf(line, sizeof line, "%d 1 2:%d / /m%02d rw - xfs d rw\n", i + 2, i, i);
        table += line;
    }
    std::vector<mount_drive> drives = drives_from_mounts(parse_mountinfo(table), all_directories);
    // The root takes C:, which leaves 22 letters from D to Y for /m00 to /m21; the last eight
    // mounts get none.
    ASSERT_EQ(drives.size(), 23u);  // C to Y
    EXPECT_EQ(drives.back().letter, 'Y');
    EXPECT_EQ(drives.back().root, "/m21");
}

TEST(mountinfo, overmounted_point_keeps_the_visible_mount) {
    auto drives = drives_from_mounts(parse_mountinfo("1 0 1:1 / / rw - ext4 r rw\n"
                                                     "2 1 1:2 / /mnt rw - ext4 a rw\n"
                                                     "3 2 1:3 / /mnt rw - vfat b rw\n"
                                                     "4 1 1:4 / /hid rw - ext2 c rw\n"
                                                     "5 4 0:9 / /hid rw - tmpfs t rw\n"
                                                     "6 1 1:5 / /zz rw - ext4 d rw\n"),
                                     all_directories);
    // /hid shows a tmpfs: no letter, and /zz takes E:.
    std::vector<std::string> got;
    for (auto& d : drives) got.push_back(std::string(1, d.letter) + "=" + d.root + "=" + d.fs_name);
    // /mnt reports FAT from its later vfat line, not HPFS from the ext4 one below it.
    EXPECT_EQ(got, (std::vector<std::string>{"C=/=HPFS", "D=/mnt=FAT", "E=/zz=HPFS"}));
}
