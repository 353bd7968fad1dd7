// The manual page and the sample profile against the program: every option of
// the usage text and every profile key is documented, the page renders without
// a groff warning, and the sample profile names every section and key.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vek_env.h"

namespace {

// VEK_DOC_DIR is a macro holding the documentation directory as a string, so the tests read the
// manual and the sample from there whatever directory they are started in.
const std::string manual_path = std::string(VEK_DOC_DIR) + "/vek.1";
const std::string sample_path = std::string(VEK_DOC_DIR) + "/vek.ini.sample";

// Options the program recognises that the usage text does not list.
const std::vector<std::string> unlisted_options = {"/STATS", "/25", "/50",       "/0",
                                                   "--help", "-h",  "--version", "-V"};

// Sections of the profile and their keys; drives and file-systems take drive
// letters as keys.
const std::map<std::string, std::vector<std::string>> profile_keys = {
    {"display-format", {"output-line"}},
    {"user-exits", {"pre-cmd", "post-cmd"}},
    {"defaults",
     {"default-drives", "output-file", "network-drives", "cd-drives", "compressed-search",
      "archive-types", "archive-depth", "walk-threads", "dot-names", "show-errors", "skip-dirs",
      "color"}},
    {"drives", {}},
    {"file-systems", {}},
};

// The text a roff input line shows: the macro name dropped (the arguments of
// the alternating font macros joined), font changes and escapes resolved.
std::string roff_text(const std::string& line) {
    std::string s = line;
    // A line starting with a dot is split at its first space. For ".BI /PRE command" the space is
    // at 3, so the macro is the 2 characters "BI" and the arguments are "/PRE command". A macro
    // without arguments shows as empty text.
    if (!s.empty() && s[0] == '.') {
        size_t sp = s.find(' ');
        std::string macro = s.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
        s = sp == std::string::npos ? "" : s.substr(sp + 1);
        if (macro.size() == 2 && macro.find_first_of("BIR") == 0 &&
            macro.find_first_of("BIR", 1) == 1) {
            std::string joined;
            for (char c : s) {
                if (c != ' ') joined += c;
            }
            s = joined;
        }
    }
    static const std::vector<std::pair<std::string, std::string>> escapes = {
        {"\\fB", ""}, {"\\fI", ""},  {"\\fR", ""},   {"\\fP", ""},    {"\\&", ""},    {"\\c", ""},
        {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(rs", "\\"}};
    std::string out;
    // One pass from left to right, and what an escape produces is never scanned again. The input
    // "\efB" therefore gives a backslash followed by "fB"; replacing the escapes one after another
    // over the whole string could take that result for a font change and drop it.
    for (size_t i = 0; i < s.size();) {
        bool done = false;
        for (auto& e : escapes) {
            if (s.compare(i, e.first.size(), e.first) == 0) {
                out += e.second;
                i += e.first.size();
                done = true;
                break;
            }
        }
        // An escape that is not in the table is copied as it stands, backslash included.
        if (!done) out += s[i++];
    }
    return out;
}

struct manual_page {
    // The lines are kept as raw roff, because tags_of has to see the .TP requests that roff_text
    // would turn into empty text.
    std::map<std::string, std::vector<std::string>> sections;  // .SH name -> input lines
};

manual_page parse_manual(const std::string& text) {
    manual_page m;
    std::string current;
    for (const std::string& line : split_lines(text)) {
        if (line.rfind(".SH ", 0) == 0) {
            current = line.substr(4);
            // Headings of several words are quoted in the source; the quotes go, so that "EXIT
            // STATUS" is looked up by its bare name.
            if (current.size() >= 2 && current.front() == '"')
                current = current.substr(1, current.size() - 2);
            continue;
        }
        // Lines before the first .SH belong to no section and are dropped. The entry is created by
        // its first line, so a heading with nothing below it leaves no entry, and a test that
        // counts the name fails for an empty section too.
        if (!current.empty()) m.sections[current].push_back(line);
    }
    return m;
}

// The tags of the .TP paragraphs of a section, as shown.
std::vector<std::string> tags_of(const std::vector<std::string>& lines) {
    std::vector<std::string> tags;
    // Stopping one short leaves out a .TP on the last line, which has no tag after it. Writing the
    // bound as i + 1 also keeps an empty section from wrapping the unsigned size below zero.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == ".TP") tags.push_back(roff_text(lines[i + 1]));
    }
    return tags;
}

std::string shown_text(const std::vector<std::string>& lines) {
    std::string all;
    // Each input line ends in a line feed, so a test can ask for a tag and the start of its text
    // together, as in "0\nThe run did all".
    for (const std::string& l : lines) all += roff_text(l) + "\n";
    return all;
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The options of the usage text as `vek --help` prints it, the long options
// of its last lines without their values; empty when it prints no usage lines.
std::vector<std::string> help_options() {
    vek_env env;
    run_result r = env.run({"--help"});
    std::vector<std::string> opts;
    // Exactly two spaces lead to a slash option, which runs up to a space or carriage return;
    // exactly four lead to a long option, which stops at the first character other than a
    // lower-case letter or hyphen, so "--name=VALUE" gives "--name".
    static const std::regex option_line("^  (/[^ \r]+)|^    (--[a-z-]+)");
    for (const std::string& line : split_lines(r.out)) {
        std::smatch m;
        if (std::regex_search(line, m, option_line)) opts.push_back(m[1].matched ? m[1] : m[2]);
    }
    return opts;
}

}  // namespace

TEST(manual, documents_every_option_of_the_usage_text) {
    manual_page m = parse_manual(read_file(manual_path));
    ASSERT_TRUE(m.sections.count("OPTIONS")) << "no OPTIONS section in " << manual_path;
    std::vector<std::string> tags = tags_of(m.sections["OPTIONS"]);

    std::vector<std::string> listed = help_options();
    // Guards against a change in the help layout: with no options parsed, the first loop below
    // would check just the unlisted ones and say nothing about the rest.
    ASSERT_GE(listed.size(), 20u) << "vek --help lists no options";
    std::vector<std::string> known = listed;
    known.insert(known.end(), unlisted_options.begin(), unlisted_options.end());

    // Every option has its own paragraph whose tag shows its letters exactly
    // (an italic value name may follow, as in /PREcommand).
    for (const std::string& opt : known) {
        bool found = false;
        for (const std::string& tag : tags) {
            // The tag must begin with the option, not equal it: "/PREcommand" documents "/PRE".
            if (starts_with(tag, opt)) found = true;
        }
        EXPECT_TRUE(found) << opt << " has no paragraph in OPTIONS";
    }
    // And the manual documents no option that the program does not have.
    for (const std::string& tag : tags) {
        // Tags that do not begin with a slash or hyphen are not options and are passed over.
        if (tag.empty() || (tag[0] != '/' && tag[0] != '-')) continue;
        bool known_tag = false;
        for (const std::string& opt : known) {
            if (starts_with(tag, opt)) known_tag = true;
        }
        EXPECT_TRUE(known_tag) << "OPTIONS documents " << tag << ", which the program lacks";
    }
}

TEST(manual, documents_first_match_recognition) {
    manual_page m = parse_manual(read_file(manual_path));
    // No check for the section is needed first: if it is missing, the text is empty and every
    // example below fails.
    std::string text = shown_text(m.sections["OPTIONS"]);
    for (const char* example :
         {"/TX", "/DIR", "/PAUSED", "Unknown option /X", "Not a valid value: /W7",
          "Search not started: correct the argument(s) above."}) {
        EXPECT_NE(text.find(example), std::string::npos) << "OPTIONS does not mention " << example;
    }
}

// The three statuses, each with what gives it.
TEST(manual, documents_the_exit_status_table) {
    manual_page m = parse_manual(read_file(manual_path));
    ASSERT_TRUE(m.sections.count("EXIT STATUS"));
    std::string text = shown_text(m.sections["EXIT STATUS"]);
    for (const char* part : {"The highest", "0\nThe run did all", "1\nSomething named",
                             "2\nThe request was refused"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

TEST(manual, documents_every_profile_section_and_key) {
    manual_page m = parse_manual(read_file(manual_path));
    ASSERT_TRUE(m.sections.count("THE PROFILE")) << "no THE PROFILE section";
    std::string text = shown_text(m.sections["THE PROFILE"]);
    for (const auto& [section, keys] : profile_keys) {
        // The drives and file-systems sections have no key list, so their bracketed heading is all
        // that is looked for.
        EXPECT_NE(text.find("[" + section + "]"), std::string::npos) << "section " << section;
        for (const std::string& key : keys) {
            EXPECT_NE(text.find(key + "="), std::string::npos) << "key " << key;
        }
    }
    EXPECT_NE(text.find("NULL"), std::string::npos);
}

TEST(manual, has_the_sections_a_reader_looks_for) {
    manual_page m = parse_manual(read_file(manual_path));
    for (const char* name :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "ITEMS", "PATTERNS", "OPTIONS", "TEMPLATES",
          "THE PROFILE", "DRIVES", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "NOTES"}) {
        EXPECT_TRUE(m.sections.count(name)) << "no section " << name;
    }
    std::string env = shown_text(m.sections["ENVIRONMENT"]);
    for (const char* var :
         {"VEK_DEBUG", "COMSPEC", "PATH", "TZ", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"}) {
        EXPECT_NE(env.find(var), std::string::npos) << "ENVIRONMENT lacks " << var;
    }
    std::string templates = shown_text(m.sections["TEMPLATES"]);
    for (const char* code : {"$S", "$D", "$T", "$A", "$P", "$F", "$N", "$X"}) {
        EXPECT_NE(templates.find(code), std::string::npos) << "TEMPLATES lacks " << code;
    }
}

TEST(manual, sample_profile_names_every_section_and_key) {
    std::vector<std::string> lines = split_lines(read_file(sample_path));
    ASSERT_FALSE(lines.empty()) << sample_path;
    std::set<std::string> sections;
    std::set<std::string> keys;  // "section/key", commented-out examples included
    std::string current;
    // Taken by value, because the comment mark is cut off the copy below.
    for (std::string line : lines) {
        bool comment = !line.empty() && line[0] == ';';
        if (!comment && !line.empty() && line[0] == '[') {
            // For "[drives]" the closing bracket is at 7, so 6 characters from position 1 give
            // "drives".
            current = line.substr(1, line.find(']') - 1);
            sections.insert(current);
            continue;
        }
        if (comment) line = line.substr(1);
        size_t eq = line.find('=');
        // Tells a setting from prose: the key must be non-empty and have no space before the
        // equals sign. ";E=/srv/data" gives the key "E", while "; set x=1" begins with a space
        // once its mark is gone and is skipped.
        if (current.empty() || eq == std::string::npos || eq == 0 || line.find(' ') < eq) continue;
        std::string key = line.substr(0, eq);
        // Only active lines are checked against the known keys, since a commented line may be
        // prose that happens to contain an equals sign. In the sections without a key list, a key
        // must be a single character, the drive letter.
        if (!comment) {
            bool known = profile_keys.count(current) &&
                         (profile_keys.at(current).empty()
                              ? key.size() == 1
                              : std::count(profile_keys.at(current).begin(),
                                           profile_keys.at(current).end(), key) == 1);
            EXPECT_TRUE(known) << "the sample sets " << current << "/" << key
                               << ", which is no key";
        }
        keys.insert(current + "/" + key);
    }
    for (const auto& [section, names] : profile_keys) {
        EXPECT_TRUE(sections.count(section)) << "the sample lacks [" << section << "]";
        for (const std::string& key : names) {
            EXPECT_TRUE(keys.count(section + "/" + key)) << "the sample lacks " << key;
        }
    }
    // The loop above asks nothing of these two sections beyond their headings, so an example entry
    // in each is required here.
    EXPECT_TRUE(keys.count("drives/E")) << "the sample shows no drive mapping";
    EXPECT_TRUE(keys.count("file-systems/E")) << "the sample shows no file-system name";
}

TEST(manual, renders_without_groff_warnings) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "groff is not installed";
    // As man renders it (tables through tbl), and as groff reads it bare.
    for (const char* flags : {"-ww -z -t -man", "-ww -z -man"}) {
        // With -z groff prints no formatted page, and 2>&1 sends its messages into the pipe, so
        // whatever arrives there is a complaint. -ww turns on all warnings.
        std::string cmd = std::string("groff ") + flags + " '" + manual_path + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // The pipe has been read to its end by now, so groff cannot be stuck writing to it. The
        // result is a wait status, which must show a normal exit before its exit code means
        // anything.
        int status = pclose(p);
        EXPECT_EQ(out, "") << "groff " << flags;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "groff " << flags;
    }
}

TEST(manual, sample_profile_changes_nothing_until_a_line_is_uncommented) {
    const std::string sample = read_file(sample_path);
    vek_env bare;
    bare.no_profile = true;
    run_result without = bare.run({"/NOLIST", "Q:"});

    vek_env as_shipped;
    as_shipped.profile_text = sample;
    // Same arguments as the run without a profile, so any difference in output comes from the
    // sample.
    run_result with = as_shipped.run({"/NOLIST", "Q:"});
    EXPECT_EQ(with.err, without.err);
    EXPECT_EQ(with.out, without.out);

    // Its drive example, pointed at a fixture, maps the drive.
    vek_env mapped;
    mapped.file("tree/README.TXT", 100);
    std::string text = sample;
    // The line feeds on both sides make this match a whole line, not a mention inside a longer
    // comment. The replacement puts them back, so the entry stays on its own line in the same
    // section.
    const std::string example = "\n;E=/srv/data\n";
    size_t at = text.find(example);
    // Must stop the test here: replacing at npos would throw.
    ASSERT_NE(at, std::string::npos) << "the sample's drive example changed";
    text.replace(at, example.size(), "\nE=" + mapped.path("tree") + "\n");
    mapped.profile_text = text;
    run_result r = mapped.run({"E:"});
    // The size is right-aligned in 8 columns, so 100 follows five spaces.
    EXPECT_EQ(r.out, "     100 03/15/95 14:02:08 ---- E:\\README.TXT\n");
    EXPECT_EQ(r.status, 0);
}
