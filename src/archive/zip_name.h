// The fields of a ZIP header that name a member: the stored name, the UTF-8
// flag and the extra field, read the same way in local and central headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
void zip_member_name_read(std::string_view stored, uint16_t flags, const unsigned char* extra,
                          size_t extra_length, std::string& name, std::string& path);

// The bytes at p, eight of them, with the high bit set in those that are 0
// or 0x80 and above: a zero byte less one has it, no byte from 1 to 0x7F
// less one has.
inline uint64_t zip_odd_bytes(const char* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    return word | (word - 0x0101010101010101ull);
}

// true when text holds neither a NUL nor a byte of 0x80 or above, tested
// eight bytes at a time, words that overlap where the length asks for it: such
// a name is read as it stands, and nearly every member of a JAR has one.
inline bool zip_plain_text(std::string_view text) {
    const char* p = text.data();
    size_t n = text.size();
    if (n < 8) {
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(p[i]);
            if (c == 0 || c >= 0x80) return false;
        }
        return true;
    }
    uint64_t odd = zip_odd_bytes(p) | zip_odd_bytes(p + n - 8);
    if (n > 16) {
        odd |= zip_odd_bytes(p + 8) | zip_odd_bytes(p + n - 16);
        for (size_t i = 16; i + 16 < n; i += 8) odd |= zip_odd_bytes(p + i);
    }
    return (odd & 0x8080808080808080ull) == 0;
}

// path set to text, and name to its part after the last "/".
inline void zip_set_path(std::string_view text, std::string& name, std::string& path) {
    path.assign(text);
    // memrchr: the deep paths of class files make this search a cost of its own.
    const void* slash = memrchr(text.data(), '/', text.size());
    if (slash != nullptr) text.remove_prefix(static_cast<const char*>(slash) - text.data() + 1);
    name.assign(text);
}

// zip_member_name_read, with the names that need no reading done in place.
inline void zip_member_name(std::string_view stored, uint16_t flags, const unsigned char* extra,
                            size_t extra_length, std::string& name, std::string& path) {
    if (extra_length == 0 && zip_plain_text(stored)) {
        zip_set_path(stored, name, path);
        return;
    }
    zip_member_name_read(stored, flags, extra, extra_length, name, path);
}
