// Writes the seed corpora of the archive fuzz targets: small archives that
// reach each path of the readers, written by the test writers and libarchive.
// Usage: make_seeds CORPUS_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive_writer.h"
#include "format_writer.h"
#include "libarchive_writer.h"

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

    // Cut short before its directory: the local headers, sizes after the
    // data in descriptors of both widths.
    zip_spec streamed = plain;
    streamed.members[0].descriptor = true;
    streamed.members[2].descriptor = true;
    streamed.members[2].zip64_size = true;
    streamed.members[2].uncompressed = 6ull << 30;
    std::string streamed_bytes = write_zip(streamed);
    put(dir, "cut_streamed.zip", streamed_bytes.substr(0, streamed_bytes.find("PK\x01\x02")));

    // Names from a Unicode Path field (0x207A5554 is the CRC-32 of
    // "fallback.txt") and from code page 437, in both headers.
    zip_spec names;
    zip_member_spec unicode = zip_file("fallback.txt", "u");
    unicode.extra = std::string("\x75\x70\x0F\x00\x01\x54\x55\x7A\x20", 9) + "\303\234bung.txt";
    unicode.local_extra = unicode.extra;
    names.members = {unicode, zip_file("dos/\201ber.txt", "d")};
    put(dir, "names.zip", write_zip(names));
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

// A directory, a file in it, a link and a dot-file, written by libarchive;
// only the files for a format that holds nothing else (ar).
std::string libarchive_bytes(libarchive_set_fn format, libarchive_set_fn filter,
                             bool files_only = false) {
    std::vector<libarchive_entry_spec> entries = {
        {"docs", AE_IFDIR},
        {"docs/readme.txt", AE_IFREG, "hello"},
        {"docs/link", AE_IFLNK, "", 981173106, "readme.txt"},
        {".profile", AE_IFREG, "PATH=/bin"},
    };
    if (files_only) std::erase_if(entries, [](const auto& e) { return e.type != AE_IFREG; });
    return write_with_libarchive(format, filter, entries);
}

// The seeds of libarchive_reader_fuzz: a byte that picks the format (and a
// batch of one, or of three), then the archive.
void libarchive_seeds(const fs::path& dir) {
    enum { tar = 0, cpio = 3, rar = 4, ar = 6, rpm = 7, batch_three = 2 << 3 };
    auto seed = [&](const char* name, int selector, const std::string& bytes) {
        put(dir, name, std::string(1, static_cast<char>(selector)) + bytes);
    };
    seed("pax.tar", tar, libarchive_bytes(archive_write_set_format_pax_restricted, nullptr));
    seed("gnu.tar.gz", tar | batch_three,
         libarchive_bytes(archive_write_set_format_gnutar, archive_write_add_filter_gzip));
    seed("ustar.tar.xz", tar,
         libarchive_bytes(archive_write_set_format_ustar, archive_write_add_filter_xz));
    std::string newc = libarchive_bytes(archive_write_set_format_cpio_newc, nullptr);
    seed("newc.cpio", cpio | batch_three, newc);
    seed("odc.cpio", cpio, libarchive_bytes(archive_write_set_format_cpio, nullptr));
    seed("a.ar", ar, libarchive_bytes(archive_write_set_format_ar_svr4, nullptr, true));
    seed("a.rpm", rpm, wrap_rpm(newc));
    seed("a.rar", rar,
         write_rar({{"docs", "", true, 0x2A43, 0x20A3},
                    {"docs\\readme.txt", "hello", false, 0x2A43, 0x20A3},
                    {".profile", "PATH=/bin", false, 0x2A43, 0x20A3}}));
}

// The seeds of sevenz_reader_fuzz: a byte asking for the CRCs to be put
// right (its low bit) and for reads of at most that byte's upper bits (0:
// whole), then the archive.
void sevenz_seeds(const fs::path& dir) {
    auto seed = [&](const char* name, int selector, const std::string& bytes) {
        put(dir, name, std::string(1, static_cast<char>(selector)) + bytes);
    };
    // libarchive packs its header with LZMA.
    seed("libarchive.7z", 1, libarchive_bytes(archive_write_set_format_7zip, nullptr));
    seed("plain_header.7z", 1, wrap_7z(sevenz_two_files_header(), "abcdefg"));
    seed("short_reads.7z", 1 | (5 << 1), wrap_7z(sevenz_two_files_header(), "abcdefg"));
    seed("empty.7z", 0, wrap_7z(""));
}

// The seeds of nested_reading_fuzz: a byte that picks the outer archive's
// type by its row in the types table (0 ZIP, 1 LZH, 22 TAR, 32 7Z, 38 DEB),
// then the archive, whose members are archives in turn.
void nested_seeds(const fs::path& dir) {
    enum { zip = 0, lzh = 1, tar = 22, seven_zip = 32, deb = 38 };
    auto seed = [&](const char* name, int selector, const std::string& bytes) {
        put(dir, name, std::string(1, static_cast<char>(selector)) + bytes);
    };
    zip_spec inner;
    inner.members = {zip_file("d/deep.txt", "deep")};
    std::string tarball =
        write_with_libarchive(archive_write_set_format_ustar, archive_write_add_filter_gzip,
                              {{"in.zip", AE_IFREG, write_zip(inner)}, {"b.txt", AE_IFREG, "b"}});
    zip_spec outer;
    outer.members = {zip_file("mid.tar.gz", tarball), zip_file("z.txt", "z")};
    seed("zip_tgz_zip.zip", zip, write_zip(outer));
    seed("tar_zip.tar", tar,
         write_with_libarchive(archive_write_set_format_ustar, nullptr,
                               {{"in.zip", AE_IFREG, write_zip(inner)}}));
    std::string data =
        write_with_libarchive(archive_write_set_format_gnutar, archive_write_add_filter_xz,
                              {{"./usr/bin/ls", AE_IFREG, "elf"}});
    seed("x.deb", deb,
         write_with_libarchive(
             archive_write_set_format_ar_svr4, nullptr,
             {{"debian-binary", AE_IFREG, "2.0\n"}, {"data.tar.xz", AE_IFREG, data}}));
    std::string bomb = write_zip(inner);
    for (int level = 0; level < 4; ++level) {
        zip_spec wrap;
        wrap.members = {zip_file("bomb.zip", bomb)};
        bomb = write_zip(wrap);
    }
    seed("bomb.zip", zip, bomb);
    // Stored members under each header level, and one no reader decodes.
    std::vector<lzh_member_spec> lzh_members = {
        lzh_member(0, "in.zip", write_zip(inner)), lzh_member(1, "mid.tar.gz", tarball),
        lzh_member(2, "lz4.zip", write_zip(inner)), lzh_member(2, "lh5.zip", write_zip(inner))};
    lzh_members[2].method = "-lz4-";
    lzh_members[3].method = "-lh5-";
    seed("zip_tgz.lzh", lzh, write_lzh(lzh_members));
    // One solid LZMA folder, the archives after a file.
    seed("solid.7z", seven_zip,
         write_with_libarchive(archive_write_set_format_7zip, nullptr,
                               {{"a.txt", AE_IFREG, "aaaa"},
                                {"mid.tar.gz", AE_IFREG, tarball},
                                {"in.zip", AE_IFREG, write_zip(inner)}}));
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
    libarchive_seeds(corpus / "libarchive_reader_fuzz");
    sevenz_seeds(corpus / "sevenz_reader_fuzz");
    nested_seeds(corpus / "nested_reading_fuzz");
    return 0;
}
