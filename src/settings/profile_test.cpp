/*
 * Writes small profiles as raw bytes, looks keys up with read_profile_string and read_profile_int,
 * and compares what comes back. The fixture gives a test its own directory and a path in it, but
 * creates no file: a test that wants a profile calls write first. Since the reader opens the file
 * anew at each lookup, a test may rewrite it between two lookups and the second sees the new text.
 */
#include "settings/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A profile file of its own for each test, removed afterwards.
class profile_file_test : public testing::Test {
   protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("vek_profile_" + std::string(info->name()) + "_" +
                std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "vek.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Binary mode keeps carriage returns, Ctrl-Z and NUL bytes as given, and trunc drops the
    // profile of the case before. The stream closes on return, so the text is in the file before a
    // lookup opens it.
    void write(const std::string& text) {
        std::ofstream f(path_, std::ios::binary | std::ios::trunc);
        f << text;
    }
    // Looks one key up and checks each time that the returned count equals the length of the text
    // placed. A result of NULL means the key was not found; size 256 leaves room for 255 bytes,
    // the longest piece the reader makes.
    std::string get(const std::string& section, const std::string& key,
                    const std::string& def = "NULL", size_t size = 256, int* result = nullptr) {
        std::string out;
        int n = read_profile_string(section, key, def, out, size, path_);
        if (result) *result = n;
        EXPECT_EQ(static_cast<size_t>(n), out.size());
        return out;
    }

    std::filesystem::path dir_;
    std::string path_;
};

struct lookup_case {
    const char* profile;
    const char* section;
    const char* key;
    const char* expected;
};

TEST_F(profile_file_test, lookups_follow_the_syntax) {
    // Quotes follow the least obvious rule: in v= 'a' b 'c' d the first non-blank byte is a single
    // quote and the last one like it stands behind c, so the value is a' b 'c with the inner
    // quotes left in.
    const lookup_case cases[] = {
        // Section headers: case, leading blanks, trailing text, blanks inside.
        {"[Defaults]\nk=1\n", "defaults", "k", "1"},
        {"  \t[DEFAULTS] ; comment\nk=1\n", "defaults", "k", "1"},
        {"[ defaults ]\nk=1\n", "defaults", "k", "NULL"},
        {"[ defaults ]\nk=1\n", " defaults ", "k", "1"},
        {"[defaults\nk=1\n", "defaults", "k", "NULL"},
        {"[defaultsx]\nk=1\n", "defaults", "k", "NULL"},
        {"[default]\nk=1\n", "defaults", "k", "NULL"},
        {"k=1\n[defaults]\n", "defaults", "k", "NULL"},
        // Keys: case, blanks belong to the key, the search goes on past them.
        {"[defaults]\nNetwork-Drives=1\n", "defaults", "network-drives", "1"},
        {"[defaults]\nnetwork-drives = 1\n", "defaults", "network-drives", "NULL"},
        {"[defaults]\n network-drives=1\nnetwork-drives=2\n", "defaults", "network-drives", "2"},
        {"[defaults]\nnetwork-drives =1\nnetwork-drives=3\n", "defaults", "network-drives", "3"},
        {"[defaults]\nnetwork\n", "defaults", "network", "NULL"},
        // Comments and semicolons in values.
        {"[defaults]\n;network-drives=1\n", "defaults", "network-drives", "NULL"},
        {"[user-exits]\npre-cmd=dir ; x\n", "user-exits", "pre-cmd", "dir ; x"},
        // First section and first key only; the search stops at the next header.
        {"[defaults]\na=1\n[defaults]\nb=2\n", "defaults", "b", "NULL"},
        {"[defaults]\na=1\na=2\n", "defaults", "a", "1"},
        {"[defaults]\n[other]\na=1\n", "defaults", "a", "NULL"},
        {"[other]\na=1\n[defaults]\na=2\n", "defaults", "a", "2"},
        // Values: later "=" bytes, case kept, quotes stripped.
        {"[t]\noutput-line=a=b\n", "t", "output-line", "a=b"},
        {"[drives]\nE=/Data/Mixed Case\n", "drives", "e", "/Data/Mixed Case"},
        {"[t]\nv=  \"dir /w\"  \n", "t", "v", "dir /w"},
        {"[t]\nv='dir /w\n", "t", "v", "'dir /w"},
        {"[t]\nv=\"$N\" $X\n", "t", "v", "$N"},
        {"[t]\nv= 'a' b 'c' d\n", "t", "v", "a' b 'c"},
        {"[t]\nv=\"\"\n", "t", "v", ""},
        {"[t]\nv= \"x'\n", "t", "v", " \"x'"},
        {"[t]\nv=  plain  \n", "t", "v", "  plain  "},
        // Carriage returns dropped wherever they stand, Ctrl-Z ends the file.
        {"[defaults]\r\nk=1\r\nj=2\r\n", "defaults", "k", "1"},
        {"[def\raults]\nk=a\rb\n", "defaults", "k", "ab"},
        {"[defaults]\nk=1\x1Aj=2\n", "defaults", "j", "NULL"},
        {"[defaults]\nk=1\x1A\n", "defaults", "k", "1"},
        {"[defaults]\nk=abc", "defaults", "k", "abc"},
        // Names with bytes above ASCII compare exactly.
        {"[\xC4]\nk=1\n", "\xE4", "k", "NULL"},
    };
    for (const lookup_case& c : cases) {
        write(c.profile);
        EXPECT_EQ(get(c.section, c.key), c.expected)
            << "profile: " << testing::PrintToString(std::string(c.profile));
    }
}

TEST_F(profile_file_test, empty_value_is_found) {
    write("[user-exits]\npre-cmd=\n");
    int result = -1;
    EXPECT_EQ(get("user-exits", "pre-cmd", "NULL", 256, &result), "");
    EXPECT_EQ(result, 0);
}

// The default is placed by the same step as a value, hence the count 4 for NULL. read_profile_int
// turns its default into text and parses that, so -7 comes back by way of "-7".
TEST_F(profile_file_test, missing_file_gives_the_default) {
    int result = -1;
    EXPECT_EQ(get("defaults", "k", "NULL", 256, &result), "NULL");
    EXPECT_EQ(result, 4);
    EXPECT_FALSE(std::filesystem::exists(path_));  // never created
    EXPECT_EQ(read_profile_int("defaults", "k", -7, path_), -7);
}

// Size 4 places three bytes of abcdef and returns 3, not 6; a default is cut the same way. Size 0
// needs its own case, as size - 1 would wrap around to a huge limit.
TEST_F(profile_file_test, output_is_cut_at_size_less_one) {
    write("[t]\nv=abcdef\n");
    int result = -1;
    EXPECT_EQ(get("t", "v", "NULL", 4, &result), "abc");
    EXPECT_EQ(result, 3);
    EXPECT_EQ(get("t", "missing", "default", 3), "de");
    EXPECT_EQ(get("t", "v", "NULL", 1), "");
    EXPECT_EQ(get("t", "v", "NULL", 0), "");
}

TEST_F(profile_file_test, long_lines_are_read_in_pieces_of_255_bytes) {
    // 300 bytes: a piece of 255 (the key line) and one of 45 (a header).
    std::string first = "v=" + std::string(253, 'x');
    std::string second = "[next]" + std::string(39, 'y');
    write("[t]\n" + first + second + "\nw=1\n[next]\nw=2\n");
    EXPECT_EQ(get("t", "v"), std::string(253, 'x'));
    EXPECT_EQ(get("t", "w"), "NULL");  // the second piece ended section t
    EXPECT_EQ(get("next", "w"), "1");  // and is the first header of next
    // Carriage returns do not count toward a piece.
    write("[t]\nv=" + std::string(253, 'a') + "\r\r\n");
    EXPECT_EQ(get("t", "v"), std::string(253, 'a'));
}

// After blanks and one sign, digits are taken up to the first other byte; a value without digits
// gives 0, not the default 42. The sum is kept modulo 2^32: 4294967297 leaves 1, and 2147483648
// sets the sign bit and reads as INT32_MIN.
TEST_F(profile_file_test, numbers) {
    const std::pair<const char*, int32_t> cases[] = {
        {"1", 1},
        {"+1", 1},
        {"-3", -3},
        {" 12abc", 12},
        {"yes", 0},
        {"", 0},
        {"\t\v-0", 0},
        {"- 5", 0},
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},
        {"4294967297", 1},
        {"-2147483648", INT32_MIN},
        {"99999999999999999999", 1661992959},
    };
    for (const auto& [value, expected] : cases) {
        write(std::string("[defaults]\nn=") + value + "\n");
        EXPECT_EQ(read_profile_int("defaults", "n", 42, path_), expected) << value;
    }
    write("[defaults]\n");
    EXPECT_EQ(read_profile_int("defaults", "n", -42, path_), -42);
    // This default is parsed back from its text: 2147483648 fits the unsigned sum, and negating it
    // there leaves the same bits.
    EXPECT_EQ(read_profile_int("defaults", "n", INT32_MIN, path_), INT32_MIN);
}

