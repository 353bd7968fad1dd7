// The long options, one row each. A row names the option, says whether it
// takes a value and applies it to the run state; the option pass hands every
// argument to take_long_option before it reads it as anything else.
#include "driver/long_options.h"

#include <algorithm>

#include "base/exit_status.h"
#include "base/run_state.h"
#include "console/console.h"
#include "driver/output_options.h"

namespace {

// --skip-dir=PATTERN: a directory name in vek's wildcards. A pattern with a
// "/" or "\" names a path, which no directory name matches: it would skip
// nothing without a word, so it is refused.
bool skip_dir(std::string_view pattern, bool) {
    if (pattern.empty() || pattern.find_first_of("/\\") != std::string_view::npos) return false;
    g_settings.skip_dirs.emplace_back(pattern);
    return true;
}

// clang-format off
const long_option long_options[] = {
    {"skip-dir", long_value::required, "--skip-dir=PATTERN",
     "never enter a directory whose name matches", skip_dir},
    {"exec", long_value::required, "--exec=COMMAND",
     "run COMMAND on each file found, no shell, {} its path", exec_option},
    {"exec-batch", long_value::required, "--exec-batch=COMMAND",
     "run COMMAND on many files at once, as find -exec {} +", exec_batch_option},
    {"color", long_value::optional, "--color[=WHEN]",
     "colour names by LS_COLORS: auto, always, never", color_option},
    {"hyperlink", long_value::none, "--hyperlink",
     "names as links to their files, on a terminal", hyperlink_option},
};
// clang-format on

}  // namespace

const long_option* find_long_option(std::string_view arg, std::string_view& value,
                                    bool& has_value) {
    if (arg.size() < 3 || arg.substr(0, 2) != "--") return nullptr;
    std::string_view rest = arg.substr(2);
    size_t equals = rest.find('=');
    std::string_view name = rest.substr(0, equals);
    for (const long_option& option : long_options) {
        if (name != option.name) continue;
        has_value = equals != std::string_view::npos;
        value = has_value ? rest.substr(equals + 1) : std::string_view();
        return &option;
    }
    return nullptr;
}

bool take_long_option(const std::string& typed) {
    std::string_view value;
    bool has_value = false;
    const long_option* option = find_long_option(typed, value, has_value);
    if (!option) return false;
    bool fits =
        option->value == long_value::optional || (option->value == long_value::none) != has_value;
    if (!fits || !option->apply(value, has_value)) {
        console_write("Not a valid value: %s\r\n", console_quoted(typed).c_str());
        raise_exit_status(exit_bad_argument);
    }
    return true;
}

bool is_long_option(std::string_view arg) {
    std::string_view value;
    bool has_value = false;
    return find_long_option(arg, value, has_value) != nullptr;
}

std::string long_options_help() {
    // The words of every row begin in one column, two blanks after the
    // longest option.
    size_t widest = 0;
    for (const long_option& option : long_options)
        widest = std::max(widest, std::string_view(option.documented).size());
    std::string text;
    for (const long_option& option : long_options) {
        std::string line = "    ";
        line += option.documented;
        line.append(4 + widest + 2 - line.size(), ' ');
        text += line + option.help + "\r\n";
    }
    return text;
}
