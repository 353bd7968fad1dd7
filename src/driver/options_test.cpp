// The option rules: what each argument changes and what it echoes.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/exit_status.h"
#include "base/run_state.h"
#include "console/console.h"
#include "driver/option_table.h"

namespace {

struct option_run {
    std::string echo;  // what the console received
    int waits = 0;
};

// Runs the option pass over args (argv[0] added) with the console captured.
option_run run_options(const std::vector<std::string>& args) {
    // The option pass reads from index 1, so a program name must fill slot 0. The indices in
    // g_item_args and g_template_args therefore count the first of args as 1.
    std::vector<std::string> storage = {"vek"};
    storage.insert(storage.end(), args.begin(), args.end());
    // These pointers lead into the strings of storage, so storage must be complete before the
    // first one is taken: a later insert could move the strings and leave the pointers dangling.
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    option_run run;
    console_capture(&run.echo, &run.waits);
    // The result is dropped; tests that use this helper see a refusal through exit_status(), from
    // which the pass derives its bool.
    option_pass(static_cast<int>(storage.size()), argv.data());
    // Detaches the console from run, a local whose members it was writing to, before the function
    // returns.
    console_capture(nullptr, nullptr);
    return run;
}

// Options write to globals, and run_options does not reset them, so a test can seed profile values
// first and run the pass more than once. The reset therefore sits on both sides of each test. A
// template_state left at 1, for one, would make the next pass swallow its first argument as a
// template.
class options : public ::testing::Test {
   protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }
};

struct echo_case {
    std::vector<std::string> args;
    const char* echo;
    // A function rather than a stored result, because the table is built before any case runs: the
    // globals must be read when the loop calls it, after the pass.
    std::function<bool()> holds;  // the state the options leave
};

// Rules compare only their key, so /TX acts as /TOTALS, /DIR as /DO, and /PRESS stores "SS" as the
// command. 100K is 100 shifted left by 10 bits, 102400. The attribute letters add bits: R and H
// give 3, A adds 32 to make 35, S alone is 4, and the unknown Q adds nothing but is still echoed.
TEST_F(options, each_rule_sets_its_field_and_echoes_its_line) {
    const echo_case cases[] = {
        {{"/TOTALS"}, "Totals will be produced.\r\n", [] { return g_settings.totals == 1; }},
        {{"/totals"}, "Totals will be produced.\r\n", [] { return g_settings.totals == 1; }},
        {{"/TX"}, "Totals will be produced.\r\n", [] { return g_settings.totals == 1; }},
        {{"/nolist"},
         "File list will not be produced.\r\n",
         [] { return g_settings.no_list == 1; }},
        {{"/DO"}, "Only directories will be listed.\r\n", [] { return g_filters.dirs_only == 1; }},
        {{"/DIR"}, "Only directories will be listed.\r\n", [] { return g_filters.dirs_only == 1; }},
        {{"/+d"}, "Directory will also be listed.\r\n", [] { return g_filters.with_dirs == 1; }},
        {{"/stats"}, "", [] { return g_settings.show_stats == 1; }},
        {{"/STATSX"}, "", [] { return g_settings.show_stats == 1; }},
        {{"/PAUSED"}, "Pause on screen full.\r\n", [] { return g_settings.pause == 1; }},
        {{"/W3"}, "", [] { return g_filters.weekday_set == 1 && g_filters.weekday == 3; }},
        {{"/SL100K"},
         "Look for files with sizes Less than or Equal to 100K.\r\n",
         [] { return g_filters.max_size_set == 1 && g_filters.max_size == 102400; }},
        {{"/sl100k"},
         "Look for files with sizes Less than or Equal to 100K.\r\n",
         [] { return g_filters.max_size == 102400; }},
        {{"/SG5000000000"},
         "Look for files with sizes Greater than or Equal to 5000000000.\r\n",
         [] { return g_filters.min_size_set == 1 && g_filters.min_size == 5000000000u; }},
        {{"/Zrh"},
         "Looking for files with attrs of RH\r\n",
         [] { return g_filters.attribute_mask == 3; }},
        {{"/ZRH", "/ZA"},
         "Looking for files with attrs of RH\r\nLooking for files with attrs of A\r\n",
         [] { return g_filters.attribute_mask == 35; }},
        {{"/ZSQ"},
         "Looking for files with attrs of SQ\r\n",
         [] { return g_filters.attribute_mask == 4; }},
        {{"/!*.bak", "/!~tmp"}, "", [] { return g_filters.exclude_mask == "~TMP"; }},
        {{"/PRESS"}, "", [] { return g_settings.pre_cmd == "SS"; }},
        {{"/PREecho Hi"}, "", [] { return g_settings.pre_cmd == "echo Hi"; }},
        {{"/postWc -c out.txt"}, "", [] { return g_settings.post_cmd == "Wc -c out.txt"; }},
        {{"/FILEout/List.txt"},
         "",
         [] {
             // One /FILE flips the flag from its reset value 0 to 1.
             return g_settings.output_file_name == "out/List.txt" && g_settings.output_to_file == 1;
         }},
    };
    for (const echo_case& c : cases) {
        // Attribute bits are only added, so without a reset /ZSQ would start from the 35 of the
        // case before it and end at 39 instead of 4.
        reset_run_state();
        option_run run = run_options(c.args);
        EXPECT_EQ(run.echo, c.echo) << c.args[0];
        EXPECT_TRUE(c.holds()) << c.args[0];
        // Unknown attribute letters are skipped, not refused, so even /ZSQ must leave the status
        // at 0.
        EXPECT_EQ(exit_status(), 0) << c.args[0];
    }
}

