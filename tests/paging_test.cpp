// Paging: /PAUSE stops after each screenful of listing lines, with the prompt
// on the terminal; a listing file never pauses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "vek_env.h"

namespace {

// The prompt has no capital PAGE in it, so counting PAGE in the terminal output counts listing
// lines alone.
const char prompt[] = "Press any key for more....";

// A drive E: holding count files PAGE0001.TXT, PAGE0002.TXT, ...
void make_pages(vek_env& env, int count) {
    for (int i = 1; i <= count; ++i) {
        char name[32];
        // PAGE occurs once in each name, which lets the tests count lines by counting that word.
        std::snprintf(name, sizeof name, "e/PAGE%04d.TXT", i);
        env.file(name, static_cast<uint64_t>(i));
    }
    env.map_drive('E', "e");
}

// The search resumes one character after each hit, so overlapping matches count as well: "aa" is
// found twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs vek E: /PAUSE on a terminal of the given rows, pressing a key at each
// prompt; returns the number of listing lines shown before each prompt and
// after the last one.
std::vector<size_t> screens(vek_env& env, int rows,
                            std::vector<std::string> args = {"E:", "/PAUSE"}) {
    pty_session s(env, args, rows);
    std::vector<size_t> counts;
    size_t seen = 0;
    // The loop ends when no further prompt comes, either because the run is over or after five
    // seconds of waiting. The number of prompts is thus a result, not an assumption.
    while (s.expect(prompt, std::chrono::seconds(5))) {
        // output() holds everything shown since the start, so the lines of one screen are a
        // difference. With 60 files on 25 rows the totals 23, 45 and 60 become 23, 22 and 15.
        size_t shown = count_of(s.output(), "PAGE");
        counts.push_back(shown - seen);
        seen = shown;
        s.send(" ");
    }
    EXPECT_EQ(s.finish(), 0);
    // The lines after the last prompt are counted once the run has finished, when no more can
    // arrive.
    counts.push_back(count_of(s.output(), "PAGE") - seen);
    return counts;
}

TEST(paging, twenty_five_rows_pause_after_23_then_every_22) {
    vek_env env;
    make_pages(env, 60);
    // The first screen holds two lines fewer than the rows, and each later full one three fewer.
    // The rest is 60 - 23 - 22 = 15.
    EXPECT_EQ(screens(env, 25), (std::vector<size_t>{23, 22, 15}));
}

TEST(paging, fifty_rows_pause_after_48_then_every_47) {
    vek_env env;
    make_pages(env, 120);
    // The same rule on 50 rows gives 48 and 47, and leaves 120 - 95 = 25.
    EXPECT_EQ(screens(env, 50), (std::vector<size_t>{48, 47, 25}));
}

TEST(paging, follows_the_size_that_25_or_50_gave_the_terminal) {
    // Each row starts the terminal at the other size, so page lengths taken from the starting rows
    // would give different counts.
    const struct {
        const char* option;
        int start_rows;
        int files;
        std::vector<size_t> screens;
    } cases[] = {
        {"/50", 25, 120, {48, 47, 25}},
        {"/25", 50, 60, {23, 22, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        vek_env env;
        make_pages(env, c.files);
        pty_session s(env, {"E:", "/PAUSE", c.option}, c.start_rows);
        s.honour_resize_requests();
        std::vector<size_t> counts;
        size_t seen = 0;
        // The expected number of prompts bounds the loop, since the last screen ends with the
        // closing message and not with this prompt. Writing i + 1 on the left avoids subtracting
        // from an unsigned size. A missing prompt ends the loop early and shows up in the
        // comparison of counts.
        for (size_t i = 0; i + 1 < c.screens.size() && s.expect(prompt); ++i) {
            size_t shown = count_of(s.output(), "PAGE");
            counts.push_back(shown - seen);
            seen = shown;
            s.send(" ");
        }
        // /25 and /50 wait for a key at the end of the run, so one more key has to be sent before
        // finish().
        ASSERT_TRUE(s.expect("Press any key to continue."));
        counts.push_back(count_of(s.output(), "PAGE") - seen);
        s.send(" ");
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(counts, c.screens);
    }
}

TEST(paging, no_pause_without_the_option) {
    vek_env env;
    make_pages(env, 60);
    EXPECT_EQ(screens(env, 25, {"E:"}), (std::vector<size_t>{60}));
}

TEST(paging, redirected_listing_still_pauses_with_the_prompt_on_the_terminal) {
    vek_env env;
    make_pages(env, 60);
    std::string listing = env.path("listing.out");
    // The last argument sends standard output to a file, while the prompt and the keys stay on the
    // terminal.
    pty_session s(env, {"E:", "/PAUSE"}, 25, 80, listing);
    ASSERT_TRUE(s.expect(prompt));
    s.send("x");
    ASSERT_TRUE(s.expect(prompt));
    s.send("x");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(count_of(s.output(), prompt), 2u);
    EXPECT_EQ(count_of(s.output(), "PAGE"), 0u);  // the lines went to the file
    std::string out = read_file(listing);
    EXPECT_EQ(split_lines(out).size(), 60u);
    EXPECT_EQ(out.find("Press"), std::string::npos);
    // A terminal turns each line end into a carriage return and a line feed, so a carriage return
    // here would mean that the lines had not gone straight to the file.
    EXPECT_EQ(out.find('\r'), std::string::npos);
}

TEST(paging, listing_file_never_pauses) {
    vek_env env;
    make_pages(env, 60);
    std::string listing = env.path("list.txt");
    pty_session s(env, {"E:", "/PAUSE", "/FILE" + listing}, 25);
    // No key is sent, so a pause would leave the run waiting and never reach status 0.
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.output().find(prompt), std::string::npos);
    EXPECT_EQ(split_lines(read_file(listing)).size(), 60u);
}

TEST(paging, nolist_and_directory_lines_never_pause) {
    vek_env env;
    make_pages(env, 60);
    // Sixty directories are more than two screens of 25 rows, so the /DO run has enough lines to
    // pause if directory lines counted.
    for (int i = 0; i < 60; ++i) env.dir("e/SUB" + std::to_string(i));
    for (const char* option : {"/NOLIST", "/DO"}) {
        pty_session s(env, {"E:", "/PAUSE", option}, 25);
        EXPECT_EQ(s.finish(), 0) << option;
        EXPECT_EQ(s.output().find(prompt), std::string::npos) << option;
        EXPECT_EQ(count_of(s.output(), "PAGE"), 0u) << option;
        // The std::string makes this a comparison of text; two char pointers would be compared by
        // address.
        if (std::string(option) == "/DO") {
            EXPECT_EQ(count_of(s.output(), "E:\\SUB"), 60u);
        }
    }
}

}  // namespace
