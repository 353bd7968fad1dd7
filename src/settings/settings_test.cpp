// The eight profile keys read into the run settings.
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "archive/archive_types.h"
#include "base/run_state.h"
#include "console/console.h"

namespace {

// g_settings is shared by the whole program, and read_settings leaves the field of a missing text
// key as it stands. Without the reset before each test, text read by an earlier one would still be
// there.
class settings : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_run_state();
        dir = std::filesystem::temp_directory_path() /
              ("vek_settings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        profile = (dir / "vek.ini").string();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        reset_run_state();
    }
    // The stream is a temporary that closes at the end of its statement, so the text is in the
    // file before read_settings opens it. A second call replaces the profile.
    void read(const std::string& text) {
        std::ofstream(profile) << text;
        read_settings(profile);
    }
    std::filesystem::path dir;
    std::string profile;
};

TEST_F(settings, no_profile_gives_every_default) {
    read_settings(profile);
    const run_settings fresh;
    EXPECT_EQ(g_settings.out_format, fresh.out_format);
    EXPECT_EQ(g_settings.template_state, 0);
    EXPECT_EQ(g_settings.pre_cmd, "");
    EXPECT_EQ(g_settings.post_cmd, "");
    EXPECT_EQ(g_settings.default_drives, "");
    EXPECT_EQ(g_settings.output_file_name, "");
    EXPECT_EQ(g_settings.output_to_file, 0);
    EXPECT_EQ(g_settings.network_drives + g_settings.cd_drives + g_settings.compressed_search, 0);
}

// The template and the drive letters are turned to upper case, while commands and the file name
// keep theirs. The numbers 1, 2 and 12 differ, so that a value stored in the wrong field shows up.
TEST_F(settings, every_key_goes_to_its_field) {
    read(
        "[display-format]\n"
        "output-line=$n $x\n"
        "[user-exits]\n"
        "pre-cmd=echo Start > Before.txt\n"
        "post-cmd=\"wc -c Out.lst\"\n"
        "[defaults]\n"
        "default-drives=dc\n"
        "output-file=Lists/Out.lst\n"
        "network-drives=1\n"
        "cd-drives=2\n"
        "compressed-search= 12abc\n");
    EXPECT_EQ(g_settings.out_format, "$N $X");
    EXPECT_EQ(g_settings.template_state, 2);
    EXPECT_EQ(g_settings.pre_cmd, "echo Start > Before.txt");
    EXPECT_EQ(g_settings.post_cmd, "wc -c Out.lst");
    EXPECT_EQ(g_settings.default_drives, "DC");
    EXPECT_EQ(g_settings.output_file_name, "Lists/Out.lst");
    EXPECT_EQ(g_settings.output_to_file, 1);
    EXPECT_EQ(g_settings.network_drives, 1);
    EXPECT_EQ(g_settings.cd_drives, 2);
    EXPECT_EQ(g_settings.compressed_search, 12);
}

// The value is upper-cased before the comparison, so nUlL equals NULL. The two flags stay 0
// because they are set after a key has given a value. Number keys have no such test: yes holds no
// digit and reads as 0.
TEST_F(settings, null_in_any_case_counts_as_missing) {
    read(
        "[display-format]\noutput-line=Null\n"
        "[user-exits]\npre-cmd=null\npost-cmd=NULL\n"
        "[defaults]\ndefault-drives=nUlL\noutput-file=null\nnetwork-drives=yes\n");
    EXPECT_EQ(g_settings.template_state, 0);
    EXPECT_EQ(g_settings.out_format, "");
    EXPECT_EQ(g_settings.pre_cmd, "");
    EXPECT_EQ(g_settings.post_cmd, "");
    EXPECT_EQ(g_settings.default_drives, "");
    EXPECT_EQ(g_settings.output_to_file, 0);
    EXPECT_EQ(g_settings.network_drives, 0);
}

