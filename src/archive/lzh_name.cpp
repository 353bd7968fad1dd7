#include "archive/lzh_name.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace {

bool shift_jis_lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool shift_jis_trail(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// The name after the last "\" of a Shift-JIS path, its single-byte letters
// upper-cased, and the path with "/" for each "\", walking whole characters:
// a lead byte with a byte that can follow it is one character, any other byte
// stands alone.
void shift_jis_name(std::string_view stored, std::string& name, std::string& path) {
    name.clear();
    path.clear();
    for (size_t i = 0; i < stored.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(stored[i]);
        if (shift_jis_lead(c) && i + 1 < stored.size() &&
            shift_jis_trail(static_cast<unsigned char>(stored[i + 1]))) {
            name += stored[i];
            path += stored[i];
            ++i;
            name += stored[i];
            path += stored[i];
        } else if (c == '\\') {
            name.clear();
            path += '/';
        } else {
            name += ascii_upper(static_cast<char>(c));
            path += static_cast<char>(c);
        }
    }
}

// The text after the last "\" of a path in which no byte of a multi-byte
// character is a "\" or a letter, a to z upper-cased; and the path with "/"
// for each "\".
void name_after_backslash(std::string_view stored, std::string& name, std::string& path) {
    size_t cut = stored.rfind('\\');
    name.assign(cut == std::string_view::npos ? stored : stored.substr(cut + 1));
    upper_case_in_place(name);
    path.assign(stored);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
}

}  // namespace

void lzh_member_name(std::string_view stored, charset_converter& cp932, std::string& name,
                     std::string& path) {
    // No byte of a UTF-8 sequence is a "\" or a letter, and code page 932
    // gives "\" and the letters their ASCII codes.
    if (utf8_valid(stored)) {
        name_after_backslash(stored, name, path);
        return;
    }
    std::string converted;
    if (charset_to_utf8(cp932, stored, converted)) {
        name_after_backslash(converted, name, path);
    } else if (cp932.unavailable) {
        // No converter: the bytes are kept, read as the Shift-JIS they most
        // likely are.
        shift_jis_name(stored, name, path);
    } else {
        // Neither UTF-8 nor Shift-JIS: every byte is a character of its own.
        name_after_backslash(stored, name, path);
    }
}
