// Listing templates: the widths taken out of the template when it is set, and
// the line of one entry built by replacing each code at its first occurrence.
#include "listing/template.h"

#include "console/console.h"
#include "driver/run_state.h"
#include "listing/fixed_layout.h"

template_widths g_widths;

namespace {

// A field is never made wider than this many columns, whatever the template
// asks: a width of 10^18 must not ask for that much memory.
constexpr int32_t max_width = 9999;

// The codes that carry a width, in the order prepare_template reads them.
struct width_code {
    const char* code;
    int32_t template_widths::*width;
};
constexpr width_code width_codes[] = {
    {"$N", &template_widths::name_width},
    {"$X", &template_widths::ext_width},
    {"$F", &template_widths::file_width},
    {"$P", &template_widths::path_width},
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads a decimal integer as strtol does (blanks, optional sign, digits),
// held to +-max_width; 0 when no digit follows.
int32_t read_width(const std::string& text, size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    int negative = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    int32_t value = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > max_width) value = max_width;
    }
    return negative ? -value : value;
}

// Appends text in a field of the given width, as printf's "%-*.*s": a positive
// width cuts or pads to exactly that many columns, a negative one pads to at
// least its size without cutting, 0 leaves the text alone.
void append_field(std::string& out, const std::string& text, int32_t width) {
    if (width > 0) {
        size_t w = static_cast<size_t>(width);
        out.append(text, 0, w);
        if (text.size() < w) out.append(w - text.size(), ' ');
    } else {
        out += text;
        size_t w = static_cast<size_t>(-static_cast<int64_t>(width));
        if (text.size() < w) out.append(w - text.size(), ' ');
    }
}

std::string field(const std::string& text, int32_t width) {
    std::string out;
    append_field(out, text, width);
    return out;
}

}  // namespace

void prepare_template() {
    std::string& format = g_settings.out_format;
    for (const width_code& wc : width_codes) {
        size_t at = format.find(wc.code);
        if (at == std::string::npos) continue;
        size_t after = at + 2;
        g_widths.*wc.width = read_width(format, after);
        size_t end = after;
        while (end < format.size() && is_digit(format[end])) ++end;
        format.erase(after, end - after);
    }
    if (g_debug) {
        console_write("fn=%d fx=%d n=%d p=%d\n", g_widths.name_width, g_widths.ext_width,
                      g_widths.file_width, g_widths.path_width);
        console_write("out=%s=\n", format.c_str());
        wait_key();
    }
}

int replace_first(std::string& line, const char* code, const std::string& value) {
    size_t at = line.find(code);
    if (at == std::string::npos) return 1;
    line.replace(at, std::char_traits<char>::length(code), value);
    return 0;
}

void build_template_line(std::string& out, const std::string& path, const file_entry& entry,
                         entry_kind kind) {
    const std::string& name = entry.name;
    size_t period = name.rfind('.');
    std::string base = period == std::string::npos ? name : name.substr(0, period);
    std::string ext = period == std::string::npos ? std::string() : name.substr(period + 1);
    std::string full_path = path + (kind == member ? "\\\\" : "\\");

    out = g_settings.out_format;
    replace_first(out, "$S", size_text(entry.size));
    replace_first(out, "$D", date_text(entry.write_date));
    replace_first(out, "$T", time_text(entry.write_time));
    replace_first(out, "$A", attribute_letters(entry.attributes));
    replace_first(out, "$P", field(full_path, g_widths.path_width));
    replace_first(out, "$F", field(name, g_widths.file_width));
    replace_first(out, "$N", field(base, g_widths.name_width));
    replace_first(out, "$X", field(ext, g_widths.ext_width));
}
