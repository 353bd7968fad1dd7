// The fixed layout of a listing line and the size, date, time and attribute
// texts. A full listing formats one line per file found, so the digits are
// written by hand into a small buffer instead of going through a formatter.
#include "listing/fixed_layout.h"

namespace {

// Each put_ writes its text at p and returns the position after it.

// Exactly two decimal digits (a value above 99 keeps its last two).
char* put_two(char* p, unsigned value) {
    *p++ = static_cast<char>('0' + value / 10 % 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

// The size right-aligned in 8 columns, more when it has more digits (at most 20).
char* put_size(char* p, uint64_t size) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + size % 10);
        size /= 10;
    } while (size != 0);
    for (int pad = n; pad < 8; ++pad) *p++ = ' ';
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

char* put_attributes(char* p, uint32_t a) {
    *p++ = a & attr_read_only ? 'R' : '-';
    *p++ = a & attr_system ? 'S' : '-';
    *p++ = a & attr_hidden ? 'H' : '-';
    *p++ = a & attr_archived ? 'A' : '-';
    return p;
}

}  // namespace

void append_fixed_line(std::string& out, const std::string& path, const file_entry& entry,
                       entry_kind kind) {
    // The columns before the path (at most 20 + 1 + 8 + 1 + 8 + 1 + 4 + 1 bytes).
    char head[48];
    char* p = put_size(head, entry.size);
    *p++ = ' ';
    // The year shows as two digits, modulo 100, so that the date keeps its
    // 8 columns and a file of 2003 reads 07/04/03 rather than a cut 07/04/10.
    p = put_date(p, entry.write_date, 0);
    *p++ = ' ';
    p = put_time(p, entry.write_time);
    *p++ = ' ';
    p = put_attributes(p, entry.attributes);
    *p++ = ' ';
    out.append(head, static_cast<size_t>(p - head));
    out += path;
    out.append("\\\\", kind == member ? 2 : 1);
    out += entry.name;
    out.push_back('\n');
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
