// Listing templates: the widths taken out of the template when it is set, and
// the line of one entry built from the template's text and the codes' fields.
//
// Each code's first occurrence in the template is replaced by its field, all
// in one pass over the template: the text a field puts into the line is never
// read for codes again, so a name holding "$N" shows as it is stored.
#include "listing/template.h"

#include <string_view>

#include "base/decimal.h"
#include "base/run_state.h"
#include "base/utf8.h"
#include "console/console.h"
#include "listing/fixed_layout.h"
#include "listing/name_style.h"

template_widths g_widths;

namespace {

[[maybe_unused]] const int registered = register_reset([] { g_widths = template_widths{}; });

// A field is never made wider than this many columns, whatever the template
// asks: a width of 10^18 must not ask for that much memory.
constexpr int32_t max_width = 9999;

// What the fields of one entry's line are built from.
struct line_fields {
    const std::string& path;  // as handed to process_entry
    const file_entry& entry;
    entry_kind kind;
    std::string_view base;  // the name up to its last period, or all of it
    std::string_view ext;   // the name after its last period, or empty
};

// Appends a code's field text to out; false leaves the code in the line as written.
using field_text = bool (*)(const line_fields& f, std::string& out);

// One template code: "$" and a letter, the field it stands for and its width.
struct template_code {
    char letter;
    int32_t template_widths::*width;  // nullptr: the code takes no width
    field_text text;
    bool is_name = false;  // a name field, coloured and linked with the name
};

// Appends text to out, for the fields that are always there.
bool put(std::string& out, std::string_view text) {
    out += text;
    return true;
}

// The codes, in the order of the template's description.
constexpr template_code template_codes[] = {
    {'S', nullptr,
     [](const line_fields& f, std::string& o) { return put(o, size_text(f.entry.size)); }},
    {'D', nullptr,
     [](const line_fields& f, std::string& o) { return put(o, date_text(f.entry.write_date)); }},
    {'T', nullptr,
     [](const line_fields& f, std::string& o) { return put(o, time_text(f.entry.write_time)); }},
    {'A', nullptr,
     [](const line_fields& f, std::string& o) {
         return put(o, attribute_letters(f.entry.attributes));
     }},
    {'P', &template_widths::path_width,
     [](const line_fields& f, std::string& o) {
         put(o, f.path);
         return put(o, f.kind == entry_kind::member ? "\\\\" : "\\");
     }},
    {'F', &template_widths::file_width,
     [](const line_fields& f, std::string& o) { return put(o, f.entry.name); }, true},
    {'N', &template_widths::name_width,
     [](const line_fields& f, std::string& o) { return put(o, f.base); }, true},
    {'X', &template_widths::ext_width,
     [](const line_fields& f, std::string& o) { return put(o, f.ext); }},
    // A member's path inside its archive, as stored; empty for every other entry.
    {'M', nullptr,
     [](const line_fields& f, std::string& o) {
         if (f.kind == entry_kind::member) put(o, f.entry.member_path);
         return true;
     }},
    // The host path exists only when the walk was asked to keep it.
    {'H', &template_widths::host_width,
     [](const line_fields& f, std::string& o) {
         if (!f.entry.host_path) return false;
         if (f.kind != entry_kind::found) return put(o, *f.entry.host_path);
         append_host_child(o, *f.entry.host_path, f.entry.name);
         return true;
     }},
};
constexpr size_t code_count = sizeof(template_codes) / sizeof(template_codes[0]);

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

size_t find_code(const std::string& text, char letter) {
    const char code[2] = {'$', letter};
    return text.find(code, 0, 2);
}

// Appends text in a field of the given width, as printf's "%-*.*s" counted in
// terminal columns: a positive width cuts or pads to exactly that many
// columns, never cutting a character (a wide one that does not fit leaves a
// blank), a negative one pads to at least its size without cutting, 0 leaves
// the text alone.
// With marks the text shown goes between them and the padding after them.
void append_field(std::string& out, std::string_view text, int32_t width, const name_marks* marks) {
    if (text.empty()) marks = nullptr;  // no name shown: nothing to colour
    if (marks) out += marks->before;
    if (width == 0) {
        out.append(text);
        if (marks) out += marks->after;
        return;
    }
    size_t w = static_cast<size_t>(width > 0 ? width : -static_cast<int64_t>(width));
    size_t columns = 0;
    if (width > 0) {
        out.append(text.substr(0, prefix_for_columns(text, w, columns)));
    } else {
        out.append(text);
        columns = text_columns(text);
    }
    if (marks) out += marks->after;
    if (columns < w) out.append(w - columns, ' ');
}

// The text of the code being filled in; like the caller's line it keeps its
// room from one entry to the next, so that a line costs no allocation.
std::string g_field;

}  // namespace

void prepare_template() {
    std::string& format = g_settings.out_format;
    for (const template_code& code : template_codes) {
        if (!code.width) continue;
        size_t at = find_code(format, code.letter);
        if (at == std::string::npos) continue;
        size_t after = at + 2;
        g_widths.*code.width = read_decimal_held(std::string_view(format).substr(after), max_width);
        size_t end = after;
        while (end < format.size() && is_digit(format[end])) ++end;
        format.erase(after, end - after);
    }
    if (g_debug) {
        console_write("fn=%d fx=%d n=%d p=%d\n", g_widths.name_width, g_widths.ext_width,
                      g_widths.file_width, g_widths.path_width);
        console_write("out=%s=\n", console_quoted(format).c_str());
        wait_key();
    }
}

bool listing_shows_host_paths() {
    return g_settings.template_state != 0 && !g_settings.no_list &&
           find_code(g_settings.out_format, 'H') != std::string::npos;
}

void build_template_line(std::string& out, const std::string& path, const file_entry& entry,
                         entry_kind kind, const name_marks* marks) {
    std::string_view name = entry.name;
    size_t period = name.rfind('.');
    line_fields fields = {
        path, entry, kind, period == std::string_view::npos ? name : name.substr(0, period),
        period == std::string_view::npos ? std::string_view() : name.substr(period + 1)};

    // The first occurrence of each code, in the order they stand. Two codes
    // never overlap: a code's second character is a letter, never a "$".
    const std::string& format = g_settings.out_format;
    struct code_at {
        size_t at;
        const template_code* code;
    };
    code_at found_codes[code_count];
    size_t count = 0;
    for (const template_code& code : template_codes) {
        size_t at = find_code(format, code.letter);
        if (at == std::string::npos) continue;
        size_t i = count++;
        for (; i > 0 && found_codes[i - 1].at > at; --i) found_codes[i] = found_codes[i - 1];
        found_codes[i] = {at, &code};
    }

    out.clear();
    size_t from = 0;
    for (size_t i = 0; i < count; ++i) {
        const template_code& code = *found_codes[i].code;
        size_t at = found_codes[i].at;
        out.append(format, from, at - from);
        from = at + 2;
        g_field.clear();
        if (!code.text(fields, g_field)) {
            out.append(format, at, 2);
            continue;
        }
        append_field(out, g_field, code.width ? g_widths.*code.width : 0,
                     code.is_name ? marks : nullptr);
    }
    out.append(format, from, std::string::npos);
}
