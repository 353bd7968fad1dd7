// The fixed layout of a listing line and the date, time and attribute texts.
// A full listing formats one line per file found, so the digits are written by
// hand into the caller's buffer instead of going through a general formatter.
#include "listing/fixed_layout.h"

namespace {

// Appends value as exactly two decimal digits (values above 99 keep their last two).
void append_two(std::string& out, unsigned value) {
    out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// Appends value with at least two digits, as "%02d" does.
void append_at_least_two(std::string& out, unsigned value) {
    if (value >= 100) out.push_back(static_cast<char>('0' + value / 100 % 10));
    append_two(out, value);
}

unsigned date_month(uint16_t d) {
    return (d >> 5) & 0x0f;
}
unsigned date_day(uint16_t d) {
    return d & 0x1f;
}
unsigned date_years_since_1900(uint16_t d) {
    return ((d >> 9) & 0x7f) + 80;
}

void append_time(std::string& out, uint16_t t) {
    append_two(out, (t >> 11) & 0x1f);
    out.push_back(':');
    append_two(out, (t >> 5) & 0x3f);
    out.push_back(':');
    append_two(out, (t & 0x1f) * 2);
}

void append_attributes(std::string& out, uint32_t a) {
    out.push_back(a & attr_read_only ? 'R' : '-');
    out.push_back(a & attr_system ? 'S' : '-');
    out.push_back(a & attr_hidden ? 'H' : '-');
    out.push_back(a & attr_archived ? 'A' : '-');
}

// The size right-aligned in 8 columns, more when it has more digits.
void append_size(std::string& out, uint64_t size) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + size % 10);
        size /= 10;
    } while (size != 0);
    for (int pad = n; pad < 8; ++pad) out.push_back(' ');
    while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

void append_fixed_line(std::string& out, const std::string& path, const file_entry& entry,
                       entry_kind kind) {
    // The columns before the path are built in place and appended at once.
    char head[48];
    char* p = head;
    uint64_t size = entry.size;
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + size % 10);
        size /= 10;
    } while (size != 0);
    for (int pad = n; pad < 8; ++pad) *p++ = ' ';
    while (n > 0) *p++ = digits[--n];
    auto two = [&p](unsigned value) {
        *p++ = static_cast<char>('0' + value / 10 % 10);
        *p++ = static_cast<char>('0' + value % 10);
    };
    uint16_t d = entry.write_date;
    uint16_t t = entry.write_time;
    uint32_t a = entry.attributes;
    *p++ = ' ';
    // The year shows as two digits, modulo 100, so that the date keeps its
    // 8 columns and a file of 2003 reads 07/04/03 rather than a cut 07/04/10.
    two(date_month(d));
    *p++ = '/';
    two(date_day(d));
    *p++ = '/';
    two(date_years_since_1900(d) % 100);
    *p++ = ' ';
    two((t >> 11) & 0x1f);
    *p++ = ':';
    two((t >> 5) & 0x3f);
    *p++ = ':';
    two((t & 0x1f) * 2);
    *p++ = ' ';
    *p++ = a & attr_read_only ? 'R' : '-';
    *p++ = a & attr_system ? 'S' : '-';
    *p++ = a & attr_hidden ? 'H' : '-';
    *p++ = a & attr_archived ? 'A' : '-';
    *p++ = ' ';
    out.append(head, static_cast<size_t>(p - head));
    out += path;
    out.append(kind == member ? "\\\\" : "\\", kind == member ? 2 : 1);
    out += entry.name;
    out.push_back('\n');
}

std::string size_text(uint64_t size) {
    std::string out;
    append_size(out, size);
    return out;
}

std::string date_text(uint16_t packed_date) {
    std::string out;
    append_two(out, date_month(packed_date));
    out.push_back('/');
    append_two(out, date_day(packed_date));
    out.push_back('/');
    append_at_least_two(out, date_years_since_1900(packed_date));
    return out;
}

std::string time_text(uint16_t packed_time) {
    std::string out;
    append_time(out, packed_time);
    return out;
}

std::string attribute_letters(uint32_t attributes) {
    std::string out;
    append_attributes(out, attributes);
    return out;
}
