// The bash completion, driven as bash drives it: the words of the line split
// where bash splits them (blanks, and ":" and "=" as words of their own), the
// completion function called, and the words it offers read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vek_env.h"

namespace {

const std::string bash_completion = std::string(VEK_COMPLETION_DIR) + "/vek.bash";

// What the completion offers for the text typed behind the program's name.
std::vector<std::string> complete(vek_env& env, const std::string& typed) {
    // Words are runs of other characters, or runs of ":" and "=".
    std::vector<std::string> words;
    auto kind = [](char c) { return c == ' ' ? 0 : c == ':' || c == '=' ? 1 : 2; };
    for (size_t i = 0; i < typed.size(); ++i) {
        if (kind(typed[i]) == 0) continue;
        if (i == 0 || kind(typed[i - 1]) != kind(typed[i])) words.emplace_back();
        words.back() += typed[i];
    }
    if (typed.empty() || typed.back() == ' ') words.push_back("");
    env.wrapper = {"bash", "-c",
                   "source \"$0\"; program=$1; COMP_LINE=$2; shift 2\n"
                   "COMP_WORDS=(\"$program\" \"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                   "COMP_POINT=${#COMP_LINE}; _vek; printf '%s\\n' \"${COMPREPLY[@]}\"",
                   bash_completion};
    std::vector<std::string> args = {env.program() + " " + typed};
    args.insert(args.end(), words.begin(), words.end());
    run_result r = env.run(args);
    env.wrapper.clear();
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> offered = split_lines(r.out);
    offered.erase(std::remove(offered.begin(), offered.end(), ""), offered.end());
    std::sort(offered.begin(), offered.end());
    return offered;
}

using words = std::vector<std::string>;

TEST(completion, options_in_any_case_and_help_only_first) {
    vek_env env;
    const struct {
        const char* typed;
        words offered;
    } cases[] = {
        {"/TO", {"/TOTALS"}},
        {"/to", {"/TOTALS"}},
        {"/P", {"/PAUSE", "/POST", "/PRE"}},
        {"/0", {"/0"}},
        {"/S", {"/SG", "/SL", "/STATS"}},
        {"-", {"--help", "--version", "-V", "-h"}},
        {"--v", {"--version"}},
        {"/TOTALS -", {}},
        {"/X", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(complete(env, c.typed), c.offered) << c.typed;
}

TEST(completion, offers_every_option_of_the_usage_text) {
    vek_env env;
    std::set<std::string> expected = {"/STATS", "/25", "/50", "/0"};
    std::istringstream usage(env.run({"--help"}).out);
    std::string line;
    std::smatch m;
    while (std::getline(usage, line)) {
        // "  /SLx     File size ...", "  /Z[RHSA] ...", "  /![mask] ...": the
        // option's letters without its placeholder.
        if (!std::regex_search(line, m, std::regex("^  (/[^ a-z\\[]+)"))) continue;
        expected.insert(m[1]);
    }
    ASSERT_GT(expected.size(), 20u);
    words offered = complete(env, "/");
    for (const std::string& option : expected) {
        EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << option;
    }
}

TEST(completion, drive_letters_of_the_profile_that_vek_reads) {
    vek_env env;
    env.no_profile = true;
    // No profile at all: C:, the root file system, is always there.
    EXPECT_EQ(complete(env, ""), words{"C:"});
    // The user's own profile: letters in either case, NULL and empty values
    // map nothing, and only the first drives section counts.
    env.file_with(".config/vek/vek.ini",
                  "[Drives]\r\nq=/q\nE='/e'\nG=null\nH=\n[other]\nK=/k\n[drives]\nL=/l\n");
    EXPECT_EQ(complete(env, ""), (words{"E:", "Q:"}));
    EXPECT_EQ(complete(env, "q"), words{"Q:"});
    // The profile beside the program wins over the user's.
    env.no_profile = false;
    env.profile_text = "[drives]\nz=/z\n";
    EXPECT_EQ(complete(env, ""), words{"Z:"});
    // Behind ":" bash replaces nothing: the word is complete.
    EXPECT_EQ(complete(env, "Z:"), words{});
}

TEST(completion, file_names_after_the_listing_file_option) {
    vek_env env;
    env.dir("lists");
    env.file("lists.txt", 1);
    EXPECT_EQ(complete(env, "/FILEli"), (words{"/FILElists.txt", "/FILElists/"}));
}

}  // namespace
