// Drives as the profile maps them: the three lists found, and letters that are
// mapped but never found.
#include <gtest/gtest.h>

#include "vek_env.h"

namespace {

// Checks which mapped letters the program reports as local, LAN or CD-ROM drives, and which ones
// it can search when they are named. Letters are mapped with map_drive or a handwritten profile,
// and everything printed before "Networked" is compared with drive_lines, which fixes both the
// members of the lists and their alphabetical order.
std::string drive_lines(const std::string& local, const std::string& lan, const std::string& cd) {
    return "Local  Drives Found=" + local + "\r\nLan    Drives Found=" + lan +
           "\r\nCD-ROM Drives Found=" + cd + "\r\n";
}

}  // namespace

TEST(drives, kinds_by_the_first_letter_of_the_file_system_name) {
    vek_env env;
    env.dir("d");
    struct {
        char letter;
        const char* fs;
    } map[] = {
        {'H', "LAN"}, {'C', "HPFS"}, {'D', "HPFS"}, {'E', "FAT"},    {'F', "CDFS"},
        {'G', "lan"}, {'Z', "LAN"},  {'A', "FAT"},  {'B', "FAT"},    {'R', "RAMFS"},
        {'N', "NFS"}, {'K', "HFOO"}, {'M', "CD-X"}, {'P', "FOOBAR"},
    };
    for (auto& m : map) env.map_drive(m.letter, "d", m.fs);
    run_result r = env.run({"/STATS"});
    // H and F count as local, L as LAN and C as CD-ROM, in either case: HFOO puts K with the local
    // drives and "lan" puts G beside H. R and N match no kind, and A, B and Z are left out in
    // spite of their FAT and LAN names.
    EXPECT_EQ(r.err.substr(0, r.err.find("Networked")), drive_lines("CDEKP", "GH", "FM"));
}

TEST(drives, profile_values_resolved_from_the_profile_directory) {
    vek_env env;
    env.file("tree/a.txt", 1);
    env.file("other/b.txt", 1);
    env.profile_text =
        "[drives]\n"
        "e=\"../tree\"\n"
        "F=null\n"
        "g=" +
        env.path("other") +
        "\n"
        "[file-systems]\n"
        "E=hpfs\n"
        "G=LAN\n";
    // F=null leaves F: unmapped, so it adds neither a letter nor a line. G: is searched because it
    // is named, although network-drives is not set.
    run_result r = env.run({"E:", "F:", "G:"});
    EXPECT_EQ(r.err.substr(0, r.err.find("Networked")), drive_lines("E", "G", ""));
    EXPECT_EQ(r.out,
              "       1 03/15/95 14:02:08 ---- E:\\a.txt\n"
              "       1 03/15/95 14:02:08 ---- G:\\b.txt\n");
}

TEST(drives, letters_outside_discovery_can_still_be_named) {
    vek_env env;
    env.file("a/x", 1);
    env.file("z/y", 1);
    env.map_drive('A', "a", "FAT");
    env.map_drive('Z', "z", "LAN");
    env.map_drive('E', "a", "HPFS");
    env.profile_text = "[defaults]\nnetwork-drives=1\n";
    // The item * covers just the drives found, here E, even with network-drives=1. A: and E: share
    // a directory, so x is listed once under each letter, in the order of the arguments.
    run_result r = env.run({"a:", "z:", "*"});
    EXPECT_EQ(r.err.substr(0, r.err.find("Networked")), drive_lines("E", "", ""));
    EXPECT_EQ(r.out,
              "       1 03/15/95 14:02:08 ---- A:\\x\n"
              "       1 03/15/95 14:02:08 ---- Z:\\y\n"
              "       1 03/15/95 14:02:08 ---- E:\\x\n");
    EXPECT_TRUE(contains(r.err, "Drives E will be searched.\r\n"));
}
