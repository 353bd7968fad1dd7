// OSC 8 links to host paths, encoded as ls --hyperlink encodes them.
#include "listing/hyperlink.h"

namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

void append_percent_encoded(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c) || c == '/') {
            out.push_back(ch);
            continue;
        }
        out.push_back('%');
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
}

void append_link_start(std::string& out, std::string_view machine, std::string_view host_path) {
    out += "\x1b]8;;file://";
    append_percent_encoded(out, machine);
    append_percent_encoded(out, host_path);
    out += '\a';
}

void append_link_end(std::string& out) {
    out += "\x1b]8;;\a";
}
