// Runs in one process show what a run alone shows: whatever a module keeps
// from one run to the next, the reset puts back, whichever runs came before.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "console/console.h"
#include "driver/driver.h"
#include "listing/destination.h"

namespace {

// What one run leaves to compare: both captured texts, the number of key waits and the exit
// status.
struct run_output {
    std::string listing;
    std::string console;
    int waits = 0;
    int status = 0;
    bool operator==(const run_output&) const = default;
};

// The reset comes first, so whatever an earlier call left in the modules is gone before the run
// starts. Both captures hold pointers into out and are taken off before it is returned.
run_output run_once(const std::vector<std::string>& words) {
    run_output out;
    reset_run_state();
    listing_capture(&out.listing);
    console_capture(&out.console, &out.waits);
    std::vector<std::string> copies = words;
    copies.insert(copies.begin(), "vek");
    std::vector<char*> argv;
    // The pointers lead into the strings of copies, so copies must not grow or change after this
    // loop.
    for (std::string& word : copies) argv.push_back(word.data());
    // The closing null is not counted: one word gives an argc of 2, the program name included.
    argv.push_back(nullptr);
    out.status = run_vek(static_cast<int>(copies.size()), argv.data());
    listing_capture(nullptr);
    console_capture(nullptr, nullptr);
    return out;
}

}  // namespace

TEST(run_twice, each_run_shows_what_it_shows_alone) {
    char tmpl[] = "/tmp/vek-run-twice-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    namespace fs = std::filesystem;
    for (int d = 0; d < 12; ++d) {
        std::string dir = root + "/tree/d" + std::to_string(d) + "/sub";
        // This also makes the parent dN, which the read.me below needs.
        fs::create_directories(dir);
        std::ofstream(dir + "/f" + std::to_string(d) + ".c") << std::string(d, 'x');
        std::ofstream(root + "/tree/d" + std::to_string(d) + "/read.me") << "x";
    }
    fs::create_directories(root + "/config/vek");
    std::ofstream(root + "/config/vek/vek.ini")
        << "[drives]\nE=\"" << root << "/tree\"\n[file-systems]\nE=HPFS\n[defaults]\n"
        << "walk-threads=4\n";
    const char* old_config = getenv("XDG_CONFIG_HOME");
    // A copy, since setenv may invalidate the pointer from getenv; later old_config is only tested
    // for null.
    std::string kept = old_config ? old_config : "";
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("TZ", "UTC", 1);

    const std::vector<std::vector<std::string>> runs = {
        {"E:*.C"},     {"/T", "E:"},      {"/+D", "E:READ.*"}, {"/W", "E:*.*"},
        {"/DO", "E:"}, {"E:F1?.C", "/T"}, {"/NOWHERE"},
    };
    std::vector<run_output> alone;
    for (const auto& words : runs) alone.push_back(run_once(words));
    // Empty listings would compare equal too, so this proves that the runs find something.
    EXPECT_NE(alone[0].listing, "") << alone[0].console;
    // Again, in another order: every run after all the others.
    for (size_t i = runs.size(); i-- > 0;) {
        // Backwards, the first command comes last, after 13 other runs.
        run_output again = run_once(runs[i]);
        EXPECT_EQ(again.listing, alone[i].listing) << runs[i][0];
        EXPECT_EQ(again.console, alone[i].console) << runs[i][0];
        EXPECT_EQ(again.status, alone[i].status) << runs[i][0];
    }

    // An unset variable differs from an empty one, so it is removed again, not set to "".
    if (old_config) {
        setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    reset_run_state();
    fs::remove_all(root);
}
