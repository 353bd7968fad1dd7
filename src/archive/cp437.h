// Code page 437, the character set of names that DOS and Windows tools write
// into archives, read as UTF-8.
#pragma once

#include <string>
#include <string_view>

// Replaces out with text read as code page 437: bytes below 0x80 stand for
// themselves, every other byte for the character the code page gives it.
// Every byte string is valid in the code page, so nothing fails.
void cp437_to_utf8(std::string_view text, std::string& out);
