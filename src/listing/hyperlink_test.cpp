// Links as ls --hyperlink writes them.
#include "listing/hyperlink.h"

#include <gtest/gtest.h>

TEST(hyperlink, host_paths_are_percent_encoded_as_ls_encodes_them) {
    const struct {
        const char* path;
        const char* encoded;
    } rows[] = {
        {"/home/me/a-b_c.d~e", "/home/me/a-b_c.d~e"},
        {"/tmp/we ird%#.txt", "/tmp/we%20ird%25%23.txt"},
        {"/x/\xc3\xa9:,;=+@!$&()[]", "/x/%c3%a9%3a%2c%3b%3d%2b%40%21%24%26%28%29%5b%5d"},
        {"/a\nb\x1b", "/a%0ab%1b"},  // no byte of a name reaches the terminal as it is
    };
    for (const auto& r : rows) {
        std::string out;
        append_percent_encoded(out, r.path);
        EXPECT_EQ(out, r.encoded) << r.path;
    }
    std::string link;
    append_link_start(link, "vm", "/t/a b");
    link += "a b";
    append_link_end(link);
    EXPECT_EQ(link, "\x1b]8;;file://vm/t/a%20b\aa b\x1b]8;;\a");
}