// Good and bad values of the sizes and the weekday (the dates and ages are
// calendar/date_options_test's): a bad one is said, stores nothing, keeps the
// bound in force for its echo line, and makes the status 2.
TEST_F(options, values_are_read_whole_and_a_value_that_is_none_stores_nothing) {
    // 2^64-1 is the largest size that can be stored; the table also tries the number one above it,
    // which must be refused.
    const uint64_t all_ones = std::numeric_limits<uint64_t>::max();
    const std::string sl = "Look for files with sizes Less than or Equal to ";
    const std::string sg = "Look for files with sizes Greater than or Equal to ";
    struct value_case {
        std::vector<std::string> args;
        std::string echo;
        int status;
        std::function<bool()> holds;
    };
    // The T cases sit on the edge of the shift check. UINT64_MAX shifted right by 40 is 16777215,
    // so 16777215T still fits, while 16777216T would be exactly 2^64 and is refused before the
    // shift could lose its top bit.
    const value_case cases[] = {
        {{"/SG100K"}, sg + "100K.\r\n", 0, [] { return g_filters.min_size == 102400; }},
        {{"/SL1m"}, sl + "1M.\r\n", 0, [] { return g_filters.max_size == 1048576; }},
        {{"/SL3G"}, sl + "3G.\r\n", 0, [] { return g_filters.max_size == 3ull << 30; }},
        {{"/SL1T"}, sl + "1T.\r\n", 0, [] { return g_filters.max_size == 1ull << 40; }},
        {{"/SL+5"}, sl + "+5.\r\n", 0, [] { return g_filters.max_size == 5; }},
        {{"/SL 7"}, sl + " 7.\r\n", 0, [] { return g_filters.max_size == 7; }},
        {{"/SL18446744073709551615"},
         sl + "18446744073709551615.\r\n",
         0,
         [=] { return g_filters.max_size == all_ones; }},
        {{"/SL16777215T"},
         sl + "16777215T.\r\n",
         0,
         [] { return g_filters.max_size == 16777215ull << 40; }},
        {{"/W0"}, "", 0, [] { return g_filters.weekday_set == 1 && g_filters.weekday == 0; }},
        {{"/W6"}, "", 0, [] { return g_filters.weekday == 6; }},
        {{"/W+3"}, "", 0, [] { return g_filters.weekday == 3; }},
        {{"/W-0"}, "", 0, [] { return g_filters.weekday_set == 1 && g_filters.weekday == 0; }},
        // Values that are none: nothing stored, so no size echo line.
        {{"/SL-1"}, "Not a valid value: /SL-1\r\n", 2, [] { return !g_filters.max_size_set; }},
        {{"/SL18446744073709551616"},
         "Not a valid value: /SL18446744073709551616\r\n",
         2,
         [] { return !g_filters.max_size_set; }},
        {{"/SL16777216T"},
         "Not a valid value: /SL16777216T\r\n",
         2,
         [] { return !g_filters.max_size_set; }},
        {{"/sg100kb"},
         "Not a valid value: /SG100KB\r\n",
         2,
         [] { return !g_filters.min_size_set; }},
        {{"/SG1.5M"}, "Not a valid value: /SG1.5M\r\n", 2, [] { return !g_filters.min_size_set; }},
        {{"/SG"}, "Not a valid value: /SG\r\n", 2, [] { return !g_filters.min_size_set; }},
        {{"/SGK"}, "Not a valid value: /SGK\r\n", 2, [] { return !g_filters.min_size_set; }},
        {{"/SG100X"}, "Not a valid value: /SG100X\r\n", 2, [] { return !g_filters.min_size_set; }},
        {{"/SG5 "}, "Not a valid value: /SG5 \r\n", 2, [] { return !g_filters.min_size_set; }},
        {{"/W7"}, "Not a valid value: /W7\r\n", 2, [] { return !g_filters.weekday_set; }},
        {{"/W-1"}, "Not a valid value: /W-1\r\n", 2, [] { return !g_filters.weekday_set; }},
        {{"/wed"}, "Not a valid value: /WED\r\n", 2, [] { return !g_filters.weekday_set; }},
        {{"/W"}, "Not a valid value: /W\r\n", 2, [] { return !g_filters.weekday_set; }},
        {{"/W99999999999"},
         "Not a valid value: /W99999999999\r\n",
         2,
         [] { return !g_filters.weekday_set; }},
        // A bad value after a good one: the good bound stays and is echoed again.
        {{"/SL100K", "/SL-1"},
         sl + "100K.\r\nNot a valid value: /SL-1\r\n" + sl + "100K.\r\n",
         2,
         [] { return g_filters.max_size == 102400; }},
        {{"/W2", "/W9"}, "Not a valid value: /W9\r\n", 2, [] { return g_filters.weekday == 2; }},
        {{"/G06-01-94", "/G13-45-124"},
         "Looking for file with dates Greater or Equal to 6-1-94\r\n"
         "Not a valid value: /G13-45-124\r\n"
         "Looking for file with dates Greater or Equal to 6-1-94\r\n",
         2,
         [] { return g_filters.min_date.year == 14; }},
        {{"/#-3"},
         "Not a valid value: /#-3\r\n"
         "Looking for file with dates Greater or Equal to 0-0-80\r\n",
         2,
         [] { return !g_filters.age_set; }},
    };
    for (const value_case& c : cases) {
        // This also clears the bound texts that option_table.cpp registers for reset. With a bound
        // from an earlier /SL still in force, the /SL-1 case would print an echo line after its
        // refusal.
        reset_run_state();
        option_run run = run_options(c.args);
        // Failures are labelled with the last argument, the one under test; any before it only set
        // up the value that must survive.
        EXPECT_EQ(run.echo, c.echo) << c.args.back();
        // A good option does not lower the status again, and a refused one raises it to 2 even
        // when a valid bound stays in force.
        EXPECT_EQ(exit_status(), c.status) << c.args.back();
        EXPECT_TRUE(c.holds()) << c.args.back();
    }
}

