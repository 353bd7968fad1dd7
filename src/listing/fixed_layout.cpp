// The fixed layout of a listing line and the size, date, time and attribute
// texts. A full listing formats one line per file found, so the digits are
// written by hand into a small buffer instead of going through a formatter.
#include "listing/fixed_layout.h"

#include <cstring>

namespace {

// "00" to "99", two characters each.
struct digit_pairs {
    char text[200];
};

constexpr digit_pairs make_digit_pairs() {
    digit_pairs pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs.text[2 * i] = static_cast<char>('0' + i / 10);
        pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}

constexpr digit_pairs pairs = make_digit_pairs();

// Each put_ writes its text at p and returns the position after it.

// Exactly two decimal digits (a value above 99 keeps its last two).
char* put_two(char* p, unsigned value) {
    memcpy(p, pairs.text + 2 * (value % 100), 2);
    return p + 2;
}

// The size right-aligned in 8 columns, more when it has more digits (at most 20).
char* put_size(char* p, uint64_t size) {
    if (size < 100000000) {
        // The common case: eight columns, blanks and then the digits, two at a time.
        memset(p, ' ', 8);
        char* q = p + 8;
        auto value = static_cast<uint32_t>(size);
        while (value >= 100) {
            q -= 2;
            memcpy(q, pairs.text + 2 * (value % 100), 2);
            value /= 100;
        }
        if (value >= 10) {
            memcpy(q - 2, pairs.text + 2 * value, 2);
        } else {
            q[-1] = static_cast<char>('0' + value);
        }
        return p + 8;
    }
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + size % 10);
        size /= 10;
    } while (size != 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

// Month, day and year counted from 1900: with full_year the year takes three
// digits from 2000 on (07/04/103), else only its last two (07/04/03).
char* put_date(char* p, uint16_t d, int full_year) {
    unsigned years = ((d >> 9) & 0x7f) + 80u;
    p = put_two(p, (d >> 5) & 0x0f);
    *p++ = '/';
    p = put_two(p, d & 0x1f);
    *p++ = '/';
    if (full_year && years >= 100) *p++ = static_cast<char>('0' + years / 100);
    return put_two(p, years % 100);
}

// Hours, minutes and seconds; the packed two-second units are doubled.
char* put_time(char* p, uint16_t t) {
    p = put_two(p, (t >> 11) & 0x1f);
    *p++ = ':';
    p = put_two(p, (t >> 5) & 0x3f);
    *p++ = ':';
    return put_two(p, (t & 0x1f) * 2u);
}

// The four letters of every combination of the read-only, hidden, system
// and archived bits, indexed by attribute_index.
struct attribute_texts {
    char text[16][4];
};

constexpr attribute_texts make_attribute_texts() {
    attribute_texts texts{};
    for (int i = 0; i < 16; ++i) {
        texts.text[i][0] = i & 1 ? 'R' : '-';
        texts.text[i][1] = i & 4 ? 'S' : '-';
        texts.text[i][2] = i & 2 ? 'H' : '-';
        texts.text[i][3] = i & 8 ? 'A' : '-';
    }
    return texts;
}

constexpr attribute_texts attributes = make_attribute_texts();

static_assert(attr_read_only == 1 && attr_hidden == 2 && attr_system == 4 && attr_archived == 0x20);

char* put_attributes(char* p, uint32_t a) {
    memcpy(p, attributes.text[(a & 7) | ((a >> 2) & 8)], 4);
    return p + 4;
}

// A line this long at most is put together on the stack and appended at once;
// a longer one is appended piece by piece.
constexpr size_t line_room = 512;

// The columns before the path, at most 20 + 1 + 8 + 1 + 8 + 1 + 4 + 1 bytes.
char* put_head(char* p, const file_entry& entry) {
    p = put_size(p, entry.size);
    *p++ = ' ';
    // The year shows as two digits, modulo 100, so that the date keeps its
    // 8 columns and a file of 2003 reads 07/04/03 rather than a cut 07/04/10.
    p = put_date(p, entry.write_date, 0);
    *p++ = ' ';
    p = put_time(p, entry.write_time);
    *p++ = ' ';
    p = put_attributes(p, entry.attributes);
    *p++ = ' ';
    return p;
}

}  // namespace

void append_fixed_line(std::string& out, const std::string& path, const file_entry& entry,
                       entry_kind kind) {
    size_t separators = kind == entry_kind::member ? 2 : 1;
    char line[line_room];
    char* p = put_head(line, entry);
    size_t head = static_cast<size_t>(p - line);
    if (head + path.size() + separators + entry.name.size() + 1 <= line_room) {
        // One append per line: a full listing writes hundreds of thousands.
        memcpy(p, path.data(), path.size());
        p += path.size();
        memcpy(p, "\\\\", separators);
        p += separators;
        memcpy(p, entry.name.data(), entry.name.size());
        p += entry.name.size();
        *p++ = '\n';
        out.append(line, static_cast<size_t>(p - line));
        return;
    }
    out.append(line, head);
    out += path;
    out.append("\\\\", separators);
    out += entry.name;
    out.push_back('\n');
}

void append_fixed_head(std::string& out, const file_entry& entry) {
    char head[48];
    out.append(head, put_head(head, entry));
}

void append_fixed_tail(std::string& out, const file_entry& entry, entry_kind kind, char end) {
    out.append("\\\\", kind == entry_kind::member ? 2 : 1);
    out += entry.name;
    out.push_back(end);
}

std::string size_text(uint64_t size) {
    char text[24];
    return std::string(text, put_size(text, size));
}

std::string date_text(uint16_t packed_date) {
    char text[12];
    return std::string(text, put_date(text, packed_date, 1));
}

std::string time_text(uint16_t packed_time) {
    char text[12];
    return std::string(text, put_time(text, packed_time));
}

std::string attribute_letters(uint32_t attributes) {
    char text[4];
    return std::string(text, put_attributes(text, attributes));
}
