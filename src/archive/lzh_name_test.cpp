// LZH member names without a converter: the bytes of a Shift-JIS name are
// kept and still read as whole characters.
#include "archive/lzh_name.h"

#include <gtest/gtest.h>

namespace {

TEST(lzh_name, keeps_shift_jis_bytes_when_no_converter_opens) {
    charset_converter missing{"NO-SUCH-CHARSET-ANYWHERE"};
    const struct {
        const char* stored;
        const char* listed;
        const char* path;  // the $M of the member
    } cases[] = {
        // 表ツ: no cut, no upper-casing, no "/" for the second byte 0x5C
        {"docs\\\x95\x5C\x83\x63.txt", "\x95\x5C\x83\x63.TXT", "docs/\x95\x5C\x83\x63.txt"},
        {"a\\b", "B", "a/b"},
        {"caf\xC3\xA9.txt", "CAF\xC3\xA9.TXT", "caf\xC3\xA9.txt"},  // UTF-8 needs no converter
    };
    for (const auto& c : cases) {
        std::string name;
        std::string path;
        lzh_member_name(c.stored, missing, name, path);
        EXPECT_EQ(name, c.listed) << c.stored;
        EXPECT_EQ(path, c.path) << c.stored;
    }
    EXPECT_TRUE(missing.unavailable);
    charset_converter_close(missing);
}

}  // namespace