TEST_F(options, unmatched_options_change_nothing_and_say_so) {
    // /N, /O, /I and /C lack the second letter that their rules need; /F, /FIL, /P and /PR stop
    // short of the prefixes /FILE, /PAUSE, /PRE and /POST; a lone "/" has no key at all. The pass
    // asks host_root_has_entry before it tries the rules, so these cases also need a root
    // directory without entries of these names.
    for (const char* arg : {"/X", "/s", "/P", "/N", "/", "/O", "/F", "/I", "/C", "/FIL", "/PR"}) {
        reset_run_state();
        option_run run = run_options({arg});
        EXPECT_EQ(run.echo, "Unknown option " + upper_case(arg) + "\r\n") << arg;
        EXPECT_EQ(exit_status(), 2) << arg;
        // Supplies the default command, so the test need not repeat what that default is.
        const run_settings fresh;
        EXPECT_EQ(g_settings.pre_cmd, fresh.pre_cmd) << arg;
        // The flags are 0 after a reset and the rules only raise them from there, so one sum
        // covers them all. A failure tells that some flag changed, not which one.
        EXPECT_EQ(g_settings.totals + g_settings.no_list + g_settings.pause +
                      g_settings.show_stats + g_settings.output_to_file +
                      g_settings.network_drives + g_settings.cd_drives +
                      g_settings.compressed_search + g_settings.template_state +
                      g_settings.screen_mode_changed,
                  0)
            << arg;
        EXPECT_EQ(g_filters.max_size_set + g_filters.min_size_set + g_filters.weekday_set +
                      g_filters.dirs_only + g_filters.with_dirs,
                  0)
            << arg;
    }
}

