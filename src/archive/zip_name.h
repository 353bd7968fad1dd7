// The fields of a ZIP header that name a member: the stored name, the UTF-8
// flag and the extra field, read the same way in local and central headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// General purpose flag: the stored name is UTF-8.
constexpr uint16_t zip_flag_utf8 = 1u << 11;

// true with data and data_length set to the first record of type id in the
// extra field of length bytes (a record cut by the field's end is not one);
// false when there is none.
bool zip_extra_find(const unsigned char* extra, size_t length, uint16_t id,
                    const unsigned char*& data, size_t& data_length);

// The CRC-32 of the ZIP format (polynomial 0xEDB88320) of bytes.
uint32_t zip_crc32(std::string_view bytes);

// The member's path and its name after the last "/", from the name stored in
// a header (cut at any NUL), the header's flags and its extra field (extra_length
// bytes, or none): the Unicode Path field's UTF-8 name when the field's CRC-32
// is that of the stored name; else a stored name without the UTF-8 flag that
// is not valid UTF-8, read as code page 437; else the stored bytes.
void zip_member_name(std::string_view stored, uint16_t flags, const unsigned char* extra,
                     size_t extra_length, std::string& name, std::string& path);
