// The option pass: every argument that begins with "/" is tested against the
// option rules before any item is searched, so options apply to every item.
#include "driver/options.h"

#include "base/ascii.h"
#include "base/exit_status.h"
#include "base/run_state.h"
#include "console/console.h"
#include "driver/long_options.h"
#include "driver/option_table.h"
#include "listing/template.h"

std::vector<int> g_template_args;

namespace {
[[maybe_unused]] const int registered = register_reset([] { g_template_args.clear(); });
}  // namespace

int is_template_arg(int index) {
    for (int taken : g_template_args) {
        if (taken == index) return 1;
    }
    return 0;
}

void option_pass(int argc, char** argv) {
    g_template_args.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string typed = argv[i];
        const std::string upper = upper_case(typed);
        // The argument after a bare /OF is the template, whatever it begins with.
        if (g_settings.template_state == 1) {
            g_settings.out_format = upper;
            prepare_template();
            if (g_debug) console_write("out_format=%s\n", upper.c_str());
            g_settings.template_state = 2;
            g_template_args.push_back(i);
            continue;
        }
        if (take_long_option(typed)) continue;
        if (upper.empty() || upper[0] != '/') continue;  // an item
        size_t value_at = 0;
        const option_rule* rule = find_option_rule(upper, value_at);
        if (rule) {
            rule->apply(option_arg{upper, typed, value_at});
        } else {
            // Said where it stands, so that a mistyped option is seen at once.
            console_write("Unknown option %s ignored\r\n", upper.c_str());
            raise_exit_status(exit_bad_argument);
        }
    }
}