// Each option applies an exclusive or with 1, so an even number of uses restores the profile
// value. With the seeds below, /NET takes 1 to 0, /cd takes 2 to 3, and the two /IC take 0 to 1
// and back to 0.
TEST_F(options, toggles_flip_the_lowest_bit_of_the_profile_value) {
    g_settings.network_drives = 1;
    g_settings.cd_drives = 2;
    g_settings.compressed_search = 0;
    run_options({"/NET", "/cd", "/IC", "/ic"});
    EXPECT_EQ(g_settings.network_drives, 0);
    EXPECT_EQ(g_settings.cd_drives, 3);
    EXPECT_EQ(g_settings.compressed_search, 0);
    // Starts from the 0 that the first run left, as no reset comes between. /NETWORK matches the
    // same two-letter key as /NET, so the flag flips twice and ends at 0.
    run_options({"/NETWORK", "/NET"});
    EXPECT_EQ(g_settings.network_drives, 0);
}

TEST_F(options, every_file_option_replaces_the_name_and_flips_the_flag) {
    g_settings.output_file_name = "profile.lst";
    g_settings.output_to_file = 1;
    // The profile already had file output on, so a single /FILE turns it off, yet the new name is
    // stored all the same.
    run_options({"/FILEx"});
    EXPECT_EQ(g_settings.output_file_name, "x");
    EXPECT_EQ(g_settings.output_to_file, 0);
    // Seeds the profile values again, since the first run left the name "x" and the flag 0.
    g_settings.output_file_name = "profile.lst";
    g_settings.output_to_file = 1;
    // Two flips bring the flag back to 1, and the later name wins.
    run_options({"/FILEx", "/fileY.out"});
    EXPECT_EQ(g_settings.output_file_name, "Y.out");
    EXPECT_EQ(g_settings.output_to_file, 1);
}

TEST_F(options, empty_command_options_clear_the_profile_commands) {
    g_settings.pre_cmd = "echo before";
    g_settings.post_cmd = "echo after";
    // Here the value begins exactly at the end of the argument. substr accepts that position and
    // returns an empty string, which then replaces the profile's command.
    run_options({"/PRE", "/post"});
    EXPECT_EQ(g_settings.pre_cmd, "");
    EXPECT_EQ(g_settings.post_cmd, "");
}

