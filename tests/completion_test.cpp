// The bash completion, driven as bash drives it: the words of the line split
// where bash splits them (blanks, and ":" and "=" as words of their own), the
// completion function called, and the words it offers read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        {"-",
         {"--color", "--color=always", "--color=auto", "--color=never", "--exec-batch=", "--exec=",
          "--help", "--hyperlink", "--skip-dir=", "--version", "-V", "-h"}},
        {"--v", {"--version"}},
        {"--s", {"--skip-dir="}},
        {"/TOTALS -", {}},
        {"/TOTALS --e", {"--exec-batch=", "--exec="}},  // long options stand anywhere
        {"--color=a", {"always", "auto"}},              // bash replaces what follows the "="
        {"--SKIP", {}},                                 // and are spelt in lower case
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
    // The long options, a line each under the pointer to the manual:
    // "    --skip-dir=PATTERN  ...", offered as --skip-dir=.
    std::istringstream help(env.run({"--help"}).out);
    words long_offered = complete(env, "/TOTALS --");
    size_t long_options = 0;
    while (std::getline(help, line)) {
        if (!std::regex_search(line, m, std::regex("^    (--[a-z-]+=?)"))) continue;
        ++long_options;
        EXPECT_NE(std::find(long_offered.begin(), long_offered.end(), m[1].str()),
                  long_offered.end())
            << m[1];
    }
    EXPECT_GE(long_options, 1u);
}

// The letters vek itself finds, from its three drive lists: "C:", "D:", ...
words letters_vek_finds(const std::string& err) {
    words letters;
    for (const char* list :
         {"Local  Drives Found=", "Lan    Drives Found=", "CD-ROM Drives Found="}) {
        size_t at = err.find(list);
        if (at == std::string::npos) continue;
        for (size_t i = at + std::strlen(list); i < err.size() && err[i] != '\r'; ++i)
            letters.push_back(std::string{err[i], ':'});
    }
    std::sort(letters.begin(), letters.end());
    return letters;
}

TEST(completion, drive_letters_of_the_profile_that_vek_reads) {
    vek_env env;
    env.no_profile = true;
    // No profile at all: the letters vek gives the mount table.
    words found = letters_vek_finds(env.run({"/NOLIST"}).err);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(complete(env, ""), found);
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

// Without a profile, or with one that maps no letter, the completion offers
// what vek finds in the mount table, here one of a private namespace: mounts
// sorted by their points (one with a blank in it), a second mount of the same
// directory, a mount of a file, a type vek does not know, and a mount point
// mounted over.
TEST(completion, without_drives_in_the_profile_the_letters_of_the_mount_table) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no mount namespace for an unprivileged mount";
    }
    vek_env env;
    for (const char* dir : {"m/src", "m/other", "m/b", "m/a b", "m/again", "m/tmp", "m/over"})
        env.dir(dir);
    env.file("m/file", 1);
    env.file("m/file2", 1);
    const std::string m = env.path("m");
    const std::string mounts = "cd '" + m +
                               "' && mount --bind src b && mount --bind src 'a b' && "
                               "mount --bind other again && mount -t tmpfs none tmp && "
                               "mount --bind other over && mount -t tmpfs none over && "
                               "mount --bind file file2 && cd / && ";
    // Bind mounts take the type of the fixture's file system: one that vek
    // gives letters to.
    env.profile_text = "[drives]\nE=" + m + "\n";
    if (!contains(env.run({"/NOLIST"}).err, "Local  Drives Found=E\r\n")) {
        GTEST_SKIP() << "the fixtures lie on a file system that gets no letter";
    }
    for (const char* profile : {"", "[drives]\nE=NULL\n"}) {
        SCOPED_TRACE(profile);
        env.no_profile = *profile == '\0';
        env.profile_text = profile;
        if (env.no_profile) std::remove((env.bin_dir + "/vek.ini").c_str());
        env.wrapper = {"unshare",
                       "-rm",
                       "bash",
                       "-c",
                       mounts +
                           "\"$1\" /NOLIST; printf '%s\\n' ---; source \"$0\"; COMP_LINE=\"vek \";"
                           "COMP_WORDS=(\"$1\" \"\"); COMP_CWORD=1; COMP_POINT=4; _vek;"
                           "printf '%s\\n' \"${COMPREPLY[@]}\"",
                       bash_completion};
        run_result r = env.run({});
        words found = letters_vek_finds(r.err);
        // The root, "a b" (src), "again" (other): b and over give no second letter.
        EXPECT_GE(found.size(), 3u) << r.err;
        std::vector<std::string> lines = split_lines(r.out);
        auto dashes = std::find(lines.begin(), lines.end(), "---");
        ASSERT_NE(dashes, lines.end()) << r.out << r.err;
        words offered(dashes + 1, lines.end());
        offered.erase(std::remove(offered.begin(), offered.end(), ""), offered.end());
        std::sort(offered.begin(), offered.end());
        EXPECT_EQ(offered, found) << r.err;
    }
}

TEST(completion, file_names_after_the_listing_file_option) {
    vek_env env;
    env.dir("lists");
    env.file("lists.txt", 1);
    EXPECT_EQ(complete(env, "/FILEli"), (words{"/FILElists.txt", "/FILElists/"}));
}

// Places typed on the host complete as file names: from the current
// directory for "./", "../" and a word holding "/", from the root for a word
// that begins with "/" past its first name or where no option begins so.
TEST(completion, file_names_for_places) {
    vek_env env;
    env.dir("Documents/sub");
    env.file("Documents/a.txt", 1);
    env.file("Doc.txt", 1);
    const struct {
        std::string typed;
        words offered;
    } cases[] = {
        {"./Doc", {"./Doc.txt", "./Documents/"}},
        {"Documents/", {"Documents/a.txt", "Documents/sub/"}},
        {"Documents/s", {"Documents/sub/"}},
        {env.root + "/Documents/a", {env.root + "/Documents/a.txt"}},
        {"/TO", {"/TOTALS"}},
    };
    for (const auto& c : cases) EXPECT_EQ(complete(env, c.typed), c.offered) << c.typed;
    words tmp = complete(env, "/tm");
    EXPECT_NE(std::find(tmp.begin(), tmp.end(), "/tmp/"), tmp.end());
}

}  // namespace
