/*
 * Checks which entries the selection keeps, what it prints in debug mode, when it fetches
 * metadata, and how weekdays are computed. A selection case writes its settings straight into the
 * global item and filter set, has a rule built from them, and tries that rule on a hand-made
 * entry. The globals must therefore be set before the rule is built, and they are reset between
 * cases because they outlive a test. One test also runs the same rule through the member layout
 * and the read-ahead, which must agree with the search.
 */
#include "search/select.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "calendar/calendar.h"
#include "calendar/date_options.h"
#include "console/console.h"
#include "search/member_layout.h"
#include "walk/read_ahead.h"

namespace {

// The inverse of from_packed in select.cpp, for years 1980 to 2107, which fit the seven year bits.
// 15 March 1995 gives 15 << 9 = 7680, plus 3 << 5 = 96, plus 15, so 7791.
uint16_t packed(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Sets no load_meta, so the criteria are judged by the values given here and not by a fetch.
file_entry make_entry(const std::string& name, uint64_t size = 100,
                      uint16_t date = packed(1995, 3, 15), uint32_t attributes = attr_archived) {
    file_entry e;
    e.name = name;
    e.size = size;
    e.write_date = date;
    e.attributes = attributes;
    return e;
}

// Overwrites only the first slots of g_item.patterns; older patterns beyond them stay but are cut
// off by pattern_count. An empty list still switches the pattern test on, and then no name passes.
void set_patterns(std::vector<std::string> patterns) {
    g_item.do_pattern = 1;
    g_item.pattern_count = static_cast<int>(patterns.size());
    for (size_t i = 0; i < patterns.size(); ++i) g_item.patterns[i] = patterns[i];
}

// select_entry by the rule of the run as it stands.
int select_of_run(const std::string& path, file_entry& entry, entry_kind kind) {
    // Built anew on each call, so settings changed between two calls take effect. g_pattx is not
    // touched here and carries over from the call before.
    pick_rule rule;
    pick_rule_of_run(rule);
    return select_entry(rule, path, entry, kind);
}

// setup runs after the reset, so a case names only the settings it changes.
struct select_case {
    const char* what;
    std::function<void()> setup;  // filter settings on top of the start state
    file_entry entry;
    int kept;
};

TEST(select_entry, table) {
    const uint16_t d95_03_15 = packed(1995, 3, 15);
    // A minimum, maximum or exact date whose year word is 0 counts as not set, which is why an
    // exact date in 1980 keeps an entry of 1995. The age bound has a flag of its own and so works
    // in 1980 too.
    const select_case cases[] = {
        {"no pattern: every name passes", [] {}, make_entry("ANY.THING"), 1},
        {"pattern list, first",
         [] {
             set_patterns({"*.TXT", "*.DOC"});
         },
         make_entry("README.TXT"), 1},
        {"pattern list, second",
         [] {
             set_patterns({"*.TXT", "*.DOC"});
         },
         make_entry("README.DOC"), 1},
        {"pattern list, none",
         [] {
             set_patterns({"*.TXT", "*.DOC"});
         },
         make_entry("README.ME"), 0},
        {"do_pattern without patterns", [] { g_item.do_pattern = 1; }, make_entry("X"), 0},
        {"sounds-like pattern", [] { set_patterns({"~SMITH"}); }, make_entry("SMYTHE.TXT"), 1},
        {"exclusion", [] { g_filters.exclude_mask = "*.BAK"; }, make_entry("A.BAK"), 0},
        {"exclusion, no match", [] { g_filters.exclude_mask = "*.BAK"; }, make_entry("A.TXT"), 1},
        {"pattern and exclusion",
         [] {
             set_patterns({"*.TXT"});
             // The pattern alone would keep A.TXT; the exclusion has to win over it.
             g_filters.exclude_mask = "A*";
         },
         make_entry("A.TXT"), 0},
        {"sounds-like exclusion", [] { g_filters.exclude_mask = "~SMITH"; }, make_entry("SMYTHE"),
         0},
        {"attributes R+H, read-only", [] { g_filters.attribute_mask = 0x03; },
         make_entry("A", 1, d95_03_15, attr_read_only), 1},
        {"attributes R+H, hidden", [] { g_filters.attribute_mask = 0x03; },
         make_entry("A", 1, d95_03_15, attr_hidden | attr_archived), 1},
        {"attributes R+H, both", [] { g_filters.attribute_mask = 0x03; },
         make_entry("A", 1, d95_03_15, attr_read_only | attr_hidden), 1},
        {"attributes R+H, neither", [] { g_filters.attribute_mask = 0x03; },
         make_entry("A", 1, d95_03_15, attr_archived | attr_system), 0},
        {"attributes, archive member", [] { g_filters.attribute_mask = 0x20; },
         make_entry("A", 1, d95_03_15, 0), 0},
        {"size at both bounds",
         [] {
             // Both bounds are inclusive: only a size above the maximum or below the minimum is
             // dropped, so 1000 passes 1000 to 1000.
             g_filters.max_size = 1000, g_filters.max_size_set = 1;
             g_filters.min_size = 1000, g_filters.min_size_set = 1;
         },
         make_entry("A", 1000), 1},
        {"size above max", [] { g_filters.max_size = 1000, g_filters.max_size_set = 1; },
         make_entry("A", 1001), 0},
        {"size below min", [] { g_filters.min_size = 1000, g_filters.min_size_set = 1; },
         make_entry("A", 999), 0},
        {"max size 0 is a bound", [] { g_filters.max_size_set = 1; }, make_entry("A", 1), 0},
        {"sizes beyond 32 bits",
         [] { g_filters.min_size = 5000000000ull, g_filters.min_size_set = 1; },
         make_entry("A", 6000000000ull), 1},
        {"min date, later", [] { parse_date_option("/G06-15-95"); },
         make_entry("A", 1, packed(1995, 7, 1)), 1},
        {"min date, earlier", [] { parse_date_option("/G06-15-95"); },
         make_entry("A", 1, packed(1995, 6, 14)), 0},
        {"min date, same day", [] { parse_date_option("/G06-15-95"); },
         make_entry("A", 1, packed(1995, 6, 15)), 1},
        {"min date, next year", [] { parse_date_option("/G06-15-95"); },
         make_entry("A", 1, packed(1996, 5, 20)), 1},
        {"max date, end of year", [] { parse_date_option("/L12-31-95"); },
         make_entry("A", 1, packed(1995, 12, 31)), 1},
        {"max date, before", [] { parse_date_option("/L12-31-95"); },
         make_entry("A", 1, packed(1981, 1, 1)), 1},
        {"max date, after", [] { parse_date_option("/L12-31-95"); },
         make_entry("A", 1, packed(1996, 1, 1)), 0},
        {"exact date", [] { parse_date_option("/=03-15-95"); }, make_entry("A", 1, d95_03_15), 1},
        {"exact date, a day off", [] { parse_date_option("/=03-15-95"); },
         make_entry("A", 1, packed(1995, 3, 16)), 0},
        {"exact date, a year off", [] { parse_date_option("/=03-15-95"); },
         make_entry("A", 1, packed(1996, 3, 15)), 0},
        {"a 1980 bound is off", [] { parse_date_option("/=06-01-80"); },
         make_entry("A", 1, packed(1995, 1, 1)), 1},
        {"age 7 days, 1 March", [] { parse_age_option("/#7"); },
         make_entry("A", 1, packed(1995, 3, 1)), 1},
        {"age 7 days, 27 February", [] { parse_age_option("/#7"); },
         make_entry("A", 1, packed(1995, 2, 27)), 1},
        {"age 7 days, 23 February", [] { parse_age_option("/#7"); },
         make_entry("A", 1, packed(1995, 2, 23)), 0},
        {"age in a 1980 date", [] { parse_age_option("/#5540"); },
         make_entry("A", 1, packed(1980, 1, 1)), 1},
        {"age before 1980 keeps all", [] { parse_age_option("/#9000"); },
         make_entry("A", 1, packed(1980, 1, 1)), 1},
        // Bounds outside the packed years, which no date option stores any more,
        // still compare as signed year words.
        {"min date before 1980 keeps all",
         [] {
             // The year word becomes 65516, which from_bound reads back as -20, the year 1960.
             // Compared unsigned it would lie after every packed date and drop them all.
             g_filters.min_date = {1, 1, static_cast<uint16_t>(-20)};
         },
         make_entry("A", 1, packed(1980, 1, 1)), 1},
        {"max date before 1980 keeps none",
         [] {
             // The same bound as a maximum: the entry's year field is 0, which is after -20, so
             // even the earliest packed date is dropped.
             g_filters.max_date = {1, 1, static_cast<uint16_t>(-20)};
         },
         make_entry("A", 1, packed(1980, 1, 1)), 0},
        {"max date after 2107 keeps all",
         [] {
             // 919 stands for the year 2899, while a packed year ends at 127, for 2107.
             g_filters.max_date = {1, 1, 919};
         },
         make_entry("A", 1, packed(2107, 12, 31)), 1},
        {"weekday Sunday", [] { g_filters.weekday_set = 1; },
         make_entry("A", 1, packed(1995, 1, 1)), 1},
        {"weekday Sunday, a Monday", [] { g_filters.weekday_set = 1; },
         make_entry("A", 1, packed(1995, 1, 2)), 0},
        {"weekday Saturday",
         [] {
             // The two Sunday cases above rely on weekday being 0 after a reset; any other day has
             // to be stored as well as switched on.
             g_filters.weekday_set = 1;
             g_filters.weekday = 6;
         },
         make_entry("A", 1, packed(2000, 1, 1)), 1},
    };
    for (const auto& c : cases) {
        reset_run_state();
        // Set before setup, as the age options count back from this day. Seven days before 3 March
        // 1995 is 24 February, so the 27th is kept and the 23rd dropped; 5540 days before it is
        // exactly 1 January 1980, which is kept because the bound itself passes.
        g_reference_day = day_number(1995, 3, 3);
        c.setup();
        // A copy, because select_entry takes the entry by a reference it may write through and the
        // table is const.
        file_entry e = c.entry;
        EXPECT_EQ(select_of_run("E:\\" + e.name, e, entry_kind::found), c.kept) << c.what;
    }
}

TEST(select_entry, subdirectories_match_by_full_path) {
    struct {
        const char* pattern;
        // The pattern has to cover the whole path: DOCS alone fails against E:\DOCS, while *DOCS
        // matches it.
        int kept;
    } cases[] = {{"*.*", 1}, {"DOCS", 0}, {"*DOCS", 1}, {"E:\\DOCS", 1}, {"~ETKS", 1}};
    for (const auto& c : cases) {
        reset_run_state();
        set_patterns({c.pattern});
        g_filters.with_dirs = 1;
        // The name stays empty, as the walk leaves it when it hands off a subdirectory, so a match
        // can come only from the path.
        file_entry e;
        e.attributes = attr_directory;
        EXPECT_EQ(select_of_run("E:\\DOCS", e, entry_kind::subdir), c.kept) << c.pattern;
    }
    // Members and found entries use the name, not the path.
    reset_run_state();
    // The pattern that failed against the path above now matches, since for these kinds the path
    // argument plays no part in the match.
    set_patterns({"DOCS"});
    file_entry e = make_entry("DOCS");
    EXPECT_EQ(select_of_run("E:\\DOCS", e, entry_kind::member), 1);
    EXPECT_EQ(select_of_run("E:\\DOCS", e, entry_kind::found), 1);
}

TEST(select_entry, pattx_is_left_at_the_last_pattern_tried) {
    reset_run_state();
    set_patterns({"*.TXT", "*.DOC", "*.ME"});
    file_entry e = make_entry("README.DOC");
    EXPECT_EQ(select_of_run("", e, entry_kind::found), 1);
    // The second pattern matched, so the third was not tried and the index stays at 1.
    EXPECT_EQ(g_pattx, 1);
    e.name = "NOTHING";
    EXPECT_EQ(select_of_run("", e, entry_kind::found), 0);
    // With no match all three patterns are tried, and the index rests on the last one, 2, not one
    // past it.
    EXPECT_EQ(g_pattx, 2);
}

TEST(select_entry, debug_lines) {
    reset_run_state();
    set_patterns({"*.TXT", "*.DOC"});
    g_pattx = 7;  // left behind by whatever ran before
    std::string captured;
    int waits = 0;
    console_capture(&captured, &waits);
    g_debug = 1;
    file_entry e = make_entry("README.DOC");
    int kept = select_of_run("E:\\README.DOC", e, entry_kind::found);
    console_capture(nullptr, nullptr);
    EXPECT_EQ(kept, 1);
    // pattx is printed before the name tests start, so it still shows the stale 7; the tests then
    // begin again at pattern 0. The second pattern matches and ends the lines.
    EXPECT_EQ(captured,
              "pattx=7 max=2\n"
              "name=README.DOC\npatt=*.TXT=#0\n"
              "name=README.DOC\npatt=*.DOC=#1\n");
    EXPECT_EQ(waits, 0);

    // A subdirectory hand-off is matched by its path; its name is empty.
    captured.clear();
    console_capture(&captured, &waits);
    // No reset comes between the two calls, so the patterns and g_pattx are those the first call
    // left.
    file_entry dir = make_entry("");
    dir.attributes = attr_directory;
    kept = select_of_run("R:\\DOCS", dir, entry_kind::subdir);
    console_capture(nullptr, nullptr);
    g_debug = 0;
    EXPECT_EQ(kept, 0);
    // pattx is 1, where README.DOC matched. R:\DOCS has no extension, so both patterns are tried
    // and both fail.
    EXPECT_EQ(captured,
              "pattx=1 max=2\n"
              "name=\npatt=*.TXT=#0\n"
              "name=\npatt=*.DOC=#1\n");
}

int g_loads = 0;
// Supplies values the cases below are built around: size 500, the read-only bit, and 1 January
// 1995, a Sunday, which is weekday 0.
int load_ok(file_entry& e) {
    ++g_loads;
    e.size = 500;
    e.write_date = packed(1995, 1, 1);
    e.attributes |= attr_read_only;
    return 0;
}
// A result other than 0 makes criteria_hold drop the entry, whatever the criterion is.
int load_gone(file_entry&) {
    ++g_loads;
    return -1;
}

TEST(select_entry, metadata_is_fetched_only_after_the_name_tests) {
    struct {
        const char* what;
        std::function<void()> setup;
        meta_loader loader;
        int kept;
        int loads;
    } cases[] = {
        {"no criteria: no fetch", [] {}, load_ok, 1, 0},
        {"name fails first",
         [] {
             set_patterns({"*.TXT"});
             // A criterion is in force here, so a fetch would be due if the name had passed; the
             // count of 0 shows that the name test comes first.
             g_filters.max_size_set = 1;
         },
         load_ok, 0, 0},
        {"excluded first",
         [] {
             // The mask is a lone *, which matches every name, so the entry is excluded before its
             // size matters.
             g_filters.exclude_mask.assign(1, '*');
             g_filters.min_size_set = 1;
         },
         load_ok, 0, 0},
        {"size after fetch", [] { g_filters.min_size = 500, g_filters.min_size_set = 1; }, load_ok,
         1, 1},
        {"size after fetch, too small",
         [] { g_filters.min_size = 501, g_filters.min_size_set = 1; }, load_ok, 0, 1},
        {"attributes after fetch", [] { g_filters.attribute_mask = attr_read_only; }, load_ok, 1,
         1},
        {"weekday after fetch", [] { g_filters.weekday_set = 1; }, load_ok, 1, 1},
        {"date after fetch", [] { parse_date_option("/=01-01-95"); }, load_ok, 1, 1},
        {"vanished entry is dropped", [] { g_filters.weekday_set = 1; }, load_gone, 0, 1},
    };
    for (const auto& c : cases) {
        reset_run_state();
        c.setup();
        // Cleared for each case, so that the count below belongs to this entry alone.
        g_loads = 0;
        file_entry e;
        e.name = "LAZY.DOC";
        e.load_meta = c.loader;
        EXPECT_EQ(select_of_run("E:\\LAZY.DOC", e, entry_kind::found), c.kept) << c.what;
        EXPECT_EQ(g_loads, c.loads) << c.what;
        // A second look at the same entry never fetches again.
        select_of_run("E:\\LAZY.DOC", e, entry_kind::found);
        // This holds for the failed fetch too: after load_gone the count stays at 1, so a vanished
        // entry is not asked for again.
        EXPECT_EQ(g_loads, c.loads) << c.what;
    }
}

// The one rule as its three users see it: the search keeps what the table
// says, the member layout on a reading thread keeps the same members, and
// the read-ahead wants the metadata of every file the search may keep.
TEST(pick_rule, the_search_the_member_layout_and_the_read_ahead_agree) {
    // The position of a name here is the position of its digit in kept and wanted.
    const char* const names[] = {"README.TXT", "notes.doc", "MAIN.C", "SMITH.DOC", "README"};
    struct {
        const char* what;
        std::function<void()> setup;
        const char* kept;    // by the search, a digit per name
        const char* wanted;  // metadata read ahead
    } cases[] = {
        {"no pattern", [] {}, "11111", "11111"},
        {"two patterns",
         [] {
             // notes.doc is kept by *.DOC, so the match ignores case.
             set_patterns({"*.TXT", "*.DOC"});
         },
         "11010", "11010"},
        {"patterns and a mask",
         [] {
             set_patterns({"*.TXT", "*.DOC"});
             // The mask takes README.TXT away from what the patterns keep, leaving notes.doc and
             // SMITH.DOC.
             g_filters.exclude_mask = "READ*";
         },
         "01010", "01010"},
        {"a sounds-like pattern: every name may match",
         [] {
             // The search keeps MAIN.C and SMITH.DOC only. The read-ahead leaves sounds-like
             // patterns undecided, so it has to want all five names.
             set_patterns({"~SMITH", "*.C"});
         },
         "00110", "11111"},
        {"a sounds-like mask: no name is dropped ahead", [] { g_filters.exclude_mask = "~SMITH"; },
         "11101", "11111"},
        {"a criterion: wanted by name, then dropped by size",
         [] {
             set_patterns({"*.C"});
             // make_entry gives every file 100 bytes, so the search drops MAIN.C, but the
             // read-ahead judges by name and still wants its metadata.
             g_filters.min_size = 200;
             g_filters.min_size_set = 1;
         },
         "00000", "00100"},
        {"an empty pattern list", [] { set_patterns({}); }, "00000", "00000"},
        {"directories only", [] { g_filters.dirs_only = 1; }, nullptr, "00000"},
    };
    for (const auto& c : cases) {
        reset_run_state();
        c.setup();
        pick_rule rule;
        pick_rule_of_run(rule);
        // Holds a pointer to rule, so rule has to outlive it.
        member_choice choice{&rule, 0, {}, 1, '\n'};
        for (size_t i = 0; i < std::size(names); ++i) {
            std::string what = std::string(c.what) + ": " + names[i];
            bool wanted = meta_wanted_for(meta_wanted{&rule}, names[i]);
            EXPECT_EQ(wanted, c.wanted[i] == '1') << what;
            if (!c.kept) continue;  // no file is handed to the search
            file_entry e = make_entry(names[i]);
            int kept = select_entry(rule, "E:", e, entry_kind::found);
            EXPECT_EQ(kept, c.kept[i] == '1') << what;
            // The agreement runs one way: a kept file must have been wanted, but a wanted file may
            // still fail a criterion.
            EXPECT_TRUE(!kept || wanted) << what;
            // A sounds-like pattern or mask clears any_thread, and select_member asserts that
            // flag.
            if (!rule.any_thread) continue;  // members go to the search one by one
            member_list list;
            list.text = names[i];
            member_record& record = list.members.emplace_back();
            // The list's text is this one name with no directory before it, so name and path have
            // the same length.
            record.name_len = record.path_len = list.text.size();
            record.size = e.size;
            record.write_date = e.write_date;
            record.attributes = e.attributes;
            lay_out_members(choice, list, list.laid_out);
            // The list has a single member, so the number found is 0 or 1 and can be compared with
            // kept directly.
            EXPECT_EQ(list.laid_out.found, static_cast<uint64_t>(kept)) << what;
        }
    }
}

// January and February count as months 13 and 14 of the year before. For 1 January 1995 m is 14
// and y is 1994, so h is (1 + 36 + 1994 + 498 - 19 + 4 + 7) % 7 = 2521 % 7 = 1, and (1 + 6) % 7 =
// 0, a Sunday. The cases for 2000 and 1900 cover a century year with a leap day and one without.
TEST(day_of_week, table) {
    struct {
        unsigned year, month, day, weekday;
    } cases[] = {
        {1995, 1, 1, 0},  {2000, 1, 1, 6}, {2000, 2, 29, 2},  {2000, 3, 1, 3},
        {2024, 6, 16, 0}, {1980, 1, 1, 2}, {2107, 12, 31, 6}, {1900, 3, 1, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(day_of_week(c.year, c.month, c.day), c.weekday)
            << c.year << '-' << c.month << '-' << c.day;
}

TEST(day_of_week, agrees_with_day_numbers) {
    // Consecutive days give consecutive weekdays, across every month and leap day.
    for (int32_t n = day_number(1980, 1, 1); n <= day_number(2107, 12, 31); ++n) {
        int32_t y = 0, m = 0, d = 0;
        date_from_day_number(n, y, m, d);
        // Works without an offset because a day number divisible by 7 is a Sunday. ASSERT ends the
        // test at the first wrong day instead of reporting thousands.
        ASSERT_EQ(day_of_week(y, m, d), static_cast<unsigned>(n % 7)) << y << '-' << m << '-' << d;
    }
}

}  // namespace
