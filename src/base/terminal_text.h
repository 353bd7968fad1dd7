// Texts as a terminal may show them: no byte of a name, a path, an argument or
// a profile value may move the cursor or rewrite the screen, so control
// characters show as "?", as ls shows them, and so does each byte that
// belongs to no valid UTF-8 sequence (a terminal would guess at it, and some
// take 0x80-0x9F alone as controls). Files and pipes keep every byte as stored.
#pragma once

#include <string>
#include <string_view>

// Whether text holds a byte a terminal must not get as it stands: a control
// character (0x01-0x1F, 0x7F, or U+0080-U+009F, the UTF-8 sequences C2 80 to
// C2 9F) or a byte outside a valid UTF-8 sequence. With keep_line_ends, "\r"
// and "\n" count as safe.
bool unsafe_on_terminal(std::string_view text, bool keep_line_ends = false);

// Appends text to out with each such character, and each such byte, replaced
// by one "?"; with keep_line_ends, "\r" and "\n" go out as they are.
void append_terminal_safe(std::string& out, std::string_view text, bool keep_line_ends = false);
