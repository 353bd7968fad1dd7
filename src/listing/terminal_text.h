// Names and paths as a terminal may show them: no byte of a name may move the
// cursor or rewrite the screen, so control characters show as "?", as ls
// shows them. Listings into files and pipes keep every byte as stored.
#pragma once

#include <string>
#include <string_view>

// Whether text holds a control character: a byte 0x01-0x1F or 0x7F, or
// U+0080-U+009F (the UTF-8 sequences C2 80 to C2 9F).
bool has_control_characters(std::string_view text);

// Appends text to out with each control character replaced by one "?".
void append_terminal_safe(std::string& out, std::string_view text);
