// Conversion of names in a legacy character set to UTF-8, through the C
// library's iconv.
#pragma once

#include <string>
#include <string_view>

// One conversion from a named character set to UTF-8. The descriptor is opened
// at the first conversion and belongs to whoever holds the converter, who
// closes it with charset_converter_close; it is used by one thread at a time.
struct charset_converter {
    const char* charset = nullptr;  // the source character set, as iconv names it
    void* handle = nullptr;         // the iconv descriptor once open
    bool unavailable = false;       // the C library has no such converter
};

// true with out holding text converted to UTF-8; false, out unchanged, when
// the converter cannot be opened or text is not valid in the character set.
bool charset_to_utf8(charset_converter& converter, std::string_view text, std::string& out);

void charset_converter_close(charset_converter& converter);
