// The profile reader. Every lookup opens the file, reads it from the top in line
// pieces of at most 255 bytes and closes it again; nothing is cached.
#include "settings/profile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// A line is read in pieces of at most this many bytes; a longer line is taken
// as several lines, each parsed on its own.
constexpr size_t profile_piece = 255;

// Ctrl-Z ends the file: nothing behind it is read.
constexpr int profile_end_byte = 0x1A;

struct profile_file {
    FILE* file = nullptr;  // open read-only for one lookup
    bool ended = false;    // end of file, a read error or Ctrl-Z seen
};

// Reads the next piece of a line into piece (without its line feed, carriage
// returns dropped); false when the file holds no more. The piece is a text
// that ends at its first NUL byte: the bytes behind one still count toward
// the piece's 255 but are not part of the line.
bool profile_next_piece(profile_file& pf, std::string& piece) {
    piece.clear();
    if (pf.ended) return false;
    bool more = true;
    while (piece.size() < profile_piece) {
        int c = getc(pf.file);
        if (c == EOF || c == profile_end_byte) {
            pf.ended = true;
            more = !piece.empty();
            break;
        }
        if (c == '\r') continue;
        if (c == '\n') break;
        piece.push_back(static_cast<char>(c));
    }
    size_t nul = piece.find('\0');
    if (nul != std::string::npos) piece.resize(nul);
    return more;
}

bool profile_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char profile_fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names match when they have the same length and differ at most in the case
// of the ASCII letters.
bool profile_names_match(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (profile_fold(a[i]) != profile_fold(b[i])) return false;
    }
    return true;
}

// 1 and the section name when the line is a section header, else 0.
int profile_section_name(std::string_view line, std::string_view& name) {
    size_t i = 0;
    while (i < line.size() && profile_is_space(line[i])) ++i;
    if (i == line.size() || line[i] != '[') return 0;
    size_t close = line.find(']', i + 1);
    if (close == std::string_view::npos) return 0;
    name = line.substr(i + 1, close - i - 1);
    return 1;
}

// 1 with key and value when the line is a key line, else 0.
int profile_key_line(std::string_view line, std::string_view& key, std::string_view& value) {
    if (line.empty() || line[0] == ';') return 0;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return 0;
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    return 1;
}

// A value whose first non-blank byte is a quote, with the same quote again
// further on, becomes the text between the first and the last of them.
std::string_view strip_quotes(std::string_view value) {
    size_t i = 0;
    while (i < value.size() && profile_is_space(value[i])) ++i;
    if (i == value.size()) return value;
    char quote = value[i];
    if (quote != '"' && quote != '\'') return value;
    size_t close = value.rfind(quote);
    if (close == i) return value;
    return value.substr(i + 1, close - i - 1);
}

// Skips to the first header of the section; 1 when found, else 0.
int find_section(profile_file& pf, const std::string& section, std::string& line) {
    std::string_view name;
    while (profile_next_piece(pf, line)) {
        if (profile_section_name(line, name) && profile_names_match(name, section)) return 1;
    }
    return 0;
}

// Looks for the key up to the next section header; 1 with its value in value
// (a copy, stripped of quotes), else 0.
int find_key(profile_file& pf, const std::string& key, std::string& line, std::string& value) {
    std::string_view name, text;
    while (profile_next_piece(pf, line)) {
        if (profile_section_name(line, name)) return 0;
        if (profile_key_line(line, name, text) && profile_names_match(name, key)) {
            value.assign(strip_quotes(text));
            return 1;
        }
    }
    return 0;
}

int profile_place(const std::string& text, std::string& out, size_t size) {
    size_t n = size == 0 ? 0 : text.size() < size - 1 ? text.size() : size - 1;
    out.assign(text, 0, n);
    return static_cast<int>(n);
}

}  // namespace

int read_profile_string(const std::string& section, const std::string& key, const std::string& def,
                        std::string& out, size_t size, const std::string& profile_path) {
    profile_file pf;
    pf.file = fopen(profile_path.c_str(), "re");
    int found = 0;
    std::string line, value;
    if (pf.file) {
        found = find_section(pf, section, line) && find_key(pf, key, line, value);
        fclose(pf.file);
    }
    return profile_place(found ? value : def, out, size);
}

int32_t read_profile_int(const std::string& section, const std::string& key, int32_t def,
                         const std::string& profile_path) {
    std::string text;
    read_profile_string(section, key, std::to_string(def), text, 256, profile_path);
    size_t i = 0;
    while (i < text.size() && profile_is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated in 32 bits without an overflow test: large values wrap around.
    uint32_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        n = n * 10u + static_cast<uint32_t>(text[i++] - '0');
    }
    if (negative) n = 0u - n;
    return static_cast<int32_t>(n);
}
