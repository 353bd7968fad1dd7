// Control characters and stray bytes replaced for the terminal.
#include "base/terminal_text.h"

#include "base/utf8.h"

namespace {

// The length of the unsafe character or byte at text[i], or 0 when what
// begins there may go to a terminal.
size_t unsafe_at(std::string_view text, size_t i, bool keep_line_ends) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) return 0;
    if (c == 0) return 0;  // no text here holds one; a terminal shows nothing for it
    if (c < 0x80) return keep_line_ends && (c == '\r' || c == '\n') ? 0 : 1;
    utf8_char ch = utf8_decode(text, i);
    if (ch.code >= utf8_stray) return 1;
    if (ch.code >= 0x80 && ch.code <= 0x9f) return ch.length;
    return 0;
}

// The length of the safe character at text[i]: one byte, or the whole sequence.
size_t safe_length(std::string_view text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    return c < 0x80 ? 1 : utf8_decode(text, i).length;
}

}  // namespace

bool unsafe_on_terminal(std::string_view text, bool keep_line_ends) {
    for (size_t i = 0; i < text.size();) {
        if (unsafe_at(text, i, keep_line_ends) != 0) return true;
        i += safe_length(text, i);
    }
    return false;
}

void append_terminal_safe(std::string& out, std::string_view text, bool keep_line_ends) {
    size_t from = 0;  // the start of the run not yet appended
    for (size_t i = 0; i < text.size();) {
        size_t length = unsafe_at(text, i, keep_line_ends);
        if (length == 0) {
            i += safe_length(text, i);
            continue;
        }
        out.append(text.substr(from, i - from));
        out.push_back('?');
        i += length;
        from = i;
    }
    out.append(text.substr(from));
}