// A word that begins with "-" is no item and no option: said, and the
// request refused; so are unknown options and values that are none. A place
// from the root is taken as an item, not tested against the rules.
TEST_F(options, what_refuses_the_request) {
    const struct {
        std::vector<std::string> args;
        bool read_whole;
        // Indices into argv with the program name at 0, so in "-v", "E:" the item is 2.
        std::vector<int> items;
        const char* echo;
    } cases[] = {
        {{"E:", "/T"}, true, {1}, "Totals will be produced.\r\n"},
        {{"-v", "E:"}, false, {2}, "Unknown option -V\r\n"},
        {{"--skip-dir=.git", "E:"}, true, {2}, ""},  // a long option is taken first
        {{"--skip-dir=a/b"}, false, {}, "Not a valid value: --skip-dir=a/b\r\n"},
        {{"--colour=never"}, false, {}, "Unknown option --COLOUR=NEVER\r\n"},
        {{"-"}, false, {}, "Unknown option -\r\n"},
        {{"/Q", "/tmp"}, false, {2}, "Unknown option /Q\r\n"},
        {{"/SG1Q"}, false, {}, "Not a valid value: /SG1Q\r\n"},
        {{"/OF", "-x", "./-y"}, true, {3}, ""},  // a template, then a place
        {{"/TOTALS", "/0", "/DO"},
         true,
         {},
         "Totals will be produced.\r\n"
         "Only directories will be listed.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        reset_run_state();
        // The arguments are built here because run_options drops the bool that this test is about.
        std::vector<std::string> storage = {"vek"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& a : storage) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string echo;
        console_capture(&echo, nullptr);
        bool read_whole = option_pass(static_cast<int>(storage.size()), argv.data());
        console_capture(nullptr, nullptr);
        EXPECT_EQ(read_whole, c.read_whole);
        EXPECT_EQ(g_item_args, c.items);
        EXPECT_EQ(echo, c.echo);
        // The bool comes from the status at the end of the pass, so the two must agree; the reset
        // above keeps one case's 2 from refusing the next.
        EXPECT_EQ(exit_status(), c.read_whole ? 0 : 2);
    }
    EXPECT_TRUE(is_option_word("/0"));
    EXPECT_TRUE(is_option_word("/+D"));
    // /PRE takes a value, so it is not among the words that are never read as a place: a root
    // entry of that name would win over the rule.
    EXPECT_FALSE(is_option_word("/PRE"));
    EXPECT_FALSE(is_option_word("/TMP"));
}

TEST_F(options, template_in_the_same_argument) {
    // Stands for a template that the profile has already given, which the option must replace.
    g_settings.out_format = "PROFILE";
    g_settings.template_state = 2;
    // The text after the key is the template, upper-cased like the rest of the argument. The rule
    // moves template_state from 1 to 2 within the same call, so "item" is read as an ordinary
    // argument and not taken as a second template.
    run_options({"/of$n $x", "item"});
    EXPECT_EQ(g_settings.out_format, "$N $X");
    EXPECT_EQ(g_settings.template_state, 2);
    EXPECT_TRUE(g_template_args.empty());
}

TEST_F(options, template_in_the_next_argument_is_no_option) {
    // The pass checks for a waiting template before anything else, so "/t" never reaches the rule
    // for /TOTALS: the total stays off and nothing is echoed.
    option_run run = run_options({"E:", "/OF", "/t"});
    EXPECT_EQ(g_settings.out_format, "/T");
    EXPECT_EQ(g_settings.template_state, 2);
    EXPECT_EQ(g_settings.totals, 0);
    EXPECT_EQ(g_template_args, std::vector<int>{3});
    EXPECT_EQ(run.echo, "");
}

TEST_F(options, every_bare_template_option_takes_its_own_argument) {
    // Each bare /OF sets the state back to 1 and so claims the argument after it, at indices 2 and
    // 4. The second template overwrites the first, and E: at index 5 stays an item.
    run_options({"/OF", "$N", "/OF", "$F", "E:"});
    EXPECT_EQ(g_settings.out_format, "$F");
    EXPECT_EQ(g_template_args, (std::vector<int>{2, 4}));
    EXPECT_TRUE(is_template_arg(2));
    EXPECT_FALSE(is_template_arg(5));
}

TEST_F(options, bare_template_option_as_last_argument_waits) {
    run_options({"/OF"});
    // State 1 outlasts the pass as the sign that a template is still awaited; the pass itself
    // neither reports nor refuses this.
    EXPECT_EQ(g_settings.template_state, 1);
    EXPECT_TRUE(g_template_args.empty());
}

TEST_F(options, template_debug_lines) {
    // Debug output makes the order of work visible: the rule reports /OF, prepare_template prints
    // its own lines, and only the template taken from a separate argument gets an out_format line
    // from the pass.
    g_debug = 1;
    option_run run = run_options({"/OF", "$n", "/OF$F"});
    // The template is prepared (with its own diagnostic lines) before it is echoed.
    EXPECT_EQ(run.echo,
              "/OF found\nfn=0 fx=0 n=0 p=0\nout=$N=\nout_format=$N\n"
              "/OF found\nfn=0 fx=0 n=0 p=0\nout=$F=\n");
    EXPECT_EQ(g_settings.out_format, "$F");
    // Only the first template took an argument of its own; the second was part of its option, so
    // index 3 is not recorded.
    EXPECT_EQ(g_template_args, std::vector<int>{2});
}

TEST_F(options, huge_arguments_read_without_overflow) {
    // Far longer than the 20 digits of 2^64-1. The /SL value is refused by the overflow flag and
    // the /SG value already by its sign. The weekday rule does not look at that flag, so its
    // refusal rests on scan_typed_number failing, stopping early or giving a magnitude above 6.
    std::string nines(10000, '9');
    option_run run =
        run_options({"/SL" + nines, "/SG-" + nines, "/W" + nines, "/Z" + std::string(10000, 'r')});
    EXPECT_EQ(g_filters.max_size_set + g_filters.min_size_set + g_filters.weekday_set, 0);
    // The same bit is set ten thousand times, so the mask is that of a single R.
    EXPECT_EQ(g_filters.attribute_mask, 1u);
    // Compares the whole text, so a console line cut to some fixed length would fail here. No size
    // echo lines are expected, because neither bound was ever stored.
    EXPECT_EQ(run.echo, "Not a valid value: /SL" + nines + "\r\nNot a valid value: /SG-" + nines +
                            "\r\nNot a valid value: /W" + nines +
                            "\r\nLooking for files with attrs of " + std::string(10000, 'R') +
                            "\r\n");
}

}  // namespace
