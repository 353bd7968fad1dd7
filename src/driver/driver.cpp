// The order of a run: profile, drives, options, listing file and pre-command,
// the items, then totals, post-command, statistics and the screen mode.
#include "driver/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit_status.h"
#include "base/run_state.h"
#include "calendar/calendar.h"
#include "console/console.h"
#include "driver/items.h"
#include "driver/options.h"
#include "driver/totals.h"
#include "driver/usage.h"
#include "exits/exec_run.h"
#include "host/clock.h"
#include "host/command.h"
#include "host/program_path.h"
#include "host/start_point.h"
#include "listing/destination.h"
#include "search/drives.h"
#include "settings/settings.h"

namespace {

// The three state lines: a subject, "not " when the setting is off, the end.
struct state_line {
    const char* subject;
    const int* setting;
};

void print_state_lines() {
    const state_line lines[] = {
        {"Networked drive(s) will ", &g_settings.network_drives},
        {"CD-ROM drive(s) will ", &g_settings.cd_drives},
        {"Compressed files will ", &g_settings.compressed_search},
    };
    for (const state_line& line : lines) {
        console_write("%s", line.subject);
        if (*line.setting == 0) console_write("not ");
        console_write("be searched.\r\n");
    }
}

void open_listing_file() {
    const std::string& name = g_settings.output_file_name;
    std::string host_path;
    // A name whose drive letter names no drive has no host path to open.
    int why = ENOENT;
    if (host_listing_path(name, host_path)) {
        why = listing_open_file(host_path);
        if (why == 0) {
            console_write("Listing will go to %s\r\n", console_quoted(name).c_str());
            g_settings.output_file_open = 1;
            return;
        }
    }
    console_write("Error opening %s (%s)\r\n", console_quoted(name).c_str(),
                  std::strerror(why ? why : ENOENT));
    console_write("Listing will go to STDOUT.\r\n");
    g_settings.output_to_file = 0;
    raise_exit_status(exit_not_used);
}

// Runs a user command through the command processor and waits: its exit
// status, -1 when it could not be started. The child writes to the same
// standard output, so what the listing has buffered so far goes out first.
int run_command(const std::string& command) {
    listing_flush();
    return host_run_command(command);
}

void print_drive_lists() {
    console_write("Local  Drives Found=%s\r\n", g_local_drives_found.c_str());
    console_write("Lan    Drives Found=%s\r\n", g_lan_drives_found.c_str());
    console_write("CD-ROM Drives Found=%s\r\n", g_cdrom_drives_found.c_str());
}

// 1 when the first argument is one of the two spellings.
int first_argument_is(int argc, char** argv, const char* long_name, const char* short_name) {
    return argc >= 2 &&
           (std::strcmp(argv[1], long_name) == 0 || std::strcmp(argv[1], short_name) == 0);
}

// The end of --help and --version: status 1 with the reason when their text
// did not reach standard output, as for a lost listing.
void finish_standard_output() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
    console_write("Error writing to standard output: %s\r\n", std::strerror(errno));
    raise_exit_status(exit_not_used);
}

// A text mode that /25 or /50 changed is put back at every end of a run.
void end_screen_mode() {
    if (!g_settings.screen_mode_changed) return;
    console_write("Press any key to continue.\r\n");
    wait_key();
    restore_text_mode();
}

}  // namespace

int run_vek(int argc, char** argv) {
    listing_flush_before_key_waits();
    if (first_argument_is(argc, argv, "--help", "-h")) {
        show_usage(1);
        finish_standard_output();
        return exit_status();
    }
    if (first_argument_is(argc, argv, "--version", "-V")) {
        std::printf("%s\n", banner_version_line());
        finish_standard_output();
        return exit_status();
    }

    run_clock(1);
    std::string program_path = host_program_path();
    std::string profile_path = host_profile_path(program_path);
    // A profile that is there but cannot be read leaves every setting at its
    // start value and maps no drive: that must not pass unsaid.
    if (int why = profile_path.empty() ? 0 : host_profile_open_error(profile_path)) {
        console_write("Cannot read the profile %s (%s)\r\n", console_quoted(profile_path).c_str(),
                      std::strerror(why));
        raise_exit_status(exit_not_used);
    }
    read_settings(profile_path);
    local_date_time now = host_local_now();
    g_reference_day = day_number(now.year, now.month, now.day);
    g_debug = std::getenv("VEK_DEBUG") != nullptr;
    read_screen_geometry(g_screen);
    g_start_rows = g_screen.rows;
    if (g_debug) {
        console_write("Screen rows = %d\r\n", g_screen.rows);
        console_write("argv0 = %s\r\n", console_quoted(program_path).c_str());
        wait_key();
    }
    if (argc < 2) {
        show_usage(0);
        return exit_status();
    }

    load_drive_map(profile_path);
    find_drives();
    print_drive_lists();
    bool read_whole = option_pass(argc, argv);
    print_state_lines();
    // A request with a mistyped option or value is refused whole: searching
    // it without the filter meant would widen what a pipeline receives.
    if (!read_whole) {
        console_write("Search not started: correct the argument(s) above.\r\n");
        end_screen_mode();
        return exit_status();
    }
    if (g_settings.output_to_file) open_listing_file();
    if (!g_settings.pre_cmd.empty() && run_command(g_settings.pre_cmd) != 0) {
        console_write("PRE-COMMAND %s ENDED with a non zero return code\r\n",
                      console_quoted(g_settings.pre_cmd).c_str());
    }

    item_pass(argc, argv);
    exec_finish();  // the last batch of files
    // The listing is out before the reports that follow it, so that a listing
    // and messages sent into one pipe read in the order of the run.
    listing_flush();

    if (g_settings.totals) print_totals();
    if (g_settings.output_file_open) {
        listing_close_file();
        g_settings.output_file_open = 0;
    }
    if (!g_settings.post_cmd.empty() && run_command(g_settings.post_cmd) != 0) {
        console_write("POST-COMMAND %s ENDED with a non zero return code\n",
                      console_quoted(g_settings.post_cmd).c_str());
    }
    run_clock(2);
    int64_t elapsed = run_clock(3);
    if (g_settings.show_stats || g_settings.output_to_file) print_stats(elapsed);
    end_screen_mode();
    listing_flush();
    return exit_status();
}
