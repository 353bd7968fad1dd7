#include "host/program_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scoped_env.h"

namespace {

namespace fs = std::filesystem;

TEST(program_path, is_this_program_resolved) {
    std::string path = host_program_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(fs::weakly_canonical(path).string(), path);
    EXPECT_TRUE(fs::exists(path));
}

TEST(program_path, profile_beside_the_program_else_the_config_directory) {
    fs::path dir = fs::path(testing::TempDir()) / "vek_program_path_test";
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    std::string program = (dir / "bin" / "vek").string();

    {
        scoped_env xdg("XDG_CONFIG_HOME", (dir / "cfg").c_str());
        EXPECT_EQ(host_profile_path(program), (dir / "cfg" / "vek" / "vek.ini").string());
        scoped_env relative("XDG_CONFIG_HOME", "relative/cfg");
        scoped_env home("HOME", (dir / "home").c_str());
        EXPECT_EQ(host_profile_path(program),
                  (dir / "home" / ".config" / "vek" / "vek.ini").string());
    }
    {
        scoped_env xdg("XDG_CONFIG_HOME", nullptr);
        scoped_env home("HOME", "/h");
        EXPECT_EQ(host_profile_path(program), "/h/.config/vek/vek.ini");
        // A directory called vek.ini is no profile.
        fs::create_directory(dir / "bin" / "vek.ini");
        EXPECT_EQ(host_profile_path(program), "/h/.config/vek/vek.ini");
        fs::remove(dir / "bin" / "vek.ini");
        std::ofstream(dir / "bin" / "vek.ini") << "[defaults]\n";
        EXPECT_EQ(host_profile_path(program), (dir / "bin" / "vek.ini").string());
    }
    fs::remove_all(dir);
}

}  // namespace
