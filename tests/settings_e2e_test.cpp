// The profile's settings end to end, and how the command line overrides them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "vek_env.h"

namespace {

class settings_e2e : public ::testing::Test {
   protected:
    // Each drive holds one .TXT file, so the order of the output tells which drive was searched
    // first. E:*.DOC matches just B.DOC, which lets many tests compare the whole output. The drive
    // maps stay in force when a test sets profile_text.
    void SetUp() override {
        env.file("e/A.TXT", 10);
        env.file("e/B.DOC", 20);
        env.file("f/C.TXT", 30);
        env.map_drive('E', "e");
        env.map_drive('F', "f");
    }
    // Looks at the messages on standard error, not at the listing. A text of several lines must
    // appear unbroken, so it also checks their order.
    bool has(const run_result& r, const std::string& text) {
        return r.err.find(text) != std::string::npos;
    }
    vek_env env;
};

TEST_F(settings_e2e, without_keys_everything_is_off) {
    run_result r = env.run({"E:*.DOC"});
    EXPECT_TRUE(has(r,
                    "Networked drive(s) will not be searched.\r\n"
                    "CD-ROM drive(s) will not be searched.\r\n"
                    "Compressed files will not be searched.\r\n"));
    EXPECT_EQ(r.err.find("Listing will go to"), std::string::npos);
    EXPECT_NE(r.out.find("E:\\B.DOC"), std::string::npos);  // the fixed layout
}

TEST_F(settings_e2e, template_from_the_profile_is_upper_cased) {
    // The literal part of the template is upper-cased together with the code, so "name: $f" prints
    // as NAME: B.DOC.
    env.profile_text = "[display-format]\noutput-line=name: $f\n";
    EXPECT_EQ(env.run({"E:*.DOC"}).out, "NAME: B.DOC\n");
    // A bare /OF as the last argument keeps the profile's template.
    EXPECT_EQ(env.run({"E:*.DOC", "/OF"}).out, "NAME: B.DOC\n");
    // A template on the command line replaces the profile's one, and $x gives the extension
    // without its dot.
    EXPECT_EQ(env.run({"/OF$x", "E:*.DOC"}).out, "DOC\n");
}

TEST_F(settings_e2e, default_drives_in_their_order) {
    // An item without a drive letter is searched for on the default drives, in the order of the
    // letters and not alphabetically. The output is left unsorted here because C.TXT from F must
    // come before A.TXT from E.
    env.profile_text = "[defaults]\ndefault-drives=fe\n";
    run_result r = env.run({"/OF$F", "*.TXT"});
    EXPECT_TRUE(has(r, "Drives FE will be searched.\r\nSearching drive F:\r\n"));
    EXPECT_EQ(r.out, "C.TXT\nA.TXT\n");
}

TEST_F(settings_e2e, default_drives_end_at_a_nul_byte) {
    // The length is passed because the text contains a NUL byte, where the plain constructor would
    // stop. It is 11 bytes for the section line, 15 for the key with its equals sign, and 4 for F,
    // NUL, E and the newline: 30.
    env.profile_text = std::string("[defaults]\ndefault-drives=F\0E\n", 30);
    run_result r = env.run({"/OF$F", "*.TXT"});
    EXPECT_TRUE(has(r, "Drives F will be searched.\r\nSearching drive F:\r\n"));
    EXPECT_FALSE(has(r, "Searching drive E:"));
    EXPECT_EQ(r.out, "C.TXT\n");
}

TEST_F(settings_e2e, number_keys_and_their_toggles) {
    // A word such as yes is not a number and leaves the setting off. The 1 is flipped to off by
    // /CD, but the 2 still ends as searched after /IC, so the toggle does not simply turn every
    // non-zero value off.
    env.profile_text = "[defaults]\nnetwork-drives=yes\ncd-drives=1\ncompressed-search=2\n";
    run_result r = env.run({"/CD", "/IC", "E:*.DOC"});
    EXPECT_TRUE(has(r,
                    "Networked drive(s) will not be searched.\r\n"
                    "CD-ROM drive(s) will not be searched.\r\n"
                    "Compressed files will be searched.\r\n"));
}

TEST_F(settings_e2e, listing_file_from_the_profile_and_back_to_standard_output) {
    env.profile_text = "[defaults]\noutput-file=Out/List.lst\n";
    // The directory is created before the run so that the listing file can be opened inside it.
    std::filesystem::create_directories(env.path("Out"));
    run_result to_file = env.run({"/OF$F", "E:*.DOC"});
    EXPECT_TRUE(has(to_file, "Listing will go to Out/List.lst\r\n"));
    EXPECT_EQ(to_file.out, "");
    EXPECT_TRUE(std::filesystem::exists(env.path("Out/List.lst")));
    EXPECT_TRUE(has(to_file, "Execution time was "));  // statistics follow a listing file

    // A bare /FILE needs no name to cancel the profile's listing file.
    run_result back = env.run({"/FILE", "/OF$F", "E:*.DOC"});
    EXPECT_EQ(back.out, "B.DOC\n");
    EXPECT_EQ(back.err.find("Listing will go to"), std::string::npos);
}

TEST_F(settings_e2e, listing_file_on_a_drive_letter_keeps_the_case_of_its_name) {
    // The path goes through the drive map, where a small e finds drive E, so the file is created
    // in the searched tree itself. The *.DOC pattern keeps it out of the listing.
    env.profile_text = "[defaults]\noutput-file=e:\\List.Txt\n";
    run_result r = env.run({"/OF$F", "E:*.DOC"});
    EXPECT_TRUE(has(r, "Listing will go to e:\\List.Txt\r\n")) << r.err;
    EXPECT_TRUE(std::filesystem::exists(env.path("e/List.Txt")));
    EXPECT_EQ(r.out, "");
}

TEST_F(settings_e2e, empty_and_null_listing_file_names) {
    // A key with an empty value still counts as a file name. Opening it fails, the message shows
    // two spaces where the name would stand, and the listing falls back to standard output.
    env.profile_text = "[defaults]\noutput-file=\n";
    run_result empty = env.run({"/OF$F", "E:*.DOC"});
    EXPECT_TRUE(
        has(empty, "Error opening  (No such file or directory)\r\nListing will go to STDOUT.\r\n"));
    EXPECT_EQ(empty.out, "B.DOC\n");
    EXPECT_EQ(empty.err.find("Execution time"), std::string::npos);

    // The word null, in whatever case, means no listing file, so no open is attempted and no error
    // is reported.
    env.profile_text = "[defaults]\noutput-file=Null\n";
    run_result null_name = env.run({"/OF$F", "E:*.DOC"});
    EXPECT_EQ(null_name.err.find("Listing will go to"), std::string::npos);
    EXPECT_EQ(null_name.out, "B.DOC\n");
}

// With no profile beside the program, the user's own is read, else the first
// system profile found along XDG_CONFIG_DIRS; a relative drive path is taken
// from the directory of the profile that maps it.
TEST(settings_places, system_profile_when_no_other_and_the_users_own_wins) {
    // The fixture class is not used because its drive maps would interfere; here E must come from
    // the profile that is found.
    vek_env env;
    env.no_profile = true;
    env.file("sys2/vek/tree/SYS.TXT", 1);
    env.file("home/HOME.TXT", 1);
    env.file_with("sys1/vek/other.ini", "");  // a directory without vek.ini is passed over
    env.file_with("sys2/vek/vek.ini", "[drives]\nE=tree\n");
    // The relative entry and sys1 supply no profile, so the search reaches sys2. There E=tree
    // resolves to sys2/vek/tree, which holds SYS.TXT.
    env.env["XDG_CONFIG_DIRS"] = "relative/dir:" + env.path("sys1") + ":" + env.path("sys2");
    run_result r = env.run({"/OF$F", "E:"});
    EXPECT_EQ(r.out, "SYS.TXT\n") << r.err;

    // The system profile is still in place for this run, so the changed result shows that the
    // user's file takes precedence.
    env.file_with(".config/vek/vek.ini", "[drives]\nE=" + env.path("home") + "\n");
    r = env.run({"/OF$F", "E:"});
    EXPECT_EQ(r.out, "HOME.TXT\n") << r.err;
}

TEST_F(settings_e2e, null_commands_run_nothing) {
    // Both spellings count as no command at all, so no message about a command may appear.
    env.profile_text = "[user-exits]\npre-cmd=null\npost-cmd=NULL\n";
    run_result r = env.run({"E:*.DOC"});
    EXPECT_EQ(r.err.find("COMMAND"), std::string::npos);
}

}  // namespace
