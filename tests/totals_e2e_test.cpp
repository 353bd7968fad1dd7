// The totals line and the run statistics end to end.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "vek_env.h"

namespace {

// Each test gets its own tree: three .TXT files and one .DOC, spread over a directory and its
// subdirectory.
class totals_e2e : public ::testing::Test {
   protected:
    void SetUp() override {
        env.file("e/A.TXT", 999);
        env.file("e/B.TXT", 1000);
        // Larger than 4,294,967,295, so a size or total held in 32 bits would come out wrong.
        env.file("e/SUB/C.TXT", 5000000000u);
        env.file("e/SUB/D.DOC", 7);
        env.map_drive('E', "e");
    }
    vek_env env;
};

// The rate must end in a zero behind at least one other digit: 10 and 1200 match, 7 does not.
const std::regex stats_lines(
    "Execution time was [0-9]+ hundredths of seconds\\.\r\n"
    "[0-9]+ Directories processed and [0-9]+ Files processed\\.\r\n"
    "Approximately [0-9]+00? Items Processed per second\\.\r\n$");

TEST_F(totals_e2e, totals_count_and_group_what_is_not_listed) {
    run_result r = env.run({"/TOTALS", "/NOLIST", "E:*.TXT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // 999 + 1,000 + 5,000,000,000; the 7 bytes of D.DOC do not match *.TXT and stay out.
    EXPECT_NE(r.err.find("\r\n\r\nTotal Files Found = 3 Size=5,000,001,999\r\n"), std::string::npos)
        << r.err;
}

TEST_F(totals_e2e, grouping_of_small_totals) {
    // 999 and 1,000 lie on either side of the first comma. The list in brackets adds 999 + 7 from
    // two directories.
    const struct {
        const char* item;
        const char* line;
    } cases[] = {
        {"E:*.NONE", "\nTotal Files Found = 0 Size=0\r\n"},
        {"E:A.TXT", "\nTotal Files Found = 1 Size=999\r\n"},
        {"E:B.TXT", "\nTotal Files Found = 1 Size=1,000\r\n"},
        {"E:[A.TXT,D.DOC]", "\nTotal Files Found = 2 Size=1,006\r\n"},
    };
    for (const auto& c : cases) {
        run_result r = env.run({"/T", c.item});
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.item << "\n" << r.err;
    }
}

TEST_F(totals_e2e, options_alone_still_give_a_zero_totals_line) {
    run_result r = env.run({"/TOTALS"});
    EXPECT_NE(r.err.find("\nTotal Files Found = 0 Size=0\r\n"), std::string::npos);
}

TEST_F(totals_e2e, listing_file_prints_statistics_without_waiting) {
    run_result r = env.run({"/FILEout.lst", "E:*.TXT"});
    // spawn gives the run no terminal and an empty standard input, so no key could ever answer
    // this prompt.
    EXPECT_EQ(r.err.find("Press any key to see Stats."), std::string::npos);
    EXPECT_TRUE(std::regex_search(r.err, stats_lines)) << r.err;
}

TEST_F(totals_e2e, no_statistics_without_stats_or_listing_file) {
    run_result r = env.run({"E:*.TXT"});
    EXPECT_EQ(r.err.find("Execution time"), std::string::npos);
}

TEST_F(totals_e2e, statistics_on_the_screen_wait_for_a_key) {
    // The terminal shows each line feed as a carriage return and a line feed.
    pty_session s(env, {"/STATS", "/NOLIST", "E:"});
    ASSERT_TRUE(s.expect("Press any key to see Stats.")) << s.output();
    // Silence for 300 ms shows that the program really waits. The failed expect consumes nothing,
    // so the next one still searches from the prompt.
    ASSERT_FALSE(s.expect("Execution time", std::chrono::milliseconds(300)));
    s.send("x");
    ASSERT_TRUE(s.expect("Items Processed per second.")) << s.output();
    EXPECT_EQ(s.finish(), 0);
    // Nothing stands between the prompt's line end and the statistics, so the typed "x" was not
    // echoed.
    EXPECT_NE(s.output().find("Stats.\r\r\nExecution time was "), std::string::npos) << s.output();
}

TEST_F(totals_e2e, counts_in_the_statistics) {
    run_result r = env.run({"/STATS", "/NOLIST", "E:*.TXT"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m,
                                  std::regex("([0-9]+) Directories processed and ([0-9]+) Files")));
    // The tree has the start directory and SUB, yet the expected count is 1.
    EXPECT_EQ(m[1].str(), "1");
    // Only three files match *.TXT, so at least 4 means that files passed over are counted too.
    EXPECT_GE(std::stoi(m[2].str()), 4);
}

}  // namespace
