// The option pass: every argument that begins with "/" is tested against the
// option rules before any item is searched, so options apply to every item.
#include "driver/options.h"

#include <limits>

#include "console/console.h"
#include "driver/option_table.h"
#include "base/run_state.h"
#include "listing/template.h"

std::vector<int> g_template_args;

int is_template_arg(int index) {
    for (int taken : g_template_args) {
        if (taken == index) return 1;
    }
    return 0;
}

std::string upper_case(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

int64_t read_decimal64(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The magnitude is gathered unsigned and held at the limit, so no length of
    // digits can overflow.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (!negative) return static_cast<int64_t>(magnitude);
    if (magnitude == limit) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(magnitude);
}

int32_t read_decimal32(const std::string& text) {
    int64_t value = read_decimal64(text);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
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
        if (upper.empty() || upper[0] != '/') continue;  // an item
        size_t value_at = 0;
        const option_rule* rule = find_option_rule(upper, value_at);
        if (rule) rule->apply(option_arg{upper, typed, value_at});
    }
}
