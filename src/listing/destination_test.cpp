#include "listing/destination.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/run_state.h"
#include "console/console.h"
#include "listing/template.h"

namespace {

class Destination : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_run_state();
        listing_capture(&listing);
        console_capture(&console, &waits);
        entry.name = "A.TXT";
        entry.size = 1;
        // Packed date: years since 1980 from bit 9, the month from bit 5, the day below, so this
        // is 03/15/95.
        entry.write_date = static_cast<uint16_t>((15 << 9) | (3 << 5) | 15);
    }
    void TearDown() override {
        // The file is closed before its directory is removed, also when a failed ASSERT ended the
        // test early.
        listing_close_file();
        listing_capture(nullptr);
        console_capture(nullptr, nullptr);
        reset_run_state();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    std::string temp_file(const std::string& name) {
        if (dir.empty()) {
            std::random_device rd;
            dir = std::filesystem::temp_directory_path() /
                  ("vek-destination-" + std::to_string(rd()) + std::to_string(rd()));
            std::filesystem::create_directories(dir);
        }
        return (dir / name).string();
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Lists count entries; returns the console text in which each listing line
    // shows as "L" and each key wait as "K".
    std::string run_lines(int count) {
        std::string trace;
        for (int i = 0; i < count; ++i) {
            size_t messages = console.size();
            int before = waits;
            listing_entry("E:", entry, entry_kind::found);
            if (waits != before) trace += console.substr(messages) + "K";
            trace += "L";
        }
        return trace;
    }
    // Lines between pauses: "LLL[prompt]K\r\nLL" becomes {3, 2}.
    static std::vector<int> screens(const std::string& trace) {
        std::vector<int> counts(1, 0);
        for (char c : trace) {
            if (c == 'L') ++counts.back();
            if (c == 'K') counts.push_back(0);
        }
        return counts;
    }

    std::filesystem::path dir;
    std::string listing;
    std::string console;
    int waits = 0;
    file_entry entry;
};

TEST_F(Destination, FixedLineToStandardOutputAndPageCount) {
    listing_entry("E:\\DOCS", entry, entry_kind::found);
    EXPECT_EQ(listing, "       1 03/15/95 00:00:00 ---- E:\\DOCS\\A.TXT\n");
    EXPECT_EQ(g_page_lines, 1);
    EXPECT_EQ(console, "");
}

TEST_F(Destination, TemplateLineEndsInLineFeed) {
    g_settings.template_state = 2;
    g_settings.out_format = "<$N>";
    prepare_template();
    listing_entry("E:", entry, entry_kind::found);
    g_settings.out_format = "";
    listing_entry("E:", entry, entry_kind::found);
    EXPECT_EQ(listing, "<A>\n\n");
}

TEST_F(Destination, DirectoryLinesNeitherCountNorPause) {
    g_settings.pause = 1;
    // With two rows an entry line would pause each time, so five lines without a wait show that
    // directory lines skip the check.
    g_screen.rows = 2;
    for (int i = 0; i < 5; ++i) listing_dir_line("E:\\DOCS");
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += "E:\\DOCS\\ \n";
    EXPECT_EQ(listing, expected);
    EXPECT_EQ(g_page_lines, 0);
    EXPECT_EQ(waits, 0);
}

TEST_F(Destination, PausesAtEachScreen) {
    struct row {
        int rows;
        int lines;
        std::vector<int> screens;
    };
    // The first screen holds rows - 2 lines and later ones rows - 3: with 25 rows, 70 lines split
    // into 23 + 22 + 22 + 3.
    const row rows[] = {
        {25, 70, {23, 22, 22, 3}},
        {50, 100, {48, 47, 5}},
        {2, 3, {0, 1, 1, 1}},  // a tiny screen pauses before every line
        {1, 2, {0, 1, 1}},
    };
    for (const row& r : rows) {
        // The reset zeroes the page count but leaves the captures in place, so console is cleared
        // by hand; listing gathers the lines of all rows for the last check.
        reset_run_state();
        console.clear();
        g_settings.pause = 1;
        g_screen.rows = r.rows;
        std::string trace = run_lines(r.lines);
        EXPECT_EQ(screens(trace), r.screens) << r.rows << " rows";
        std::string prompts;
        // One pause lies between two neighbouring screens, so the prompts number one less than the
        // screens.
        for (size_t i = 1; i < r.screens.size(); ++i) prompts += "Press any key for more....\r\n";
        EXPECT_EQ(console, prompts) << r.rows;
    }
    EXPECT_EQ(listing.find("Press"), std::string::npos);
}

TEST_F(Destination, NoPauseWithoutPauseOrIntoTheListingFile) {
    g_screen.rows = 25;
    EXPECT_EQ(run_lines(60), std::string(60, 'L'));
    EXPECT_EQ(g_page_lines, 60);

    reset_run_state();
    g_settings.pause = 1;
    ASSERT_EQ(listing_open_file(temp_file("list.txt")), 0);
    g_settings.output_to_file = 1;
    EXPECT_EQ(run_lines(60), std::string(60, 'L'));
    EXPECT_EQ(g_page_lines, 60);  // counted all the same
    EXPECT_EQ(waits, 0);
}

TEST_F(Destination, ListingFileHoldsTheLinesAndIsTruncated) {
    std::string file = temp_file("list.txt");
    {
        std::ofstream old(file);
        old << "old content that is much longer than the new listing\n";
    }
    ASSERT_EQ(listing_open_file(file), 0);
    g_settings.output_to_file = 1;
    listing_entry("E:", entry, entry_kind::found);
    listing_dir_line("E:\\SUB");
    listing_flush();
    EXPECT_EQ(read(file), "       1 03/15/95 00:00:00 ---- E:\\A.TXT\nE:\\SUB\\ \n");
    for (int i = 0; i < 20000; ++i) listing_entry("E:", entry, entry_kind::found);
    listing_close_file();
    EXPECT_EQ(read(file).size(), 41u + 9u + 20000u * 41u);
    EXPECT_EQ(listing, "");
}

TEST_F(Destination, OpenFailsForAMissingDirectory) {
    EXPECT_EQ(listing_open_file(temp_file("missing") + "/list.txt"), ENOENT);
}

}  // namespace

// Laid-out lines go in as head, path, tail, each archive's lines in one go;
// a line's tail and the next one's head lie side by side in the text.
TEST_F(Destination, LaidOutLinesPutThePathBetweenHeadAndTail) {
    struct laid_case {
        std::vector<std::pair<std::string, std::string>> lines;  // head, tail
        std::string expected;
    };
    const laid_case cases[] = {
        {{{"1 ", "\\\\A\n"}}, "1 E:\\X.ZIP\\\\A\n"},
        {{{"1 ", "\\\\A\n"}, {"22 ", "\\\\IN.ZIP\\\\B\n"}, {"", "\\\\C\n"}},
         "1 E:\\X.ZIP\\\\A\n22 E:\\X.ZIP\\\\IN.ZIP\\\\B\nE:\\X.ZIP\\\\C\n"},
        {{}, ""},
    };
    for (const laid_case& c : cases) {
        listing.clear();
        g_page_lines = 0;
        member_lines laid;
        for (const auto& [head, tail] : c.lines) {
            laid.text += head + tail;
            laid.lines.push_back(
                {static_cast<uint32_t>(head.size()), static_cast<uint32_t>(tail.size())});
        }
        listing_laid_out_lines("E:\\X.ZIP", laid);
        listing_flush();
        EXPECT_EQ(listing, c.expected);
        EXPECT_EQ(g_page_lines, static_cast<int>(c.lines.size()));
    }
}
