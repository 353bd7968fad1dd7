// The option rules: what each argument changes and what it echoes.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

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
    std::vector<std::string> storage = {"vek"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    option_run run;
    console_capture(&run.echo, &run.waits);
    option_pass(static_cast<int>(storage.size()), argv.data());
    console_capture(nullptr, nullptr);
    return run;
}

class options : public ::testing::Test {
   protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }
};

struct echo_case {
    std::vector<std::string> args;
    const char* echo;
    std::function<bool()> holds;  // the state the options leave
};

TEST_F(options, each_rule_sets_its_field_and_echoes_its_line) {
    const uint64_t all_ones = std::numeric_limits<uint64_t>::max();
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
        {{"/w9"}, "", [] { return g_filters.weekday == 9; }},
        {{"/W-1"}, "", [] { return g_filters.weekday == -1; }},
        {{"/WED"}, "", [] { return g_filters.weekday_set == 1 && g_filters.weekday == 0; }},
        {{"/W99999999999"}, "", [] { return g_filters.weekday == INT32_MAX; }},
        {{"/SL100K"},
         "Look for files with sizes Less than or Equal to 100K.\r\n",
         [] { return g_filters.max_size_set == 1 && g_filters.max_size == 100; }},
        {{"/sl100k"},
         "Look for files with sizes Less than or Equal to 100K.\r\n",
         [] { return g_filters.max_size == 100; }},
        {{"/SG5000000000"},
         "Look for files with sizes Greater than or Equal to 5000000000.\r\n",
         [] { return g_filters.min_size_set == 1 && g_filters.min_size == 5000000000u; }},
        {{"/SL-1"},
         "Look for files with sizes Less than or Equal to -1.\r\n",
         [=] { return g_filters.max_size == all_ones; }},
        {{"/SL99999999999999999999"},
         "Look for files with sizes Less than or Equal to 99999999999999999999.\r\n",
         [] { return g_filters.max_size == uint64_t{INT64_MAX}; }},
        {{"/SG"},
         "Look for files with sizes Greater than or Equal to .\r\n",
         [] { return g_filters.min_size_set == 1 && g_filters.min_size == 0; }},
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
             return g_settings.output_file_name == "out/List.txt" && g_settings.output_to_file == 1;
         }},
    };
    for (const echo_case& c : cases) {
        reset_run_state();
        option_run run = run_options(c.args);
        EXPECT_EQ(run.echo, c.echo) << c.args[0];
        EXPECT_TRUE(c.holds()) << c.args[0];
    }
}

TEST_F(options, unmatched_options_change_nothing_and_print_nothing) {
    for (const char* arg : {"/X", "/S", "/P", "/N", "/", "/O", "/F", "/I", "/C", "/FIL", "/PR"}) {
        reset_run_state();
        option_run run = run_options({arg});
        EXPECT_EQ(run.echo, "") << arg;
        const run_settings fresh;
        EXPECT_EQ(g_settings.pre_cmd, fresh.pre_cmd) << arg;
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

TEST_F(options, toggles_flip_the_lowest_bit_of_the_profile_value) {
    g_settings.network_drives = 1;
    g_settings.cd_drives = 2;
    g_settings.compressed_search = 0;
    run_options({"/NET", "/cd", "/IC", "/ic"});
    EXPECT_EQ(g_settings.network_drives, 0);
    EXPECT_EQ(g_settings.cd_drives, 3);
    EXPECT_EQ(g_settings.compressed_search, 0);
    run_options({"/NETWORK", "/NET"});
    EXPECT_EQ(g_settings.network_drives, 0);
}

TEST_F(options, every_file_option_replaces_the_name_and_flips_the_flag) {
    g_settings.output_file_name = "profile.lst";
    g_settings.output_to_file = 1;
    run_options({"/FILEx"});
    EXPECT_EQ(g_settings.output_file_name, "x");
    EXPECT_EQ(g_settings.output_to_file, 0);
    g_settings.output_file_name = "profile.lst";
    g_settings.output_to_file = 1;
    run_options({"/FILEx", "/fileY.out"});
    EXPECT_EQ(g_settings.output_file_name, "Y.out");
    EXPECT_EQ(g_settings.output_to_file, 1);
}

TEST_F(options, empty_command_options_clear_the_profile_commands) {
    g_settings.pre_cmd = "echo before";
    g_settings.post_cmd = "echo after";
    run_options({"/PRE", "/post"});
    EXPECT_EQ(g_settings.pre_cmd, "");
    EXPECT_EQ(g_settings.post_cmd, "");
}

TEST_F(options, template_in_the_same_argument) {
    g_settings.out_format = "PROFILE";
    g_settings.template_state = 2;
    run_options({"/of$n $x", "item"});
    EXPECT_EQ(g_settings.out_format, "$N $X");
    EXPECT_EQ(g_settings.template_state, 2);
    EXPECT_TRUE(g_template_args.empty());
}

TEST_F(options, template_in_the_next_argument_is_no_option) {
    option_run run = run_options({"E:", "/OF", "/t"});
    EXPECT_EQ(g_settings.out_format, "/T");
    EXPECT_EQ(g_settings.template_state, 2);
    EXPECT_EQ(g_settings.totals, 0);
    EXPECT_EQ(g_template_args, std::vector<int>{3});
    EXPECT_EQ(run.echo, "");
}

TEST_F(options, every_bare_template_option_takes_its_own_argument) {
    run_options({"/OF", "$N", "/OF", "$F", "E:"});
    EXPECT_EQ(g_settings.out_format, "$F");
    EXPECT_EQ(g_template_args, (std::vector<int>{2, 4}));
    EXPECT_TRUE(is_template_arg(2));
    EXPECT_FALSE(is_template_arg(5));
}

TEST_F(options, bare_template_option_as_last_argument_waits) {
    run_options({"/OF"});
    EXPECT_EQ(g_settings.template_state, 1);
    EXPECT_TRUE(g_template_args.empty());
}

TEST_F(options, template_debug_lines) {
    g_debug = 1;
    option_run run = run_options({"/OF", "$n", "/OF$F"});
    // The template is prepared (with its own diagnostic lines) before it is echoed.
    EXPECT_EQ(run.echo,
              "/OF found\nfn=0 fx=0 n=0 p=0\nout=$N=\nout_format=$N\n"
              "/OF found\nfn=0 fx=0 n=0 p=0\nout=$F=\n");
    EXPECT_EQ(g_settings.out_format, "$F");
    EXPECT_EQ(g_template_args, std::vector<int>{2});
}

TEST_F(options, huge_arguments_read_without_overflow) {
    std::string nines(10000, '9');
    run_options({"/SL" + nines, "/SG-" + nines, "/W" + nines, "/Z" + std::string(10000, 'r')});
    EXPECT_EQ(g_filters.max_size, uint64_t{INT64_MAX});
    EXPECT_EQ(g_filters.min_size, uint64_t{1} << 63);
    EXPECT_EQ(g_filters.weekday, INT32_MAX);
    EXPECT_EQ(g_filters.attribute_mask, 1u);
}

}  // namespace
