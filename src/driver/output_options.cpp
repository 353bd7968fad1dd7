// The options that change what becomes of the files found: a command run on
// them instead of the listing lines, and colours and links around the names.
#include "driver/output_options.h"

#include <string>

#include "base/run_state.h"
#include "exits/exec_run.h"
#include "listing/name_style.h"

namespace {

// The command keeps the case in which it was typed: host commands are
// case-sensitive. The last of --exec and --exec-batch applies.
bool set_exec(std::string_view command, bool batch) {
    std::string text(command);
    if (!exec_begin(text, batch)) return false;
    g_settings.exec_command = text;
    g_settings.exec_batch = batch;
    return true;
}

}  // namespace

bool exec_option(std::string_view command, bool) {
    return set_exec(command, false);
}

bool exec_batch_option(std::string_view command, bool) {
    return set_exec(command, true);
}

// --color alone is --color=auto.
bool color_option(std::string_view when, bool has_value) {
    if (!has_value) {
        g_settings.color = color_when::terminal;
        return true;
    }
    return color_when_of(when, g_settings.color);
}

bool hyperlink_option(std::string_view, bool) {
    g_settings.hyperlink = 1;
    return true;
}
