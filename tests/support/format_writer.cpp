#include "format_writer.h"

namespace {

uint32_t crc32_of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put_le(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put_be(std::string& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One RAR block: the low half of the CRC-32 of type, flags, size and body first.
std::string rar_block(unsigned char type, uint16_t flags, const std::string& body) {
    std::string rest;
    rest += static_cast<char>(type);
    put_le(rest, flags, 2);
    put_le(rest, static_cast<uint32_t>(7 + body.size()), 2);
    rest += body;
    std::string block;
    put_le(block, crc32_of(rest) & 0xFFFF, 2);
    return block + rest;
}

}  // namespace

std::string write_rar(const std::vector<rar_member_spec>& members) {
    std::string out("Rar!\x1A\x07\x00", 7);
    out += rar_block(0x73, 0, std::string(6, '\0'));
    for (const rar_member_spec& m : members) {
        std::string body;
        put_le(body, static_cast<uint32_t>(m.data.size()), 4);  // packed size
        put_le(body, static_cast<uint32_t>(m.data.size()), 4);  // unpacked size
        body += '\0';                                           // made on MS-DOS
        put_le(body, crc32_of(m.data), 4);
        put_le(body, m.time, 2);
        put_le(body, m.date, 2);
        body += static_cast<char>(29);    // version needed: 2.9
        body += static_cast<char>(0x30);  // stored
        put_le(body, static_cast<uint32_t>(m.name.size()), 2);
        put_le(body, m.directory ? 0x10 : 0x20, 4);  // MS-DOS attributes
        body += m.name;
        // 0x8000: a packed size follows the header; 0xE0: a directory.
        out += rar_block(0x74, m.directory ? 0x80E0 : 0x8000, body) + m.data;
    }
    out += rar_block(0x7B, 0x4000, "");
    return out;
}

std::string wrap_rpm(const std::string& payload) {
    std::string out("\xED\xAB\xEE\xDB\x03\x00", 6);
    put_be(out, 0, 2);  // a binary package
    put_be(out, 1, 2);  // architecture
    std::string name = "vek-test";
    name.resize(66, '\0');
    out += name;
    put_be(out, 1, 2);  // operating system
    put_be(out, 5, 2);  // the signature is a header
    out += std::string(16, '\0');
    for (int header = 0; header < 2; ++header) {
        out += std::string("\x8E\xAD\xE8\x01\0\0\0\0", 8);
        put_be(out, 0, 4);  // index entries
        put_be(out, 0, 4);  // bytes of data
    }
    return out + payload;
}

std::string wrap_7z(const std::string& header, const std::string& packed) {
    std::string fields;
    put_le(fields, static_cast<uint32_t>(packed.size()), 4);
    put_le(fields, 0, 4);
    put_le(fields, static_cast<uint32_t>(header.size()), 4);
    put_le(fields, 0, 4);
    put_le(fields, crc32_of(header), 4);
    std::string out("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    put_le(out, crc32_of(fields), 4);
    return out + fields + packed + header;
}

namespace {

// UTF-16LE of an ASCII name, and its NUL.
std::string utf16_name(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out + std::string(2, '\0');
}

}  // namespace

std::string sevenz_two_files_header(const std::string& file_count) {
    std::string names = std::string(1, '\0') + utf16_name("a/x.txt") + utf16_name("y");
    return std::string("\x01\x04", 2) +
           // pack info: position 0, one stream of 7 bytes
           std::string("\x06\x00\x01\x09\x07\x00", 6) +
           // one folder: one coder, method 00 (copy), putting out 7 bytes
           std::string("\x07\x0B\x01\x00\x01\x01\x00\x0C\x07\x00", 10) +
           // two streams in it: 3 bytes, then the rest; the end of the streams
           std::string("\x08\x0D\x02\x09\x03\x00\x00", 7) +
           // the files: their names; the end of the files and of the header
           "\x05" + file_count + "\x11" + static_cast<char>(names.size()) + names +
           std::string("\x00\x00", 2);
}
