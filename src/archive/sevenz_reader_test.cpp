// The 7z header reader over archives written by the distribution's 7z tool
// (compared with what `7z l -slt` lists), by libarchive, and by hand where a
// header must be hostile. The 7z cases are skipped when 7z is not installed.
#include "archive/sevenz_reader.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "archive/memory_source.h"
#include "archive/sevenz_decode.h"
#include "format_writer.h"
#include "host/archive_file.h"
#include "host/clock.h"
#include "libarchive_writer.h"
#include "scoped_env.h"

namespace fs = std::filesystem;

namespace {

struct seen_member {
    std::string name;
    std::string path;
    uint64_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    bool operator==(const seen_member&) const = default;
};

void PrintTo(const seen_member& m, std::ostream* os) {
    *os << m.path << " (" << m.name << ") " << m.size << " " << m.date << " " << m.time;
}

void record(void* context, const std::string& archive_path, file_entry& member) {
    EXPECT_EQ(archive_path, "E:\\A.7Z");
    EXPECT_EQ(member.attributes, 0u);
    static_cast<std::vector<seen_member>*>(context)->push_back(
        {member.name, member.member_path, member.size, member.write_date, member.write_time});
}

std::vector<seen_member> list(const std::string& bytes, size_t read_limit = 0) {
    memory_archive archive{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           read_limit};
    archive_source source = memory_archive_source(archive);
    std::vector<seen_member> members;
    file_entry scratch;
    read_7z_header(source, "E:\\A.7Z", scratch, record, &members);
    return members;
}

uint16_t packed_date(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t packed_time(int hours, int minutes, int seconds) {
    return static_cast<uint16_t>((hours << 11) | (minutes << 5) | (seconds / 2));
}

std::vector<std::string> names_of(const std::vector<seen_member>& members) {
    std::vector<std::string> names;
    for (const seen_member& m : members) names.push_back(m.name);
    return names;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every test runs in UTC, as 7z does in them.
class sevenz_reader : public ::testing::Test {
   protected:
    void SetUp() override { pack_local_time_reset(); }
    void TearDown() override { pack_local_time_reset(); }
    scoped_env tz{"TZ", "UTC"};
};

class sevenz_tool : public sevenz_reader {
   protected:
    void SetUp() override {
        sevenz_reader::SetUp();
        if (std::system("7z i >/dev/null 2>&1") != 0) GTEST_SKIP() << "7z is not installed";
        std::random_device random;
        dir = fs::temp_directory_path() /
              ("vek-7z-" + std::to_string(random()) + "-" + std::to_string(random()));
        fs::create_directories(dir / "tree" / "docs" / "sub");
        fs::create_directories(dir / "tree" / "docs" / "empty dir");
        write("a.txt", "hello");
        write("empty", "");
        write("docs/Manual.TXT", std::string(1234, 'm'));
        write("docs/sub/deep name.txt", std::string(70000, 'd'));
        // A name beyond the Basic Multilingual Plane takes two UTF-16 units.
        write(
            "docs/Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x98\x83 \xF0\x9D\x84\x9E.txt",
            "x");
        run("cd tree && touch -d '2003-07-04 08:30:11 UTC' a.txt empty docs/sub/* && "
            "touch -d '1999-12-31 23:59:58 UTC' docs/*.* && touch -d '2030-01-02 03:04:05 UTC' "
            "docs docs/sub 'docs/empty dir'");
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
        sevenz_reader::TearDown();
    }

    void write(const std::string& rel, const std::string& content) {
        std::ofstream(dir / "tree" / rel, std::ios::binary) << content;
    }
    void run(const std::string& command) {
        std::string full =
            "cd '" + dir.string() + "' && TZ=UTC LC_ALL=C.UTF-8 " + command + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(full.c_str()), 0) << command;
    }
    // Makes name.7z of the tree with 7z's switches; its bytes.
    std::string make(const std::string& name, const std::string& switches) {
        run("cd tree && 7z a -bd -y " + switches + " ../" + name + ".7z a.txt empty docs");
        return read_file(dir / (name + ".7z"));
    }
    // The files `7z l -slt` lists, its directories left out (none when it
    // cannot open the archive).
    std::vector<seen_member> tool_list(const std::string& name) {
        std::string command = "cd '" + dir.string() + "' && TZ=UTC LC_ALL=C.UTF-8 7z l -slt " +
                              name + ".7z </dev/null >" + name + ".txt 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), -1);
        std::istringstream lines(read_file(dir / (name + ".txt")));
        std::vector<seen_member> members;
        bool in_members = false;
        seen_member m;
        bool directory = false;
        auto flush = [&] {
            if (!m.path.empty() && !directory) {
                m.name = m.path.substr(m.path.rfind('/') + 1);
                members.push_back(m);
            }
            m = {};
            directory = false;
        };
        for (std::string line; std::getline(lines, line);) {
            if (line == "----------") {
                in_members = true;
                continue;
            }
            if (!in_members) continue;
            auto value = [&](const char* key) -> const char* {
                size_t n = std::strlen(key);
                return line.compare(0, n, key) == 0 ? line.c_str() + n : nullptr;
            };
            if (const char* v = value("Path = ")) {
                flush();
                m.path = v;
            } else if (const char* v = value("Size = ")) {
                m.size = std::strtoull(v, nullptr, 10);
            } else if (const char* v = value("Modified = ")) {
                int y, mo, d, h, mi, s;
                // No time: the reader gives the earliest packed date.
                m.date = packed_date(1980, 1, 1);
                if (std::sscanf(v, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6) {
                    m.date = packed_date(y, mo, d);
                    m.time = packed_time(h, mi, s);
                }
            } else if (const char* v = value("Attributes = ")) {
                directory = v[0] == 'D';
            }
        }
        flush();
        return members;
    }
    std::vector<seen_member> read(const std::string& name) {
        archive_file file;
        std::vector<seen_member> members;
        if (archive_file_open(-1, (dir / (name + ".7z")).string(), file) != 0) return members;
        archive_source source = archive_file_source(file);
        file_entry scratch;
        read_7z_header(source, "E:\\A.7Z", scratch, record, &members);
        archive_file_close(file);
        return members;
    }

    fs::path dir;
};

TEST_F(sevenz_tool, lists_what_7z_lists_however_the_archive_is_made) {
    const struct {
        const char* name;
        const char* switches;
    } cases[] = {
        {"solid_lzma2", ""},
        {"non_solid", "-ms=off"},
        {"lzma", "-m0=LZMA"},
        {"plain_header", "-mhc=off"},
        {"lzma_plain_header_non_solid", "-m0=LZMA -mhc=off -ms=off"},
        {"stored", "-m0=Copy"},
        {"bcj2_and_ppmd", "-mf=BCJ2 -m0=PPMd"},
        {"data_encrypted_header_open", "-psecret"},
        {"no_times", "-mtm=off"},
    };
    for (const auto& c : cases) {
        make(c.name, c.switches);
        std::vector<seen_member> expected = tool_list(c.name);
        EXPECT_EQ(expected.size(), 5u) << c.name;
        EXPECT_EQ(read(c.name), expected) << c.name;
    }
    std::vector<seen_member> members = read("solid_lzma2");
    ASSERT_EQ(members.size(), 5u);
    // A Unicode name in UTF-8, the stored path beside it, the empty file kept.
    const std::string unicode =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x98\x83 \xF0\x9D\x84\x9E.txt";
    bool saw_unicode = false, saw_empty = false;
    for (const seen_member& m : members) {
        if (m.path == "docs/" + unicode) saw_unicode = m.name == unicode;
        if (m.path == "empty") saw_empty = m.size == 0;
    }
    EXPECT_TRUE(saw_unicode);
    EXPECT_TRUE(saw_empty);
    // Without times every member shows the earliest packed date.
    for (const seen_member& m : read("no_times")) {
        EXPECT_EQ(m.date, packed_date(1980, 1, 1)) << m.path;
        EXPECT_EQ(m.time, 0) << m.path;
    }
}

// The data of the members a sink asks for, by stored path, as the reader
// offers it; "(fault)" for data whose reading failed.
struct data_seen {
    member_bytes_offer offer;
    std::map<std::string, std::string> got;
    bool where_it_lies = false;  // some member's bytes were offered as they lie
};

bool wants_text(const void*, std::string_view name) {
    return name.ends_with(".txt") || name.ends_with(".TXT");
}

// Reads each offered member whole but Manual.TXT, of which it takes ten bytes.
void read_data(void* context, const std::string&, file_entry& member) {
    data_seen& seen = *static_cast<data_seen*>(context);
    const member_bytes* bytes = seen.offer.bytes;
    if (bytes == nullptr) return;
    seen.where_it_lies |= bytes->whole.read_at != nullptr;
    size_t most = member.name == "Manual.TXT" ? 10 : SIZE_MAX;
    std::string data;
    char buffer[3000];
    while (data.size() < most) {
        long long got =
            bytes->read(bytes->context, buffer, std::min(sizeof buffer, most - data.size()));
        if (got < 0) data = "(fault)";
        if (got <= 0) break;
        data.append(buffer, static_cast<size_t>(got));
    }
    seen.got[member.member_path] = data;
}

// Wanted members of one solid folder after another, one of them read only in
// part, through each kind of chain 7z writes.
TEST_F(sevenz_tool, offers_the_data_of_wanted_members) {
    const std::string unicode =
        "docs/Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x98\x83 \xF0\x9D\x84\x9E.txt";
    const std::map<std::string, std::string> whole = {
        {"a.txt", "hello"},
        {"docs/Manual.TXT", std::string(10, 'm')},
        {"docs/sub/deep name.txt", std::string(70000, 'd')},
        {unicode, "x"}};
    const struct {
        const char* name;
        const char* switches;
        bool decoded;  // false: no data, or none that reads
    } cases[] = {
        {"solid_lzma2", "", true},
        {"non_solid", "-ms=off", true},
        {"lzma", "-m0=LZMA", true},
        {"stored", "-m0=Copy", true},
        {"delta", "-mf=Delta:4", true},
        {"bcj", "-mf=BCJ -ms=off", true},
        {"bcj2_and_ppmd", "-mf=BCJ2 -m0=PPMd", false},
        {"encrypted", "-psecret", false},
    };
    for (const auto& c : cases) {
        std::string bytes = make(c.name, c.switches);
        memory_archive archive{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
        data_seen seen;
        seen.offer.wants = wants_text;
        file_entry scratch;
        read_7z_header(memory_archive_source(archive), "E:\\A.7Z", scratch, read_data, &seen,
                       &seen.offer);
        if (c.decoded) {
            EXPECT_EQ(seen.got, whole) << c.name;
        } else {
            for (const auto& [path, data] : seen.got)
                EXPECT_EQ(data, "(fault)") << c.name << " " << path;
        }
        EXPECT_EQ(seen.where_it_lies, std::string(c.name) == "stored") << c.name;
    }
}

TEST_F(sevenz_tool, an_empty_archive_or_one_of_directories_lists_nothing) {
    make("dirs", "");
    run("cd tree && 7z a -bd ../only_dirs.7z 'docs/empty dir'");
    EXPECT_TRUE(read("only_dirs").empty());
    run("7z d -bd dirs.7z -r '*'");
    std::string empty = read_file(dir / "dirs.7z");
    EXPECT_EQ(empty.size(), 32u);
    EXPECT_TRUE(list(empty).empty());
}

TEST_F(sevenz_tool, an_encrypted_header_lists_nothing) {
    make("encrypted", "-mhe=on -psecret");
    EXPECT_TRUE(tool_list("encrypted").empty());
    EXPECT_TRUE(read("encrypted").empty());
}

// The header and the start header carry CRCs: a cut or a flipped byte
// anywhere lists all the members (the damage is in their data) or none.
TEST_F(sevenz_tool, damage_lists_all_or_nothing) {
    for (const char* switches : {"", "-mhc=off", "-m0=LZMA -ms=off"}) {
        std::string bytes = make("damaged", switches);
        std::vector<seen_member> whole = list(bytes);
        ASSERT_EQ(whole.size(), 5u) << switches;
        size_t flips_with_all = 0;
        for (size_t at = 0; at < bytes.size(); ++at) {
            EXPECT_TRUE(list(bytes.substr(0, at)).empty()) << switches << " cut " << at;
            std::string flipped = bytes;
            flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
            std::vector<seen_member> got = list(flipped);
            EXPECT_TRUE(got.empty() || got == whole) << switches << " flip " << at;
            flips_with_all += got == whole;
        }
        EXPECT_GT(flips_with_all, 0u) << switches;
        EXPECT_LT(flips_with_all, bytes.size()) << switches;
        // Reads that give a few bytes at a time read the same.
        EXPECT_EQ(list(bytes, 7), whole) << switches;
        std::remove((dir / "damaged.7z").c_str());
    }
}

// Archives libarchive writes: directories, a link, a fifo, a file of 1970.
TEST_F(sevenz_reader, reads_what_libarchive_writes) {
    std::vector<libarchive_entry_spec> entries = {
        {"docs/", AE_IFDIR},
        {"docs/readme.txt", AE_IFREG, "hello"},
        {"docs/link", AE_IFLNK, "", 981173106, "readme.txt"},
        {"fifo", AE_IFIFO},
        {"big.bin", AE_IFREG, std::string(70000, 'b'), 0},
    };
    const uint16_t date_2001 = packed_date(2001, 2, 3);
    const uint16_t time_2001 = packed_time(4, 5, 6);
    // A link keeps its target as its data, and 7z lists that as its size.
    const std::vector<seen_member> expected = {
        {"readme.txt", "docs/readme.txt", 5, date_2001, time_2001},
        {"link", "docs/link", 10, date_2001, time_2001},
        {"big.bin", "big.bin", 70000, packed_date(1980, 1, 1), 0},
    };
    EXPECT_EQ(list(write_with_libarchive(archive_write_set_format_7zip, nullptr, entries)),
              expected);
}

TEST_F(sevenz_reader, a_header_made_by_hand_and_its_hostile_variants) {
    std::string good = wrap_7z(sevenz_two_files_header(), "abcdefg");
    const std::vector<seen_member> expected = {
        {"x.txt", "a/x.txt", 3, packed_date(1980, 1, 1), 0},
        {"y", "y", 4, packed_date(1980, 1, 1), 0},
    };
    ASSERT_EQ(list(good), expected);

    // Counts far beyond the bytes that would hold them, and a header said to
    // lie beyond the file: nothing is listed, and nothing large is allocated.
    EXPECT_TRUE(
        list(wrap_7z(sevenz_two_files_header("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"))).empty());
    EXPECT_TRUE(list(wrap_7z(sevenz_two_files_header("\x03"))).empty());  // a stream short
    std::string many_streams = sevenz_two_files_header();
    many_streams.replace(many_streams.find("\x0D\x02"), 2,
                         "\x0D\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x0F\xFF");
    EXPECT_TRUE(list(wrap_7z(many_streams, "abcdefg")).empty());
    std::string beyond = good;
    beyond[12] = '\x70';
    uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(beyond.data() + 12), 20, 0);
    for (int i = 0; i < 4; ++i) beyond[8 + i] = static_cast<char>(crc >> (8 * i));
    EXPECT_TRUE(list(beyond).empty());
    // Stream sizes that add up to more than their folder holds.
    std::string oversized = sevenz_two_files_header();
    oversized.replace(oversized.find("\x09\x03\x00"), 3, "\x09\x08\x00");
    EXPECT_TRUE(list(wrap_7z(oversized, "abcdefg")).empty());
}

// A number of the header in its longest form: 0xFF, then eight bytes.
std::string number(uint64_t v) {
    std::string out("\xFF", 1);
    for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}

// An encoded header: one packed stream, one folder of coders (the folder's
// bytes after its coder count), each coder's output said to be unpack_size.
std::string encoded_header(const std::string& folder, size_t coder_count, uint64_t unpack_size,
                           uint64_t packed_size, uint32_t crc) {
    std::string out = std::string("\x17\x06\x00\x01\x09", 5) + number(packed_size) +
                      std::string("\x00\x07\x0B\x01\x00", 5) + static_cast<char>(coder_count) +
                      folder + "\x0C";
    for (size_t i = 0; i < coder_count; ++i) out += number(unpack_size);
    out += "\x0A\x01";
    for (int i = 0; i < 4; ++i) out += static_cast<char>(crc >> (8 * i));
    return out + std::string("\x00\x00", 2);
}

std::string raw_encode(const std::string& data, const lzma_filter* filters) {
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
    std::string out(data.size() + 1024, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return out;
}

// Headers packed through the chains liblzma decodes, and chains it cannot.
TEST_F(sevenz_reader, an_encoded_header_through_each_kind_of_chain) {
    // The data the header names is not there: it is never read.
    const std::string header = sevenz_two_files_header();
    const uint32_t crc =
        lzma_crc32(reinterpret_cast<const uint8_t*>(header.data()), header.size(), 0);
    lzma_options_lzma lzma1;
    lzma_lzma_preset(&lzma1, 6);
    lzma1.ext_flags = 0;  // no end marker, as 7-Zip writes it
    lzma_set_ext_size(lzma1, header.size());
    lzma_options_lzma lzma2;
    lzma_lzma_preset(&lzma2, 6);
    lzma_options_delta delta{};
    delta.type = LZMA_DELTA_TYPE_BYTE;
    delta.dist = 4;
    const lzma_filter x86_lzma1[] = {
        {LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1EXT, &lzma1}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_filter delta_lzma2[] = {
        {LZMA_FILTER_DELTA, &delta}, {LZMA_FILTER_LZMA2, &lzma2}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_filter only_lzma2[] = {{LZMA_FILTER_LZMA2, &lzma2}, {LZMA_VLI_UNKNOWN, nullptr}};
    // LZMA: lc/lp/pb, then the dictionary (4 GiB, cut to the header's size).
    const std::string lzma1_coder("\x23\x03\x01\x01\x05\x5D\xFF\xFF\xFF\xFF", 10);
    const std::string lzma2_coder("\x21\x21\x01\x18", 4);  // a dictionary of 8 MiB
    const std::string x86_coder("\x04\x03\x03\x01\x03", 5);
    const std::string delta_coder("\x21\x03\x01\x03", 4);  // distance 4
    // The first coder's input (0) is the second one's output (1).
    const std::string bind("\x00\x01", 2);
    const std::string aes_coder("\x24\x06\xF1\x07\x01\x02\x00\x00", 8);
    const std::string ppmd_coder("\x23\x03\x04\x01\x05\x06\x00\x00\x00\x01", 10);
    const struct {
        const char* what;
        const lzma_filter* filters;
        std::string folder;
        size_t coders;
        uint64_t unpack_size;
        bool lists;
    } cases[] = {
        {"BCJ and LZMA", x86_lzma1, x86_coder + lzma1_coder + bind, 2, header.size(), true},
        {"delta and LZMA2", delta_lzma2, delta_coder + lzma2_coder + bind, 2, header.size(), true},
        {"LZMA2", only_lzma2, lzma2_coder, 1, header.size(), true},
        {"said to be longer", only_lzma2, lzma2_coder, 1, header.size() + 1, false},
        {"said to be 4 GiB", only_lzma2, lzma2_coder, 1, uint64_t{1} << 32, false},
        {"encrypted", only_lzma2, aes_coder + lzma2_coder + bind, 2, header.size(), false},
        {"PPMd", only_lzma2, ppmd_coder, 1, header.size(), false},
    };
    for (const auto& c : cases) {
        std::string packed = raw_encode(header, c.filters);
        std::string archive =
            wrap_7z(encoded_header(c.folder, c.coders, c.unpack_size, packed.size(), crc), packed);
        std::vector<std::string> expected;
        if (c.lists) expected = {"x.txt", "y"};
        EXPECT_EQ(names_of(list(archive)), expected) << c.what;
        // A byte of the packed stream changed, it decodes to something else
        // or to nothing, and lists nothing.
        std::string flipped = archive;
        flipped[32 + packed.size() / 2] ^= 0x55;
        EXPECT_TRUE(list(flipped).empty()) << c.what;
    }
}

}  // namespace
