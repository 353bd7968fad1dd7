// Code page 437 against the C library's own converter, and a few characters
// by hand.
#include "archive/cp437.h"

#include <gtest/gtest.h>

#include "host/charset.h"

namespace {

TEST(cp437, reads_names_of_dos_tools) {
    const struct {
        const char* stored;
        const char* utf8;
    } cases[] = {
        // Code page 437 bytes in octal where a letter follows.
        {"\201ber.txt", "über.txt"},
        {"\232BER", "ÜBER"},
        {"\xE1\x9E\xFF", "ß₧\u00A0"},  // the last a no-break space
        {"plain/ascii.txt", "plain/ascii.txt"},
        {"", ""},
    };
    std::string out = "left over";
    for (const auto& c : cases) {
        cp437_to_utf8(c.stored, out);
        EXPECT_EQ(out, c.utf8) << c.stored;
    }
}

TEST(cp437, agrees_with_the_c_library) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
    charset_converter iconv_cp437{"CP437"};
    std::string want;
    bool converted = charset_to_utf8(iconv_cp437, all, want);
    charset_converter_close(iconv_cp437);
    if (!converted) GTEST_SKIP() << "the C library has no CP437 converter";
    std::string got;
    cp437_to_utf8(all, got);
    EXPECT_EQ(got, want);
}

}  // namespace
