// ZIP archives as downloads and Windows tools leave them: a file cut short
// lists the members before the cut; names from the Unicode Path field and
// from code page 437 are found by patterns in any case.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive_writer.h"
#include "vek_env.h"

namespace {

std::string le16(uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// A Unicode Path extra field naming unicode, for the stored name whose CRC-32 is crc.
std::string unicode_path(uint32_t crc, const std::string& unicode) {
    std::string data = std::string(1, '\1') + le16(static_cast<uint16_t>(crc)) +
                       le16(static_cast<uint16_t>(crc >> 16)) + unicode;
    return le16(0x7075) + le16(static_cast<uint16_t>(data.size())) + data;
}

TEST(zip_cut_names, a_cut_download_and_names_of_other_tools) {
    vek_env env;
    env.map_drive('E', "e");
    zip_spec project;
    project.members = {zip_file("proj/README", std::string(120, 'r')),
                       zip_file("proj/src/main.c", std::string(200, 'c')),
                       zip_file("proj/src/util.c", std::string(5000, 'u'))};
    // Cut in the second member's data, as head -c 400 leaves it: the third
    // member's header is gone.
    env.file_with("e/DL/PROJ.ZIP", write_zip(project).substr(0, 400));

    zip_spec names;
    zip_member_spec unicode = zip_file("fallback.txt", "u");
    unicode.extra = unicode_path(0x207A5554, "docs/\u00dcbung.txt");  // CRC-32 of fallback.txt
    zip_member_spec renamed = zip_file("renamed.txt", "r");
    renamed.extra = unicode.extra;  // the field of the name before, left behind
    names.members = {unicode, renamed, zip_file("DOS\\\201ber.txt", "dos")};
    std::string names_bytes = write_zip(names);
    env.file_with("e/DL/NAMES.ZIP", names_bytes);

    run_result r = env.run({"/IC", "E:\\DL\\*"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = split_lines(r.out);
    std::sort(lines.begin(), lines.end());
    const std::string line = " 03/15/95 14:02:08 ---- E:\\DL\\";
    std::vector<std::string> want = {
        "     " + std::to_string(names_bytes.size()) + line + "NAMES.ZIP",
        "       1" + line + "NAMES.ZIP\\\\\u00dcbung.txt",
        "       1" + line + "NAMES.ZIP\\\\renamed.txt",
        "       3" + line + "NAMES.ZIP\\\\DOS\\\u00fcber.txt",
        "     400" + line + "PROJ.ZIP",
        "     120" + line + "PROJ.ZIP\\\\README",
        "     200" + line + "PROJ.ZIP\\\\main.c",
    };
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines, want);

    // Found by a pattern in the other case; $M gives the path the name stands for.
    r = env.run({"/IC", "E:\\DL\\*\u00dc*", "/OF$M"});
    EXPECT_EQ(r.status, 0);
    lines = split_lines(r.out);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"DOS\\\u00fcber.txt", "docs/\u00dcbung.txt"}));
}

}  // namespace
