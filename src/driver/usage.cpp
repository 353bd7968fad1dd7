// The banner and the usage text of a run without arguments.
#include "driver/usage.h"

#include <cstdio>

#include "console/console.h"
#include "driver/long_options.h"

namespace {

const char* const banner_first = "Vekscan 1.1 - the vek file finder for Linux";

// The emblem below the first line: code page 437 box characters, in UTF-8.
const char* const banner_emblem[] = {
    "╔════════════════════════════════════════════╗",
    "║  ┌──────┐                                  ║",
    "║  │ ░░░░ │     V E K S C A N                ║",
    "║  │ ░░░░ ├──┐  finds files by name, date,   ║",
    "║  │ ░░░░ │  │  size and sound, and inside   ║",
    "║  └──┬───┘  │  ZIP and LZH archives.        ║",
    "║     └──────┘  Made by the vek developers.  ║",
    "╚════════════════════════════════════════════╝",
};

// Where the usage display stops for a key press: after the line that it
// follows; a prompt line is the key prompt itself, shown only where it waits.
enum usage_pause { no_pause, pause_after, prompt };

struct usage_line {
    const char* text;  // printed exactly as it stands
    usage_pause pause;
};

const usage_line usage_lines[] = {
    {"Usage: VEK [options] [item(s)-to-list] [options]\r\n", no_pause},
    {"  item(s)-to-list can be any of the following:\r\n", no_pause},
    {"  1) Drive-letter(s):\r\n", no_pause},
    {"  2) \\Directory-name\\\r\n", no_pause},
    {"  3) Drive-letter:\\Directory-name\\file-spec\r\n", no_pause},
    {"  4) Multiple-drive-letters:\\Directory-name\\file-spec\r\n", no_pause},
    {"  5) file-spec\r\n", no_pause},
    {"     file-spec uses expanded wild card format. - SEE DOCS\r\n", no_pause},
    {"     file-spec can be specified as follows:\r\n", no_pause},
    {"      *add* means files with add anywhere in the file name.\r\n\r\n", no_pause},
    {"      A * in the file-spec will match 0 or more character\r\n", no_pause},
    {"      and may be used muitiple times. A ? in the file-spec\r\n", no_pause},
    {"      means match one of any characters and may be used\r\n", no_pause},
    {"      muitiple times.\r\n", no_pause},
    {"      E.G.  *a*dd.dat ??add.dat\r\n", no_pause},
    {"  PRESS ANY KEY FOR MORE.....\r\n", prompt},
    {"  OPTIONS ARE:\r\n", no_pause},
    {"  /Z[RHSA] Show files only with specified attrs\r\n", no_pause},
    {"  /TOTALS  will also print a total line\r\n", no_pause},
    {"  /NOLIST  will suppress the file listing.\r\n", no_pause},
    {"  /NET     also search network drives.\r\n", no_pause},
    {"  /CD      also search CD-ROM drives.\r\n", no_pause},
    {"  /PAUSE   pause a full screen.\r\n", no_pause},
    {"  /DO      Show Directories Only.\r\n", no_pause},
    {"  /+D      Include Directories in list.\r\n", no_pause},
    {"  /IC      also search INSIDE COMPRESSED FILES. (ZIP,LZH)\r\n", no_pause},
    {"  /SLx     File size Less    or Equal x\r\n", no_pause},
    {"  /SGx     File size Greater or Equal x\r\n", no_pause},
    {"  /Gx      Files with date Greater or Equal to x.\r\n", no_pause},
    {"  /Lx      Files with date Less or Equal to x.\r\n", no_pause},
    {"  /#x      Files x days old. Default is 0 days old.\r\n", no_pause},
    {"  /=x      Files with date Equal to x.\r\n", no_pause},
    {"           (Where x format is mm-dd-yy)\r\n", no_pause},
    {"  /Wx      Files Created/Modified on x day of the week.\r\n", no_pause},
    {"           (Where: 0=Sun 1=Mon 2=Tue 3=Wed 4=Thr 5=Fri 6=Sat)\r\n", no_pause},
    {"  /![mask] Exclude files matching mask\r\n", no_pause},
    {"  MORE OPTIONS:\r\n", pause_after},
    {"  /OF      Over-ride default output format - SEE DOCS\r\n", no_pause},
    {"  /PRE     Program to run prior to executing VEK\r\n", no_pause},
    {"  /POST    Program to run after to executing VEK\r\n", no_pause},
    {"  /FILEx   Put file list into file x\r\n\r\n", no_pause},
    {"  Examples:  VEK /TOTALS E: D:MINE\r\n", no_pause},
    {"             VEK ED:*.c\r\n", no_pause},
    {"             VEK E: F: D:MINE /G06-01-94 /L06-05-94\r\n", no_pause},
    {"             VEK E:[*add*,*zub*]\r\n", no_pause},
    {"             VEK E:[*add*,*zub*]/FILEe:\\data\\vek.out\r\n", no_pause},
};

// Messages go to the console; --help sends the same text to standard output,
// where lines end in a line feed alone, as in every text file of the host.
void usage_put(const char* text, int to_stdout) {
    if (to_stdout) {
        for (const char* p = text; *p; ++p) {
            if (*p == '\r' && p[1] == '\n') continue;
            fputc(*p, stdout);
        }
    } else {
        console_write("%s", text);
    }
}

void banner_put(int to_stdout) {
    usage_put(banner_first, to_stdout);
    usage_put("\r\n", to_stdout);
    for (const char* line : banner_emblem) {
        usage_put(line, to_stdout);
        usage_put("\r\n", to_stdout);
    }
}

}  // namespace

const char* banner_version_line() {
    return banner_first;
}

void show_banner() {
    banner_put(0);
}

namespace {

// What --help adds: where to read of what the usage text leaves out.
const char* const help_pointer =
    "  See man vek for /STATS, /0, /25, /50, the template codes $H and $M, -V\r\n"
    "  and the long options:\r\n";

}  // namespace

void show_usage(int to_stdout) {
    banner_put(to_stdout);
    for (const usage_line& line : usage_lines) {
        // --help runs through without pauses, so it shows no prompt either.
        if (line.pause == prompt && to_stdout) continue;
        usage_put(line.text, to_stdout);
        if (line.pause != no_pause && !to_stdout) wait_key();
    }
    if (to_stdout) {
        usage_put(help_pointer, to_stdout);
        usage_put(long_options_help().c_str(), to_stdout);
        fflush(stdout);
    }
}
