#include "archive/zip_name.h"

#include <array>
#include <cstring>

#include "archive/cp437.h"
#include "archive/source_reader.h"
#include "base/utf8.h"

namespace {

// Info-ZIP's Unicode Path field: a version byte (1), the CRC-32 of the name
// the header stores, then the name in UTF-8. A tool that renamed the member
// without knowing the field leaves a CRC that no longer matches.
constexpr uint16_t unicode_path_id = 0x7075;
enum { unicode_path_version = 1, unicode_path_head = 5 };

constexpr std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crc_bytes = crc_table();

// The text up to its first NUL.
std::string_view before_nul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// true with text set to the Unicode Path field's name when the extra field
// holds one that belongs to stored and reads as UTF-8.
bool unicode_path(std::string_view stored, const unsigned char* extra, size_t extra_length,
                  std::string_view& text) {
    const unsigned char* data = nullptr;
    size_t length = 0;
    if (!zip_extra_find(extra, extra_length, unicode_path_id, data, length)) return false;
    if (length <= unicode_path_head || data[0] != unicode_path_version) return false;
    if (get_le32(data + 1) != zip_crc32(stored)) return false;
    std::string_view name = before_nul(std::string_view(
        reinterpret_cast<const char*>(data + unicode_path_head), length - unicode_path_head));
    if (name.empty() || !utf8_valid(name)) return false;
    text = name;
    return true;
}

}  // namespace

bool zip_extra_find(const unsigned char* extra, size_t length, uint16_t id,
                    const unsigned char*& data, size_t& data_length) {
    size_t at = 0;
    while (length - at >= 4) {
        uint16_t record_id = get_le16(extra + at);
        size_t record_length = get_le16(extra + at + 2);
        at += 4;
        if (record_length > length - at) return false;
        if (record_id == id) {
            data = extra + at;
            data_length = record_length;
            return true;
        }
        at += record_length;
    }
    return false;
}

uint32_t zip_crc32(std::string_view bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (char byte : bytes) c = crc_bytes[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void zip_member_name_read(std::string_view stored, uint16_t flags, const unsigned char* extra,
                          size_t extra_length, std::string& name, std::string& path) {
    std::string_view text = before_nul(stored);
    std::string_view unicode;
    if (extra_length > 0 && unicode_path(stored, extra, extra_length, unicode)) {
        zip_set_path(unicode, name, path);
    } else if ((flags & zip_flag_utf8) == 0 && !is_ascii(text) && !utf8_valid(text)) {
        std::string converted;
        cp437_to_utf8(text, converted);
        zip_set_path(converted, name, path);
    } else {
        zip_set_path(text, name, path);
    }
}
