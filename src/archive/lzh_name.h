// The listed name of an LZH member, from the path its headers store.
#pragma once

#include <string>
#include <string_view>

#include "host/charset.h"

// The text of stored after its last "\", with a to z upper-cased. A path that
// is valid UTF-8 is read as UTF-8; any other is read as Shift-JIS (code page
// 932), the archives' own code page, and converted to UTF-8 through cp932.
// Where the converter cannot be opened the bytes are kept, and the second byte
// of a double-byte character is neither a separator nor a letter; a path that
// is not Shift-JIS either keeps its bytes, each one a character. path receives
// the whole path read the same way, with "/" between its directories.
void lzh_member_name(std::string_view stored, charset_converter& cp932, std::string& name,
                     std::string& path);