TEST_F(profile_file_test, binary_junk_and_huge_lines_are_bytes) {
    std::string junk("[t]\nv=a\0b\n", 10);
    // The byte 0x1A is replaced by a NUL, since it would end the file and hide section u from the
    // lookups below.
    for (int i = 0; i < 256; ++i) junk.push_back(static_cast<char>(i == 0x1A ? 0 : i));
    junk += std::string(10 * 1024 * 1024, 'z');
    junk += "\n[u]\nk=ok\n";
    write(junk);
    EXPECT_EQ(get("t", "v"), "a");
    EXPECT_EQ(get("u", "k"), "ok");
    EXPECT_EQ(get("u", "missing"), "NULL");
}

TEST_F(profile_file_test, a_nul_byte_ends_the_line) {
    using namespace std::string_literals;
    // A std::string keeps the bytes behind a NUL, which a const char* would lose. In the last case
    // v=a, the NUL and 251 x fill a piece of 255, so [n] starts the next one and counts as a
    // header without a line feed before it.
    const struct {
        std::string profile;
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"[t]\nv=Q\0E\n"s, "t", "v", "Q"},
        {"[t]\nv=\"a\0\"\n"s, "t", "v", "\"a"},      // the closing quote lies behind it
        {"[t]\nv\0=1\nv=2\n"s, "t", "v", "2"},       // no "=" before it: no key line
        {"[t\0]\nv=1\n[t]\nv=3\n"s, "t", "v", "3"},  // no "]" before it: no header
        // The bytes behind it still count toward the piece of 255.
        {"[t]\nv=a\0"s + std::string(251, 'x') + "[n]\nk=1\n", "n", "k", "1"},
    };
    for (const auto& c : cases) {
        write(c.profile);
        EXPECT_EQ(get(c.section, c.key), c.expected) << c.profile;
    }
}

// On Linux fopen can open a directory for reading, but the first getc returns EOF. The reader
// takes that as the end of the profile and falls back to the default.
TEST_F(profile_file_test, a_directory_reads_as_no_profile) {
    std::filesystem::create_directory(path_);
    EXPECT_EQ(get("t", "v"), "NULL");
}

}  // namespace
