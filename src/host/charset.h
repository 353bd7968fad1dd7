// Conversion of names in a legacy character set to UTF-8, through the C
// library's iconv.
#pragma once

#include <cstddef>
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

// Loads, once for the process, the C library's converters from these
// character sets to UTF-8 and the UTF-8 character type (host_utf8_scope):
// they are read from the system's files at their first use, which on a
// reading thread may come when every descriptor is taken. Held until the
// process ends, they are then found without opening a file. Called before
// the threads that convert start, from one thread at a time.
void charset_preload(const char* const* charsets, size_t count);
