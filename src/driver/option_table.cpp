// The 25 option rules, tested in their order; the first that recognises an
// argument decides. Each rule's effect is a small function over the run state.
#include "driver/option_table.h"

#include <cstdint>
#include <cstring>

#include "base/decimal.h"
#include "base/exit_status.h"
#include "base/run_state.h"
#include "calendar/date_options.h"
#include "console/console.h"
#include "listing/template.h"

namespace {

// The texts of the size bounds in force, as their echo lines show them; empty
// while no bound is stored.
std::string g_max_size_text;
std::string g_min_size_text;

[[maybe_unused]] const int registered = register_reset([] {
    g_max_size_text.clear();
    g_min_size_text.clear();
});

// An option value that is not one: said once, before the option's echo line;
// the option stores nothing and the request is refused (status 2).
void not_a_value(const option_arg& arg) {
    console_write("Not a valid value: %s\r\n", console_quoted(arg.upper).c_str());
    raise_exit_status(exit_bad_argument);
}

void totals(const option_arg&) {
    g_settings.totals = 1;
    console_write("Totals will be produced.\r\n");
}

void no_list(const option_arg&) {
    g_settings.no_list = 1;
    console_write("File list will not be produced.\r\n");
}

// /NET, /CD, /IC and /FILE flip only the lowest bit of what the profile gave, so a
// profile value of 2 becomes 3 and stays on.
void network(const option_arg&) {
    g_settings.network_drives ^= 1;
}
void cd_rom(const option_arg&) {
    g_settings.cd_drives ^= 1;
}
void compressed(const option_arg&) {
    g_settings.compressed_search ^= 1;
}

// A bare /OF leaves template_state at 1: the option pass then takes the next
// argument whole as the template.
void output_format(const option_arg& arg) {
    if (g_debug) console_write("/OF found\n");
    g_settings.template_state = 1;
    if (arg.value_at < arg.upper.size()) {
        g_settings.out_format = arg.value();
        prepare_template();
        g_settings.template_state = 2;
    }
}

void dirs_only(const option_arg&) {
    g_filters.dirs_only = 1;
    console_write("Only directories will be listed.\r\n");
}

void with_dirs(const option_arg&) {
    g_filters.with_dirs = 1;
    console_write("Directory will also be listed.\r\n");
}

// For programs that read the listing (xargs -0): a name may hold a line feed,
// never a NUL byte.
void nul_lines(const option_arg&) {
    g_settings.nul_lines = 1;
}

void stats(const option_arg&) {
    g_settings.show_stats = 1;
}

void text_mode(int tall) {
    g_settings.screen_mode_changed = 1;
    set_text_mode(tall);
    read_screen_geometry(g_screen);
}
void rows_25(const option_arg&) {
    text_mode(0);
}
void rows_50(const option_arg&) {
    text_mode(1);
}

void pause(const option_arg&) {
    g_settings.pause = 1;
    console_write("Pause on screen full.\r\n");
}

// The file name keeps the case in which it was typed: host file names are
// case-sensitive. Every /FILE replaces the name.
void listing_file(const option_arg& arg) {
    g_settings.output_file_name = arg.typed_value();
    g_settings.output_to_file ^= 1;
}

// A weekday is 0 (Sunday) to 6, a sign allowed.
void weekday(const option_arg& arg) {
    std::string value = arg.value();
    typed_number n;
    if (!scan_typed_number(value, n) || n.end != value.size() || n.magnitude > 6 ||
        (n.sign == '-' && n.magnitude != 0)) {
        not_a_value(arg);
        return;
    }
    g_filters.weekday_set = 1;
    g_filters.weekday = static_cast<int32_t>(n.magnitude);
}

// A size: digits with an optional "+", then K, M, G or T, each 1024 times the
// one before; 0 with the bytes, or -1 when the value is none (a negative size,
// other text, or more than 2^64-1 bytes).
int read_size_value(const std::string& value, uint64_t& bytes) {
    typed_number n;
    if (!scan_typed_number(value, n) || n.sign == '-' || n.overflow) return -1;
    int shift = 0;
    if (n.end + 1 == value.size()) {
        const char* units = "KMGT";
        const char* unit = std::strchr(units, value[n.end]);
        if (!unit || *unit == '\0') return -1;
        shift = 10 * static_cast<int>(unit - units + 1);
    } else if (n.end != value.size()) {
        return -1;
    }
    if (shift > 0 && n.magnitude > (UINT64_MAX >> shift)) return -1;
    bytes = n.magnitude << shift;
    return 0;
}

// /SL and /SG: the echo line shows the text of the bound in force, as typed;
// a value that is none leaves the bound as it was, and with none stored there
// is nothing to echo.
void size_bound(const option_arg& arg, uint64_t& bound, int& bound_set, std::string& text,
                const char* echo) {
    std::string value = arg.value();
    uint64_t bytes = 0;
    if (read_size_value(value, bytes) == 0) {
        bound = bytes;
        bound_set = 1;
        text = value;
    } else {
        not_a_value(arg);
    }
    if (bound_set) console_write(echo, console_quoted(text).c_str());
}

void size_less(const option_arg& arg) {
    size_bound(arg, g_filters.max_size, g_filters.max_size_set, g_max_size_text,
               "Look for files with sizes Less than or Equal to %s.\r\n");
}

void size_greater(const option_arg& arg) {
    size_bound(arg, g_filters.min_size, g_filters.min_size_set, g_min_size_text,
               "Look for files with sizes Greater than or Equal to %s.\r\n");
}

// /G, /L and /=: the echo line follows, showing the bound in force, also
// after a value that is no date.
void date_bound_option(const option_arg& arg) {
    if (parse_date_option(arg.upper) != 0) not_a_value(arg);
    console_write("%s", date_option_echo(arg.upper).c_str());
}

void age(const option_arg& arg) {
    if (parse_age_option(arg.upper) != 0) not_a_value(arg);
    console_write("%s", date_option_echo(arg.upper).c_str());
}

// Attribute letters add their bits; nothing ever clears one.
void attributes(const option_arg& arg) {
    std::string letters = arg.value();
    for (char c : letters) {
        switch (c) {
            case 'R':
                g_filters.attribute_mask |= attr_read_only;
                break;
            case 'H':
                g_filters.attribute_mask |= attr_hidden;
                break;
            case 'S':
                g_filters.attribute_mask |= attr_system;
                break;
            case 'A':
                g_filters.attribute_mask |= attr_archived;
                break;
            default:
                break;
        }
    }
    console_write("Looking for files with attrs of %s\r\n", console_quoted(letters).c_str());
}

void exclude(const option_arg& arg) {
    g_filters.exclude_mask = arg.value();
}

// Commands keep the case in which they were typed; an empty one clears the profile's.
void pre_command(const option_arg& arg) {
    g_settings.pre_cmd = arg.typed_value();
}
void post_command(const option_arg& arg) {
    g_settings.post_cmd = arg.typed_value();
}

// clang-format off
const option_rule option_rules[] = {
    {on_second,       "T",      "/TOTALS",  totals},
    {on_second_third, "NO",     "/NOLIST",  no_list},
    {on_second_third, "NE",     "/NET",     network},
    {on_second_third, "CD",     "/CD",      cd_rom},
    {on_second_third, "OF",     "/OF",      output_format},
    {on_second,       "D",      "/DO",      dirs_only},
    {on_second,       "+",      "/+D",      with_dirs},
    {on_prefix,       "/STATS", "/STATS",   stats},
    {on_prefix,       "/25",    "/25",      rows_25},
    {on_prefix,       "/50",    "/50",      rows_50},
    {on_prefix,       "/PAUSE", "/PAUSE",   pause},
    {on_prefix,       "/FILE",  "/FILEx",   listing_file},
    {on_second,       "W",      "/Wx",      weekday},
    {on_second_third, "IC",     "/IC",      compressed},
    {on_second_third, "SL",     "/SLx",     size_less},
    {on_second_third, "SG",     "/SGx",     size_greater},
    {on_second,       "G",      "/Gx",      date_bound_option},
    {on_second,       "L",      "/Lx",      date_bound_option},
    {on_second,       "=",      "/=x",      date_bound_option},
    {on_second,       "Z",      "/Z[RHSA]", attributes},
    {on_second,       "!",      "/![mask]", exclude},
    {on_second,       "#",      "/#x",      age},
    {on_prefix,       "/PRE",   "/PRE",     pre_command},
    {on_prefix,       "/POST",  "/POST",    post_command},
    {on_prefix,       "/0",     "/0",       nul_lines},
};
// clang-format on

}  // namespace

const option_rule* find_option_rule(const std::string& upper, size_t& value_at) {
    for (const option_rule& rule : option_rules) {
        std::string key = rule.key;
        size_t start = rule.match == on_prefix ? 0 : 1;
        if (upper.size() >= start + key.size() && upper.compare(start, key.size(), key) == 0) {
            value_at = start + key.size();
            return &rule;
        }
    }
    return nullptr;
}

int is_option_word(const std::string& upper) {
    static const char* const words[] = {"/TOTALS", "/NOLIST", "/NET", "/CD",    "/OF", "/DO", "/+D",
                                        "/STATS",  "/25",     "/50",  "/PAUSE", "/IC", "/0"};
    for (const char* word : words) {
        if (upper == word) return 1;
    }
    return 0;
}
