// Names as terminal links (OSC 8): a terminal that knows them opens the file
// on a click; one that does not shows the name alone.
#pragma once

#include <string>
#include <string_view>

// Appends the link's start for the host path on the named machine:
// ESC ] 8 ; ; file://HOST/PATH BEL, the path percent-encoded.
void append_link_start(std::string& out, std::string_view machine, std::string_view host_path);

// Appends the link's end: ESC ] 8 ; ; BEL.
void append_link_end(std::string& out);

// Appends text with every byte but the unreserved ones of a URI (letters,
// digits, "-", ".", "_", "~") and "/" written as %XX.
void append_percent_encoded(std::string& out, std::string_view text);
