// Words split at blanks and placeholders filled in per word.
#include "exits/command_words.h"

#include <gtest/gtest.h>

TEST(command_words, split_at_blanks_and_the_words_each_file_adds) {
    // Each row gives a text, its words, the half-open range that every file adds, and whether the
    // path is appended. In "cp {} {.}.bak" words 1 and 2 hold placeholders, so the range is [1,
    // 3); "rm --" has none, so both ends are 2, the number of words.
    const struct {
        const char* text;
        std::vector<std::string> words;
        size_t begin, end;
        bool appended;
    } rows[] = {
        {"rm --", {"rm", "--"}, 2, 2, true},
        {"  echo\t a  b ", {"echo", "a", "b"}, 3, 3, true},
        {"cp {} {.}.bak", {"cp", "{}", "{.}.bak"}, 1, 3, false},
        {"tar -rf x.tar {} --", {"tar", "-rf", "x.tar", "{}", "--"}, 3, 4, false},
        {"echo {/} = {//}", {"echo", "{/}", "=", "{//}"}, 1, 4, false},
        {"echo {x} {", {"echo", "{x}", "{"}, 3, 3, true},    // no placeholder among them
        {"'a b' \"c\"", {"'a", "b'", "\"c\""}, 3, 3, true},  // quotes are plain bytes
    };
    for (const auto& r : rows) {
        command_words c;
        // An assertion, as the fields compared below mean something only after a successful split.
        ASSERT_TRUE(split_command(r.text, c)) << r.text;
        EXPECT_EQ(c.words, r.words) << r.text;
        EXPECT_EQ(c.begin, r.begin) << r.text;
        EXPECT_EQ(c.end, r.end) << r.text;
        EXPECT_EQ(c.appended, r.appended) << r.text;
    }
    command_words c;
    // Empty text and text of blanks alone both give no word, the only case in which split_command
    // refuses.
    EXPECT_FALSE(split_command("", c));
    EXPECT_FALSE(split_command(" \t ", c));
}

TEST(command_words, placeholders_stand_for_parts_of_the_path) {
    const struct {
        const char* word;
        const char* path;
        const char* expanded;
    } rows[] = {
        {"{}", "/home/me/a b.tar.gz", "/home/me/a b.tar.gz"},
        {"{/}", "/home/me/a b.tar.gz", "a b.tar.gz"},
        {"{//}", "/home/me/a b.tar.gz", "/home/me"},
        {"{.}", "/home/me/a b.tar.gz", "/home/me/a b.tar"},
        {"{.}", "/home/me/.bashrc", "/home/me/.bashrc"},  // a hidden name, no extension
        {"{.}", "/home/v1.2/notes", "/home/v1.2/notes"},  // the directory's period is not one
        {"{//}", "/top", "/"},
        {"x{}y{/}z", "/d/f", "x/d/fyfz"},
        {"{}{}", "/d/f", "/d/f/d/f"},
        {"{{}}", "/d/f", "{/d/f}"},
        {"{/}", "/d/{}", "{}"},  // what a placeholder puts in is never read again
        {"{x}{", "/d/f", "{x}{"},
    };
    for (const auto& r : rows) {
        // A fresh string for each row, because expand_word appends and would keep the text of the
        // row before.
        std::string out;
        expand_word(out, r.word, r.path);
        EXPECT_EQ(out, r.expanded) << r.word << " " << r.path;
        // The word "{x}{" is the single row without a placeholder: its braces begin nothing known.
        // "{{}}" still counts, since the search moves one brace on after a failed match.
        EXPECT_EQ(has_placeholder(r.word), std::string(r.word) != "{x}{") << r.word;
    }
}
