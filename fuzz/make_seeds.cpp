// Writes the seed corpora of the archive fuzz targets: small archives that
// reach each path of the readers. Usage: make_seeds CORPUS_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive_writer.h"

namespace fs = std::filesystem;

namespace {

void put(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

void zip_seeds(const fs::path& dir) {
    zip_spec plain;
    plain.members = {zip_file("README.TXT", "hello"), zip_file("docs/", ""),
                     zip_file("docs/Manual.txt", "0123456789")};
    put(dir, "plain.zip", write_zip(plain));

    zip_spec extras = plain;
    extras.members[0].extra = std::string("\x55\x54\x05\x00\x03\x01\x02\x03\x04", 9);
    extras.members[2].comment = "member comment";
    extras.comment = "archive comment";
    put(dir, "extras.zip", write_zip(extras));

    zip_spec zip64 = plain;
    zip64.zip64_end = true;
    zip64.members[2].zip64_size = true;
    zip64.members[2].uncompressed = 6ull << 30;
    put(dir, "zip64.zip", write_zip(zip64));

    put(dir, "empty.zip", write_zip(zip_spec{}));

    // Bytes in front, as a self-extracting archive has them: the directory is
    // found by its size before the end record.
    put(dir, "prefixed.zip", "#!/bin/sh\nexit 0\n" + write_zip(extras));

    // An archive comment said to be longer than the file holds.
    std::string cut = write_zip(extras);
    cut[cut.size() - std::string("archive comment").size() - 2] = '\x7F';
    put(dir, "comment_past_end.zip", cut);
}

lzh_member_spec lzh_member(int level, const std::string& name, const std::string& data) {
    lzh_member_spec m;
    m.level = level;
    if (level == 2) {
        m.ext.push_back(lzh_name_ext(name));
    } else {
        m.name = name;
    }
    m.data = data;
    m.original_size = static_cast<uint32_t>(data.size());
    return m;
}

void lzh_seeds(const fs::path& dir) {
    lzh_member_spec zero = lzh_member(0, "DOCS\\readme.txt", "hello");
    lzh_member_spec one = lzh_member(1, "a.txt", "abc");
    one.ext = {lzh_directory_ext("docs\\sub\\"), {0x40, std::string("\x20\x00", 2)}};
    lzh_member_spec two = lzh_member(2, "b.txt", "zz");
    two.ext.push_back(lzh_directory_ext("x\\"));
    two.ext.push_back({0x00, std::string("\x12\x34", 2)});
    two.unix_time = 800000000;
    put(dir, "levels.lzh", write_lzh({zero, one, two}));

    lzh_member_spec directory = lzh_member(1, "", "");
    directory.method = "-lhd-";
    directory.ext = {lzh_directory_ext("docs\\")};
    put(dir, "directory.lzh", write_lzh({directory}, false));

    lzh_member_spec unknown = lzh_member(2, "c.txt", "c");
    unknown.ext.push_back({0x54, "1234"});
    put(dir, "unknown_type.lzh", write_lzh({zero, unknown}));

    // Names in Shift-JIS (表 95 5C, ツ 83 63), one in a file-name extended
    // header of level 1 beside a short base name, and a level-0 header
    // without a CRC.
    lzh_member_spec shift_jis = lzh_member(0, "\x95\x5C\\\x83\x63.txt", "sj");
    lzh_member_spec long_name = lzh_member(1, "LONGNA~1.TXT", "ln");
    long_name.ext = {{0x00, std::string("\x12\x34", 2)},
                     lzh_name_ext("long name \x95\x5C.txt"),
                     {0x02, std::string("\x83\x5C\xFF", 3)}};
    std::string no_crc = write_lzh({lzh_member(0, "old.txt", "")}, false);
    no_crc[0] = static_cast<char>(no_crc[0] - 2);
    no_crc.erase(no_crc.size() - 2);
    put(dir, "shift_jis.lzh", write_lzh({shift_jis, long_name}, false) + no_crc + '\0');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds CORPUS_DIR\n");
        return 2;
    }
    fs::path corpus = argv[1];
    zip_seeds(corpus / "zip_reader_fuzz");
    lzh_seeds(corpus / "lzh_reader_fuzz");
    return 0;
}
