// The option pass: every argument that begins with "/" is tested against the
// option rules before any item is searched, so options apply to every item.
#include "driver/options.h"

#include "base/ascii.h"
#include "base/exit_status.h"
#include "base/run_state.h"
#include "console/console.h"
#include "driver/long_options.h"
#include "driver/option_table.h"
#include "host/start_point.h"
#include "listing/template.h"

std::vector<int> g_template_args;
std::vector<int> g_item_args;

namespace {
[[maybe_unused]] const int registered = register_reset([] {
    g_template_args.clear();
    g_item_args.clear();
});

// An argument the option pass cannot read: said where it stands, so that a
// mistyped option is seen at once, and the request is refused.
void unknown_option(const std::string& upper) {
    console_write("Unknown option %s\r\n", console_quoted(upper).c_str());
    raise_exit_status(exit_bad_argument);
}

// An argument that begins with "/" and names a place from the root: its first
// name (up to the second "/") is an entry of "/" exactly as typed, and it is
// none of the option words the usage text documents. /tmp/x, /usr/share/doc
// and /etc/ are places; /T, /SG1M and /FILE/tmp/list.txt stay options.
bool names_root_place(const std::string& typed, const std::string& upper) {
    if (is_option_word(upper)) return false;
    size_t end = typed.find('/', 1);
    std::string first = typed.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    return host_root_has_entry(first);
}

}  // namespace

int is_template_arg(int index) {
    for (int taken : g_template_args) {
        if (taken == index) return 1;
    }
    return 0;
}

bool option_pass(int argc, char** argv) {
    g_template_args.clear();
    g_item_args.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string typed = argv[i];
        const std::string upper = upper_case(typed);
        // The argument after a bare /OF is the template, whatever it begins with.
        if (g_settings.template_state == 1) {
            g_settings.out_format = upper;
            prepare_template();
            if (g_debug) console_write("out_format=%s\n", console_quoted(upper).c_str());
            g_settings.template_state = 2;
            g_template_args.push_back(i);
            continue;
        }
        if (take_long_option(typed)) continue;
        // An argument that begins with "-" and that no long option takes is
        // refused: it is no item, and a mistyped option must not search.
        if (!upper.empty() && upper[0] == '-') {
            unknown_option(upper);
            continue;
        }
        if (upper.empty() || upper[0] != '/' || names_root_place(typed, upper)) {
            g_item_args.push_back(i);
            continue;
        }
        size_t value_at = 0;
        const option_rule* rule = find_option_rule(upper, value_at);
        if (rule) {
            rule->apply(option_arg{upper, typed, value_at});
        } else {
            unknown_option(upper);
        }
    }
    // Every refusal (an unknown option, a value that is none, of a long option
    // too) raises the status to 2, and nothing before the option pass does.
    return exit_status() < exit_bad_argument;
}
