// Control characters of names and paths replaced for the terminal.
#include "listing/terminal_text.h"

namespace {

bool is_control_byte(unsigned char c) {
    return (c >= 0x01 && c <= 0x1f) || c == 0x7f;
}

// The length of the control character at text[i], or 0 when there is none.
size_t control_at(std::string_view text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_control_byte(c)) return 1;
    if (c == 0xc2 && i + 1 < text.size()) {
        unsigned char next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9f) return 2;
    }
    return 0;
}

}  // namespace

bool has_control_characters(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (control_at(text, i) != 0) return true;
    }
    return false;
}

void append_terminal_safe(std::string& out, std::string_view text) {
    size_t from = 0;  // the start of the run not yet appended
    for (size_t i = 0; i < text.size();) {
        size_t length = control_at(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        out.append(text.substr(from, i - from));
        out.push_back('?');
        i += length;
        from = i;
    }
    out.append(text.substr(from));
}
