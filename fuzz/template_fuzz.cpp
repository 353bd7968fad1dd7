// Fuzzes template preparation and line building: the input, cut at NUL bytes,
// gives the template, the entry's name, its path, bytes for the kind, size,
// date, time and attributes, and the host path. The fixed layout is built from
// the same entry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/run_state.h"
#include "console/console.h"
#include "fuzz_input.h"
#include "listing/fixed_layout.h"
#include "listing/template.h"

namespace {

uint64_t take_number(const std::string& bytes, size_t at, size_t count) {
    uint64_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        n = (n << 8) | (at + i < bytes.size() ? static_cast<uint8_t>(bytes[at + i]) : 0);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string messages;
    static int waits = 0;
    messages.clear();
    console_capture(&messages, &waits);
    reset_run_state();

    std::vector<std::string> pieces = fuzz_pieces(data, size, '\0');
    pieces.resize(5);
    const std::string& numbers = pieces[3];
    g_debug = take_number(numbers, 0, 1) & 1;

    // The template is upper-cased as every source of one does.
    g_settings.out_format = upper_case(pieces[0]);
    g_settings.template_state = 2;
    prepare_template();

    file_entry entry;
    entry.name = pieces[1];
    entry_kind kind = static_cast<entry_kind>(take_number(numbers, 1, 1) % 3);
    entry.size = take_number(numbers, 2, 8);
    entry.write_date = static_cast<uint16_t>(take_number(numbers, 10, 2));
    entry.write_time = static_cast<uint16_t>(take_number(numbers, 12, 2));
    entry.attributes = static_cast<uint32_t>(take_number(numbers, 14, 4));
    const std::string& host = pieces[4];
    if (take_number(numbers, 18, 1) & 1) entry.host_path = &host;

    std::string line;
    build_template_line(line, pieces[2], entry, kind);
    // Beyond the template's own bytes a line holds the field texts alone: the
    // five fields with a width are at most 9,999 columns or their text, and the
    // other four are short. A longer line means text was copied twice.
    size_t widest = 9999 + pieces[1].size() + pieces[2].size() + host.size() + 2;
    if (line.size() > g_settings.out_format.size() + 5 * widest + 64) __builtin_trap();
    // The host path reaches the line whole: no code inside it is replaced.
    if (entry.host_path && g_widths.host_width <= 0 &&
        g_settings.out_format.find("$H") != std::string::npos) {
        std::string whole = kind == entry_kind::found ? host + "/" + entry.name : host;
        if (line.find(whole) == std::string::npos) __builtin_trap();
    }

    std::string fixed;
    append_fixed_line(fixed, pieces[2], entry, kind);
    if (fixed.empty() || fixed.back() != '\n') __builtin_trap();

    console_capture(nullptr, nullptr);
    return 0;
}
