// Program-wide state of one run. There is one instance of each record, alive for
// the whole run: the profile fills run_settings first, the options change it,
// and the search reads it. reset_run_state() puts everything back: these
// records, and the state of every module that registered with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/entry.h"

// The terminal's text area.
struct screen_geometry {
    int rows = 25;     // text rows of the terminal
    int columns = 80;  // text columns of the terminal
};

// When listing names are coloured: --color, or the profile's color.
enum class color_when { never, terminal, always };

struct run_settings {
    std::string out_format;        // listing template, upper-cased
    int template_state = 0;        // 0 fixed layout; 1 a bare /OF waits; 2 template set
    std::string pre_cmd;           // command before the search, case as typed
    std::string post_cmd;          // command after the search, case as typed
    std::string default_drives;    // drive letters for items that name none, upper case
    std::string output_file_name;  // listing file name, case as typed
    int output_to_file = 0;        // listing goes to the listing file
    int output_file_open = 0;      // the listing file was opened
    int network_drives = 0;        // on when not 0; /NET flips the lowest bit
    int cd_drives = 0;             // on when not 0; /CD flips the lowest bit
    int compressed_search = 0;     // on when not 0; /IC flips the lowest bit
    uint64_t archive_types = 3;    // types read as archives, a bit each; 3: ZIP, LZH
    int archive_depth = 1;         // archive levels read: 1, members of the archives found only
    int totals = 0;                // print the totals line
    int no_list = 0;               // write no listing lines
    int nul_lines = 0;             // /0: listing lines end in a NUL byte, not a line feed
    int pause = 0;                 // pause at each full screen
    int show_stats = 0;            // print the run statistics
    int screen_mode_changed = 0;   // /25 or /50 changed the text mode
    std::string exec_command;      // --exec or --exec-batch: run on the files found, as typed
    int exec_batch = 0;            // --exec-batch: many files per run
    color_when color = color_when::never;  // names coloured by LS_COLORS
    int hyperlink = 0;                     // --hyperlink: names as links on a terminal
    int walk_threads = 1;                  // threads that read directories; 1 reads nothing ahead
    int show_errors = 0;     // say each directory met in the walk that cannot be searched
    int skip_dot_names = 0;  // dot-names=skip: every name beginning with a period passed over
    // skip-dirs, then every --skip-dir: names of directories never entered, case as typed.
    std::vector<std::string> skip_dirs;
};

// A date given in an option: month, day, year counted from 1980.
struct date_bound {
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t year = 0;
};

// The selection criteria; each is off until its option is given.
struct filter_set {
    uint32_t attribute_mask = 0;  // keep entries with at least one of these bits
    uint64_t max_size = 0;        // bytes, inclusive upper bound when max_size_set
    int max_size_set = 0;
    uint64_t min_size = 0;  // bytes, inclusive lower bound when min_size_set
    int min_size_set = 0;
    date_bound age_date;  // keep entries on or after it when age_set
    int age_set = 0;
    date_bound min_date;    // on when its year is not 0
    date_bound max_date;    // on when its year is not 0
    date_bound exact_date;  // on when its year is not 0
    int32_t weekday = 0;    // 0 Sunday .. 6 Saturday, when weekday_set
    int weekday_set = 0;
    std::string exclude_mask;  // pattern; empty = off
    int dirs_only = 0;         // the walk lists directories only
    int with_dirs = 0;         // the walk hands subdirectories over too
};

enum { max_patterns = 10 };

// The item being searched.
struct search_item {
    std::string drive_list;              // drive letters, each once, in search order
    std::string start_point;             // empty for the root, else \DIR or \DIR\SUB (or X:\DIR)
    std::string typed_start;             // start_point as typed, its names' case kept
    std::string host_dir;                // a place typed on the host: its directory, absolute
    std::string file_spec;               // text after the last backslash of the item
    std::string patterns[max_patterns];  // the name patterns, in order
    int pattern_count = 0;               // patterns in use while do_pattern is 1
    int do_pattern = 0;                  // 0: no name test at all
};

extern run_settings g_settings;
extern filter_set g_filters;
extern search_item g_item;
extern run_stats g_stats;
extern screen_geometry g_screen;  // rows drive the paging
extern int g_debug;               // VEK_DEBUG is in the environment
extern int32_t g_reference_day;   // today's day number, moved back by each /#
extern int g_start_rows;          // screen rows at start-up

// Puts every record above back to its start value, then runs every function
// registered with register_reset, in the order they registered. Tests,
// fuzzers and benchmarks call only this between runs.
void reset_run_state();

// Registers reset to run at every reset_run_state(). A module whose state
// outlives one call (a counter, a key, a list kept between entries) registers a
// function that puts it back, from a namespace-scope initializer:
//     const int registered = register_reset([] { g_page_lines = 0; });
// Returns 1, so that it can initialize such a constant.
int register_reset(void (*reset)());
