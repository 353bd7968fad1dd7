// Command lines and profiles far beyond what any field was made for: huge
// arguments, numbers, widths and dates, long pattern lists, a profile of binary
// bytes with a 10 MB line. Each run ends normally with the listing its options
// give; in the sanitizer build the program under test is instrumented too.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "vek_env.h"

namespace {

const char* const stamp = "1995-03-15 14:02:08";  // a Wednesday

std::string fixed_line(uint64_t size, const std::string& full_name) {
    char head[64];
    snprintf(head, sizeof head, "%8llu 03/15/95 14:02:08 ---- ",
             static_cast<unsigned long long>(size));
    return head + full_name + "\n";
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A tree of three files on drive E.
void small_tree(vek_env& env) {
    env.file("t/README.TXT", 100, stamp);
    env.file("t/LETTER.DOCUMENT", 7, stamp);
    env.file("t/MAKEFILE", 1, stamp);
    env.map_drive('E', "t");
}

// The bytes of a string literal, NUL bytes included.
template <size_t n>
std::string bytes(const char (&text)[n]) {
    return std::string(text, n - 1);
}

std::string repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST(hostile_input, ten_thousand_character_arguments) {
    vek_env env;
    env.file("t/" + std::string(250, 'a'), 3, stamp);
    env.file("t/short", 1, stamp);
    env.map_drive('E', "t");

    // A start point, a pattern and a template of 10,000 characters each.
    std::string deep_item = "E:\\" + std::string(10000, 'D') + "\\X";
    std::string question_marks = "E:" + std::string(10000, '?');
    run_result r = env.run({deep_item, question_marks, "/OF" + repeat("$N", 5000)});
    // The deep start point is nowhere: said, and the run ends with 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "Cannot search E:\\" + std::string(10000, 'D') + " (")) << r.err.size();
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, "Drives E will be searched.\r\n")) << r.err.substr(0, 300);

    // Star patterns that make a backtracking matcher take exponential time
    // against a long name: the one needing 250 letters matches, one more does not.
    std::string fits = "E:*" + repeat("A*", 250);
    std::string one_more = "E:*" + repeat("A*", 251);
    r = env.run({fits, one_more});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fixed_line(3, "E:\\" + std::string(250, 'a')));

    // A listing file whose name is too long for the host: reported, listing on
    // standard output, and the run ends with 1.
    std::string name(10000, 'x');
    r = env.run({"E:SHORT", "/FILE" + name});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "Error opening " + name +
                               " (File name too long)\r\nListing will go to STDOUT.\r\n"));
    EXPECT_EQ(r.out, fixed_line(1, "E:\\short"));
}

TEST(hostile_input, numbers_beyond_every_field) {
    vek_env env;
    small_tree(env);
    // Numbers no field can hold are no values: said, nothing stored, and the
    // request refused with 2: nothing is listed.
    struct {
        std::vector<std::string> args;
        size_t lines;  // listing lines expected of the three files
        int status;
    } cases[] = {
        {{"E:", "/#99999999999"}, 3, 0},  // older than anything: every file qualifies
        {{"E:", "/#-99999999999"}, 0, 2},
        {{"E:", "/W-1"}, 0, 2},
        {{"E:", "/W99999999999"}, 0, 2},
        {{"E:", "/W3"}, 3, 0},  // Wednesday
        {{"E:", "/W4"}, 0, 0},
        {{"E:", "/SL99999999999999999999999"}, 0, 2},
        {{"E:", "/SG99999999999999999999999"}, 0, 2},
        {{"E:", "/SG-1"}, 0, 2},
        {{"E:", "/SL-1"}, 0, 2},
        {{"E:", "/SG18446744073709551615"}, 0, 0},
    };
    for (const auto& c : cases) {
        run_result r = env.run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(split_lines(r.out).size(), c.lines) << c.args[1] << "\n" << r.out;
        EXPECT_EQ(has(r.err, "Not a valid value: " + c.args[1] + "\r\n"), c.status == 2)
            << c.args[1];
    }
    run_result r = env.run({"E:", "/#99999999999"});
    EXPECT_TRUE(has(r.err, "Looking for file with dates Greater or Equal to ")) << r.err;
}