// read_text turns away NULL but not an empty value. The empty strings alone could not show this,
// as they equal the start values; template_state and output_to_file can.
TEST_F(settings, empty_values_are_found_values) {
    read(
        "[display-format]\noutput-line=\n"
        "[user-exits]\npre-cmd=\n"
        "[defaults]\noutput-file=\ndefault-drives=\n");
    // An empty template is still a template; an empty listing file name still
    // asks for a listing file (which then cannot be opened).
    EXPECT_EQ(g_settings.template_state, 2);
    EXPECT_EQ(g_settings.out_format, "");
    EXPECT_EQ(g_settings.output_to_file, 1);
    EXPECT_EQ(g_settings.output_file_name, "");
    EXPECT_EQ(g_settings.pre_cmd, "");
    EXPECT_EQ(g_settings.default_drives, "");
}

TEST_F(settings, drive_table_letters_values_and_names) {
    std::ofstream(profile) << "[drives]\n"
                              "e=  \"My Tree\"  \n"
                              "F=Null\n"
                              "g=\n"
                              "H=/somewhere/else\n"
                              "I=sub/dir\n"
                              "[file-systems]\n"
                              "E=fat\n"
                              "H=lan\n"
                              "I=null\n";
    drive_table table;
    // The table is cleared before the profile is read, and the profile does not name Z, so this
    // root must be gone afterwards.
    table.letters['Z' - 'A'].root = "left over";
    read_drive_table(profile, table);
    const drive_setting& e = table.letters['E' - 'A'];
    EXPECT_EQ(e.root, dir.string() + "/My Tree");
    EXPECT_EQ(e.fs_name, "FAT");
    EXPECT_EQ(e.fs_name_from_mounts, 0);
    EXPECT_EQ(table.letters['F' - 'A'].root, "");
    EXPECT_EQ(table.letters['G' - 'A'].root, "");
    EXPECT_EQ(table.letters['H' - 'A'].root, "/somewhere/else");
    EXPECT_EQ(table.letters['H' - 'A'].fs_name, "LAN");
    // A name missing or NULL is asked of the mount table when the map is loaded.
    EXPECT_EQ(table.letters['I' - 'A'].root, dir.string() + "/sub/dir");
    EXPECT_EQ(table.letters['I' - 'A'].fs_name_from_mounts, 1);
    EXPECT_EQ(table.letters['Z' - 'A'].root, "");

    // load_drive_map fills a table of its own from the same file, so the checks below look at the
    // host's map, where a small e finds drive E.
    load_drive_map(profile);
    std::string root;
    ASSERT_TRUE(host_drive_root('e', root));
    EXPECT_EQ(root, dir.string() + "/My Tree");
    EXPECT_EQ(host_drive_fs_name('E'), "FAT");
    EXPECT_FALSE(host_drive_root('F', root));
}

// The processors this process may run on, up to sixteen: the thread count
// when the profile names none.
int allowed_processors_up_to_sixteen() {
    // Asks the system directly, not through host_processor_count, so that the default is checked
    // against a separate count. The call fails if the kernel's processor mask is larger than
    // cpu_set_t; the -1 then stops the test at its ASSERT_GE.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    int n = CPU_COUNT(&allowed);
    return n < 1 ? 1 : n > 16 ? 16 : n;
}

