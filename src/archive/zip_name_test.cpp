// ZIP member names: the Unicode Path extra field, code page 437 for names
// that are neither flagged nor valid UTF-8, and the CRC-32 that ties the two
// names together.
#include "archive/zip_name.h"

#include <gtest/gtest.h>

#include "archive/zip_reader.h"
#include "archive_writer.h"
#include "member_log.h"

namespace {

// Low byte first, whatever the host's order: 0x7075 becomes 0x75, 0x70.
std::string le16(uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string le32(uint32_t v) {
    return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16));
}

// An extra field record of type id.
std::string extra_record(uint16_t id, const std::string& data) {
    // The length field has 16 bits, so data must stay within 65,535 bytes for the record to
    // describe itself.
    return le16(id) + le16(static_cast<uint16_t>(data.size())) + data;
}

// A Unicode Path field for the stored name stored_for, naming unicode.
std::string unicode_path(const std::string& stored_for, const std::string& unicode,
                         char version = 1) {
    // The CRC is that of stored_for, which need not be the member's name: passing another name
    // makes the field of a member renamed since.
    return extra_record(0x7075, std::string(1, version) + le32(zip_crc32(stored_for)) + unicode);
}

const std::string ubung = "Übung.txt";

TEST(zip_name, crc32_of_the_zip_format) {
    // Without bytes the starting value meets the final inversion unchanged, which gives 0.
    EXPECT_EQ(zip_crc32(""), 0u);
    // The usual check value of this CRC, so the table is tested against something other than
    // itself.
    EXPECT_EQ(zip_crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(zip_crc32("fallback.txt"), 0x207A5554u);
}

// Below 8 bytes the text is tested byte by byte, up to 16 by two words, above that by four. The
// loop over the middle first runs at 33 bytes and first runs twice at 41, hence the last length.
TEST(zip_name, plain_text_finds_a_nul_or_high_byte_anywhere) {
    // Every length the overlapping words cover differently, every place.
    for (size_t n = 0; n <= 41; ++n) {
        std::string text(n, 'a');
        EXPECT_TRUE(zip_plain_text(text)) << n;
        for (size_t at = 0; at < n; ++at) {
            for (char odd : {'\0', '\x80', '\xFF'}) {
                std::string t = text;
                t[at] = odd;
                EXPECT_FALSE(zip_plain_text(t)) << n << " at " << at;
            }
            // 0x01 and 0x7F are the ends of the accepted range: less one, neither has its high bit
            // set.
            for (char plain : {'\x01', '\x7F', '/'}) {
                std::string t = text;
                t[at] = plain;
                EXPECT_TRUE(zip_plain_text(t)) << n << " at " << at;
            }
        }
    }
}

// Rows with plain text and no extra field are named in place, the others by zip_member_name_read.
// In the row cut by the field's end, 12 bytes leave 8 after the record's head, while its length
// says 15 (5 and the 10 bytes of the name), so the record is not found.
TEST(zip_name, names_from_the_stored_bytes_the_flag_and_the_extra_field) {
    // A record of another type: the search has to step over its 4 + 5 bytes to reach the one
    // behind it.
    const std::string time_field = extra_record(0x5455, std::string("\x03\x01\x02\x03\x04", 5));
    const struct {
        const char* what;
        std::string stored;
        uint16_t flags;
        std::string extra;
        std::string path;  // as listed in $M; the name is its part after the last "/"
    } cases[] = {
        {"plain ASCII", "docs/a.txt", 0, "", "docs/a.txt"},
        {"code page 437", "d\x8Er/\201ber.txt", 0, "", "dÄr/über.txt"},
        {"valid UTF-8 without the flag", "caf\xC3\xA9.txt", 0, "", "caf\xC3\xA9.txt"},
        {"flagged UTF-8 that is not", "bad\x81.txt", zip_flag_utf8, "", "bad\x81.txt"},
        {"cut at a NUL before conversion", std::string("a\x81\0b", 4), 0, "", "a\xC3\xBC"},
        {"Unicode Path", "x/fallback.txt", 0, unicode_path("x/fallback.txt", "x/" + ubung),
         "x/" + ubung},
        {"Unicode Path after another field", "fallback.txt", 0,
         time_field + unicode_path("fallback.txt", ubung), ubung},
        {"Unicode Path over code page 437", "\232bung.txt", 0,
         unicode_path("\232bung.txt", "ÜBUNG.txt"), "ÜBUNG.txt"},
        {"Unicode Path of a renamed member", "renamed.txt", 0, unicode_path("fallback.txt", ubung),
         "renamed.txt"},
        {"Unicode Path of another version", "fallback.txt", 0,
         unicode_path("fallback.txt", ubung, 2), "fallback.txt"},
        {"Unicode Path that is not UTF-8", "fallback.txt", 0,
         unicode_path("fallback.txt", "\377bung"), "fallback.txt"},
        {"Unicode Path without a name", "fallback.txt", 0, unicode_path("fallback.txt", ""),
         "fallback.txt"},
        {"Unicode Path cut by the field's end", "fallback.txt", 0,
         unicode_path("fallback.txt", ubung).substr(0, 12), "fallback.txt"},
        {"a mismatched CRC, code page 437 after all", "\201ber.txt", 0,
         unicode_path("other", ubung), "über.txt"},
    };
    for (const auto& c : cases) {
        // Both strings start out filled, so a call that appended to one or left it unset would
        // show.
        std::string name = "left over";
        std::string path = "left over";
        zip_member_name(c.stored, c.flags, reinterpret_cast<const unsigned char*>(c.extra.data()),
                        c.extra.size(), name, path);
        EXPECT_EQ(path, c.path) << c.what;
        // Without a slash rfind gives npos, and npos + 1 is 0: the whole path is the name.
        EXPECT_EQ(name, c.path.substr(c.path.rfind('/') + 1)) << c.what;
    }
}

TEST(zip_name, the_reader_names_members_from_either_header) {
    zip_spec spec;
    zip_member_spec unicode = zip_file("fallback.txt", "u");
    unicode.extra = unicode_path("fallback.txt", ubung);
    // The field goes into both headers, since the two listings below read one kind each and must
    // agree.
    unicode.local_extra = unicode.extra;
    // Keeps the field made for fallback.txt, whose CRC no longer fits the new name, so the stored
    // name is expected.
    zip_member_spec renamed = unicode;
    renamed.name = "renamed.txt";
    zip_member_spec dos = zip_file("DOS/\201ber.txt", "d");
    zip_member_spec flagged = zip_file("bad\x81.txt", "f");
    // With the flag set the byte 0x81 stays as stored; in the member before, without it, the same
    // byte is read as code page 437.
    flagged.flags = zip_flag_utf8;
    spec.members = {unicode, renamed, dos, flagged};
    const std::vector<std::string> want = {ubung, "renamed.txt", "über.txt", "bad\x81.txt"};
    std::string bytes = write_zip(spec);
    EXPECT_EQ(names_of(list_members(read_zip_directory, bytes)), want);
    // Without its end record the archive is read from its local headers.
    std::string cut = bytes.substr(0, bytes.find("PK\x01\x02"));
    // The cut falls at the first central header, so local headers and data are all that remains.
    EXPECT_EQ(names_of(list_members(read_zip_directory, cut)), want);
}

}  // namespace