TEST(hostile_input, dates_with_huge_or_negative_fields) {
    vek_env env;
    small_tree(env);
    struct {
        const char* option;
        const char* echo;
        size_t lines;
    } cases[] = {
        // Fields out of range, or not three of them: no date, the echo shows
        // the bound never set, and every file is listed.
        {"/G99999-99999-99999", "Greater or Equal to 0-0-80", 3},
        {"/L99999-99999-99999", "Less or Equal to 0-0-80", 3},
        {"/L-1--1--1", "Less or Equal to 0-0-80", 3},
        {"/=-5-3-94", "Equal to 0-0-80", 3},
        {"/G01-01-99999999999", "Greater or Equal to 0-0-80", 3},
        {"/=03-15-95", "Equal to 3-15-95", 3},
        {"/=03-16-1995", "Equal to 3-16-95", 0},
    };
    for (const auto& c : cases) {
        run_result r = env.run({"E:", c.option});
        bool valid = !contains(c.echo, "0-0-80");
        EXPECT_EQ(r.status, valid ? 0 : 2) << c.option;
        EXPECT_EQ(has(r.err, std::string("Not a valid value: ") + c.option + "\r\n"), !valid)
            << c.option;
        EXPECT_TRUE(has(r.err, std::string("Looking for file with dates ") + c.echo + "\r\n"))
            << c.option << "\n"
            << r.err;
        // A date that is none refuses the request: nothing is listed.
        EXPECT_EQ(split_lines(r.out).size(), valid ? c.lines : 0) << c.option << "\n" << r.out;
    }
}

TEST(hostile_input, template_widths_of_ten_to_the_eighteenth) {
    vek_env env;
    small_tree(env);
    // Each width is held to what a line can sensibly carry; every line is the
    // padded name, the width digits are gone from the template.
    run_result r = env.run({"E:", "/OF$N999999999999999999|"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.back(), '|');
        EXPECT_EQ(line.find("9"), std::string::npos);
        EXPECT_GT(line.size(), 1000u);
        EXPECT_EQ(line.size(), lines[0].size());
    }
    std::vector<std::string> names;
    for (const std::string& line : lines) names.push_back(line.substr(0, line.find(' ')));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LETTER", "MAKEFILE", "README"}));

    // All four widths at once, a negative one among them.
    r = env.run({"E:README.TXT",
                 "/OF$P999999999999999999$F999999999999999999$N-999999999999999999."
                 "$X999999999999999999"});
    EXPECT_EQ(r.status, 0);
    lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 3), "E:\\");
    EXPECT_TRUE(has(lines[0], "README.TXT "));
    EXPECT_GT(lines[0].size(), 4000u);
}

TEST(hostile_input, twelve_piece_pattern_list_keeps_ten) {
    vek_env env;
    for (char c = 'A'; c <= 'L'; ++c) env.file(std::string("t/") + c, 1, stamp);
    env.map_drive('E', "t");
    run_result r = env.run({"E:[A,B,C,D,E,F,G,H,I,J,K,L]"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> names;
    for (const std::string& line : split_lines(r.out)) names.push_back(line.substr(32));
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (char c = 'A'; c <= 'J'; ++c) expected.push_back(std::string("E:\\") + c);
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(has(r.err, "build_spec=J=#9\r\n"));
    EXPECT_FALSE(has(r.err, "build_spec=K"));
    // Hundreds of pieces, each as long as a name may be.
    std::string list = "E:[";
    for (int i = 0; i < 300; ++i) list += std::string(255, static_cast<char>('A' + i % 12)) + ",";
    list += "]";
    r = env.run({list});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(hostile_input, profile_with_binary_bytes_nuls_and_a_ten_megabyte_line) {
    vek_env env;
    small_tree(env);
    std::string profile(10 * 1024 * 1024, 'q');  // one line of 10 MB, read in pieces
    profile += "\n";
    profile += bytes("\x00\xff\xfe\x01=junk\n[\x00\x80]\n");
    profile += "[display-format]\n";
    profile += bytes("output-line=$N\x00tail|$x\n");
    profile += "[defaults]\n";
    profile += bytes("default-drives=E\x00\n");
    profile +=
        "network-drives=\xff\xfe"
        "1\n";
    env.profile_text = profile;
    run_result r = env.run({"*.TXT"});
    EXPECT_EQ(r.status, 0);
    // A NUL byte ends the value: the template is $N alone.
    EXPECT_EQ(r.out, "README\n");
    EXPECT_TRUE(has(r.err, "Networked drive(s) will not be searched.\r\n")) << r.err.substr(0, 400);
    EXPECT_TRUE(has(r.err, "Drives E will be searched.\r\n"));
}