TEST_F(settings, walk_threads_default_and_bounds) {
    // NULL, abc and an empty value all read as 0, which the lower bound raises to 1; the default
    // applies when the key is missing. The bounds come after the wrap: 99999999999 becomes
    // 1215752191 and is cut to 64, while 4294967298 becomes 2 and stays.
    const struct {
        const char* defaults;  // the [defaults] lines
        int expected;
    } cases[] = {
        {"", allowed_processors_up_to_sixteen()},
        {"walk-threads=NULL\n", 1},  // a number key reads NULL as 0
        {"walk-threads=1\n", 1},
        {"walk-threads=0\n", 1},
        {"walk-threads=-5\n", 1},
        {"walk-threads=\n", 1},
        {"walk-threads=abc\n", 1},
        {"walk-threads= 4\n", 4},
        {"walk-threads=3 threads\n", 3},
        {"walk-threads=64\n", 64},
        {"walk-threads=65\n", 64},
        // The integer reader keeps 32 bits and lets larger numbers wrap around.
        {"walk-threads=99999999999\n", 64},  // 1215752191
        {"walk-threads=4294967298\n", 2},
        {"WALK-THREADS=6\n", 6},
    };
    ASSERT_GE(cases[0].expected, 1);
    for (const auto& c : cases) {
        reset_run_state();
        read(std::string("[defaults]\n") + c.defaults);
        EXPECT_EQ(g_settings.walk_threads, c.expected) << "[defaults] " << c.defaults;
    }
    // No profile file at all gives the default too.
    reset_run_state();
    // The last case left walk-threads=6 in the file, which would be read in place of the default.
    std::filesystem::remove(profile);
    read_settings(profile);
    EXPECT_EQ(g_settings.walk_threads, cases[0].expected);
}

TEST_F(settings, dot_names_skip_in_any_case_else_listed) {
    // The whole word must equal SKIP once quotes are stripped and letters upper-cased, so "Skip"
    // gives 1 and skipped gives 0.
    const struct {
        const char* defaults;
        int skip;
    } cases[] = {
        {"", 0},
        {"dot-names=list\n", 0},
        {"dot-names=skip\n", 1},
        {"DOT-NAMES=\"Skip\"\n", 1},
        {"dot-names=NULL\n", 0},
        {"dot-names=skipped\n", 0},
        {"dot-names=\n", 0},
    };
    for (const auto& c : cases) {
        reset_run_state();
        read(std::string("[defaults]\n") + c.defaults);
        EXPECT_EQ(g_settings.skip_dot_names, c.skip) << "[defaults] " << c.defaults;
    }
}

}  // namespace

namespace {

// The type set holding exactly the suffixes named.
uint64_t types_of(std::initializer_list<const char*> suffixes) {
    // Bit number row stands for that row of the table, so the set has room for 64 rows. A suffix
    // that no row holds adds nothing, and a repeated one sets the same bit again.
    uint64_t set = 0;
    const std::vector<archive_type>& table = archive_types();
    for (const char* suffix : suffixes) {
        for (size_t row = 0; row < table.size(); ++row) {
            if (std::string(table[row].suffix) == suffix) set |= uint64_t{1} << row;
        }
    }
    return set;
}

TEST_F(settings, archive_types_default_list_and_unknown_words) {
    // A missing key and NULL keep the start set of ZIP and LZH, but an empty value is a found one
    // and clears it. In the last case zip still counts beside the unknown words, and gz, written
    // twice, is reported once.
    const struct {
        const char* defaults;  // the [defaults] lines
        uint64_t expected;
        const char* messages;
    } cases[] = {
        {"", types_of({"ZIP", "LZH"}), ""},
        {"archive-types=NULL\n", types_of({"ZIP", "LZH"}), ""},
        {"archive-types=\n", 0, ""},
        {"archive-types=jar Tar.Gz\tDEB\n", types_of({"JAR", "TAR.GZ", "DEB"}), ""},
        {"archive-types=all\n", archive_types_all(), ""},
        {"archive-types=zip gz .tar gz\n", types_of({"ZIP"}),
         "Unknown archive type GZ ignored\r\nUnknown archive type .TAR ignored\r\n"},
    };
    for (const auto& c : cases) {
        reset_run_state();
        std::string messages;
        console_capture(&messages, nullptr);
        read(std::string("[defaults]\n") + c.defaults);
        // Capture ends within the loop body, because the string it was given is destroyed there.
        console_capture(nullptr, nullptr);
        EXPECT_EQ(g_settings.archive_types, c.expected) << c.defaults;
        EXPECT_EQ(messages, c.messages) << c.defaults;
    }
}

}  // namespace
