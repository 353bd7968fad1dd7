/*
 * Checks how the program finds its own path and its profile. One test compares the candidate list,
 * built from the program path and three environment variables, without touching the disk. Another
 * builds a directory tree and adds profiles one by one, so that the lookup has to pick among files
 * that really exist.
 */
#include "host/program_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scoped_env.h"

namespace {

namespace fs = std::filesystem;

TEST(program_path, is_this_program_resolved) {
    std::string path = host_program_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    // Resolving the path again must change nothing: a symbolic link or a dot name left in it would
    // make the two differ.
    EXPECT_EQ(fs::weakly_canonical(path).string(), path);
    EXPECT_TRUE(fs::exists(path));
}

TEST(program_path, profile_places_in_order) {
    const char* unset = nullptr;
    struct {
        const char* config_home;
        const char* home;
        const char* config_dirs;
        std::vector<std::string> places;
    } cases[] = {
        {"/cfg", "/h", unset, {"/bin/vek.ini", "/cfg/vek/vek.ini", "/etc/xdg/vek/vek.ini"}},
        {unset, "/h", "", {"/bin/vek.ini", "/h/.config/vek/vek.ini", "/etc/xdg/vek/vek.ini"}},
        // Relative entries are passed over, empty ones too.
        {"rel/cfg",
         "/h",
         "/a:rel::/b/",
         {"/bin/vek.ini", "/h/.config/vek/vek.ini", "/a/vek/vek.ini", "/b//vek/vek.ini"}},
        {unset, unset, "/sys", {"/bin/vek.ini", "/sys/vek/vek.ini"}},
    };
    for (const auto& c : cases) {
        scoped_env config_home("XDG_CONFIG_HOME", c.config_home);
        scoped_env home("HOME", c.home);
        scoped_env config_dirs("XDG_CONFIG_DIRS", c.config_dirs);
        // Only the text up to the last slash of the program path counts, so /bin/vek need not
        // exist. Directories are joined as written, which is why /b/ gives /b//vek/vek.ini.
        EXPECT_EQ(host_profile_candidates("/bin/vek"), c.places);
    }
}

TEST(program_path, first_profile_that_exists_is_the_one) {
    fs::path dir = fs::path(testing::TempDir()) / "vek_program_path_test";
    // A profile left by a run that broke off would make the first lookup find something.
    fs::remove_all(dir);
    for (const char* d : {"bin", "cfg/vek", "sys1/vek", "sys2/vek"})
        fs::create_directories(dir / d);
    std::string program = (dir / "bin" / "vek").string();
    // An absolute directory here keeps HOME from being consulted.
    scoped_env config_home("XDG_CONFIG_HOME", (dir / "cfg").c_str());
    scoped_env config_dirs("XDG_CONFIG_DIRS",
                           ((dir / "sys1").string() + ":" + (dir / "sys2").string()).c_str());

    EXPECT_EQ(host_profile_path(program), "");
    // Profiles are added from the last place to the first, so each new one must win over those
    // already there. The temporary stream closes at the end of the statement, before the lookup.
    std::ofstream(dir / "sys2" / "vek" / "vek.ini") << "[defaults]\n";
    EXPECT_EQ(host_profile_path(program), (dir / "sys2" / "vek" / "vek.ini").string());
    std::ofstream(dir / "sys1" / "vek" / "vek.ini") << "[defaults]\n";
    EXPECT_EQ(host_profile_path(program), (dir / "sys1" / "vek" / "vek.ini").string());
    std::ofstream(dir / "cfg" / "vek" / "vek.ini") << "[defaults]\n";
    EXPECT_EQ(host_profile_path(program), (dir / "cfg" / "vek" / "vek.ini").string());
    // A directory called vek.ini is the profile, one that cannot be read.
    fs::create_directory(dir / "bin" / "vek.ini");
    EXPECT_EQ(host_profile_path(program), (dir / "bin" / "vek.ini").string());
    EXPECT_EQ(host_profile_open_error((dir / "bin" / "vek.ini").string()), EISDIR);
    EXPECT_EQ(host_profile_open_error((dir / "cfg" / "vek" / "vek.ini").string()), 0);
    // The directory has to go first, since a file cannot be created under its name.
    fs::remove(dir / "bin" / "vek.ini");
    std::ofstream(dir / "bin" / "vek.ini") << "[defaults]\n";
    EXPECT_EQ(host_profile_path(program), (dir / "bin" / "vek.ini").string());
    fs::remove_all(dir);
}

}  // namespace
