// The options that change what becomes of the files found: a command run on
// them instead of the listing lines, and colours and links around the names.
#include "driver/output_options.h"

#include <string>

#include "base/exit_status.h"
#include "console/console.h"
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

namespace {

struct output_row {
    const char* name;
    bool (*apply)(std::string_view value, bool has_value);
    int value;  // 1 required, 0 optional, -1 none
};

const output_row output_rows[] = {
    {"exec", exec_option, 1},
    {"exec-batch", exec_batch_option, 1},
    {"color", color_option, 0},
    {"hyperlink", hyperlink_option, -1},
};

const output_row* find_row(std::string_view arg, std::string_view& value, bool& has_value) {
    if (arg.substr(0, 2) != "--") return nullptr;
    std::string_view rest = arg.substr(2);
    size_t equals = rest.find('=');
    std::string_view name = rest.substr(0, equals);
    for (const output_row& row : output_rows) {
        if (name != row.name) continue;
        has_value = equals != std::string_view::npos;
        value = has_value ? rest.substr(equals + 1) : std::string_view();
        return &row;
    }
    return nullptr;
}

}  // namespace

bool is_output_option(std::string_view arg) {
    std::string_view value;
    bool has_value = false;
    return find_row(arg, value, has_value) != nullptr;
}

bool take_output_option(const std::string& typed) {
    std::string_view value;
    bool has_value = false;
    const output_row* row = find_row(typed, value, has_value);
    if (!row) return false;
    bool fits = row->value == 0 || (row->value == 1) == has_value;
    if (!fits || !row->apply(value, has_value)) {
        console_write("Not a valid value: %s\r\n", typed.c_str());
        raise_exit_status(exit_bad_argument);
    }
    return true;
}
