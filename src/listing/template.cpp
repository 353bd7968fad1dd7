// Listing templates: the widths taken out of the template when it is set, and
// the line of one entry built by replacing each code at its first occurrence.
#include "listing/template.h"

#include <string_view>

#include "base/decimal.h"
#include "base/run_state.h"
#include "console/console.h"
#include "listing/fixed_layout.h"

template_widths g_widths;

namespace {

[[maybe_unused]] const int registered = register_reset([] { g_widths = template_widths{}; });

// A field is never made wider than this many columns, whatever the template
// asks: a width of 10^18 must not ask for that much memory.
constexpr int32_t max_width = 9999;

// The codes that carry a width, in the order prepare_template reads them.
struct width_code {
    const char* code;
    int32_t template_widths::*width;
};
constexpr width_code width_codes[] = {
    {"$N", &template_widths::name_width}, {"$X", &template_widths::ext_width},
    {"$F", &template_widths::file_width}, {"$P", &template_widths::path_width},
    {"$H", &template_widths::host_width},
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Appends text in a field of the given width, as printf's "%-*.*s": a positive
// width cuts or pads to exactly that many columns, a negative one pads to at
// least its size without cutting, 0 leaves the text alone.
void append_field(std::string& out, std::string_view text, int32_t width) {
    if (width > 0) {
        size_t w = static_cast<size_t>(width);
        out.append(text.substr(0, w));
        if (text.size() < w) out.append(w - text.size(), ' ');
    } else {
        out.append(text);
        size_t w = static_cast<size_t>(-static_cast<int64_t>(width));
        if (text.size() < w) out.append(w - text.size(), ' ');
    }
}

// The text of the next code to replace; like the caller's line it keeps its
// room from one entry to the next, so that a line costs no allocation.
std::string g_field;
std::string g_full_path;  // the path and its separator, the text of $P
std::string g_host_text;  // the entry's host path, the text of $H

// Where the host path stands in the line being built: no code is looked for
// inside it or across its edges, so that the path reaches the program that
// reads the listing exactly as it is. Empty when the line has none.
size_t g_host_from = 0;
size_t g_host_to = 0;

// Replaces the code's first occurrence in line by the text that make_value
// appends to the (emptied) field, built only when the code is there.
template <typename make_value>
void replace_code(std::string& line, std::string_view code, make_value make) {
    size_t at = line.find(code);
    if (at != std::string::npos && at < g_host_to && at + code.size() > g_host_from) {
        at = line.find(code, g_host_to);
    }
    if (at == std::string::npos) return;
    g_field.clear();
    make(g_field);
    line.replace(at, code.size(), g_field);
    if (at < g_host_from) {
        g_host_from = g_host_from + g_field.size() - code.size();
        g_host_to = g_host_to + g_field.size() - code.size();
    }
}

// Puts the entry's host path in place of the template's first $H, before any
// other code is replaced, so that a name holding a code never takes its place.
void replace_host_path(std::string& line, const file_entry& entry, entry_kind kind) {
    g_host_from = g_host_to = 0;
    if (!entry.host_path) return;
    size_t at = line.find("$H");
    if (at == std::string::npos) return;
    g_host_text.clear();
    if (kind == found) {
        append_host_child(g_host_text, *entry.host_path, entry.name);
    } else {
        g_host_text += *entry.host_path;
    }
    g_field.clear();
    append_field(g_field, g_host_text, g_widths.host_width);
    line.replace(at, 2, g_field);
    g_host_from = at;
    g_host_to = at + g_field.size();
}

}  // namespace

void prepare_template() {
    std::string& format = g_settings.out_format;
    for (const width_code& wc : width_codes) {
        size_t at = format.find(wc.code);
        if (at == std::string::npos) continue;
        size_t after = at + 2;
        g_widths.*wc.width = read_decimal_held(std::string_view(format).substr(after), max_width);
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

bool listing_shows_host_paths() {
    return g_settings.template_state != 0 && !g_settings.no_list &&
           g_settings.out_format.find("$H") != std::string::npos;
}

int replace_first(std::string& line, const char* code, const std::string& value) {
    size_t at = line.find(code);
    if (at == std::string::npos) return 1;
    line.replace(at, std::char_traits<char>::length(code), value);
    return 0;
}

void build_template_line(std::string& out, const std::string& path, const file_entry& entry,
                         entry_kind kind) {
    std::string_view name = entry.name;
    size_t period = name.rfind('.');
    std::string_view base = period == std::string_view::npos ? name : name.substr(0, period);
    std::string_view ext =
        period == std::string_view::npos ? std::string_view() : name.substr(period + 1);

    // Each code is replaced in the line as the earlier replacements left it, so
    // a path or name that holds a later code takes that code's replacement;
    // only the host path, put in first, is left as it is.
    out.assign(g_settings.out_format);
    replace_host_path(out, entry, kind);
    replace_code(out, "$S", [&](std::string& f) { f += size_text(entry.size); });
    replace_code(out, "$D", [&](std::string& f) { f += date_text(entry.write_date); });
    replace_code(out, "$T", [&](std::string& f) { f += time_text(entry.write_time); });
    replace_code(out, "$A", [&](std::string& f) { f += attribute_letters(entry.attributes); });
    replace_code(out, "$P", [&](std::string& f) {
        g_full_path.assign(path);
        g_full_path.append(kind == member ? "\\\\" : "\\");
        append_field(f, g_full_path, g_widths.path_width);
    });
    replace_code(out, "$F", [&](std::string& f) { append_field(f, name, g_widths.file_width); });
    replace_code(out, "$N", [&](std::string& f) { append_field(f, base, g_widths.name_width); });
    replace_code(out, "$X", [&](std::string& f) { append_field(f, ext, g_widths.ext_width); });
    replace_code(out, "$M", [&](std::string& f) {
        if (kind == member) f += entry.member_path;
    });
}
