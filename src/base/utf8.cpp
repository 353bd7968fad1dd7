// The UTF-8 decoder follows the table of well-formed sequences of the Unicode
// standard; case folding and widths come from utf8proc's tables, the widths
// mended where the C library's wcwidth, which terminals follow, differs.
#include "base/utf8.h"

#include <utf8proc.h>

#include <vector>

#include "base/utf8_compose.h"

namespace {

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The full case folding of code into out (at most four code points): its count.
utf8proc_ssize_t full_fold(char32_t code, utf8proc_int32_t (&out)[4]) {
    utf8proc_int32_t boundclass = 0;
    return utf8proc_decompose_char(static_cast<utf8proc_int32_t>(code), out, 4, UTF8PROC_CASEFOLD,
                                   &boundclass);
}

char32_t fold_from_tables(char32_t code) {
    if (code >= utf8_stray) return code;
    const utf8proc_property_t* property =
        utf8proc_get_property(static_cast<utf8proc_int32_t>(code));
    if (property->casefold_seqindex == UINT16_MAX) return code;
    utf8proc_int32_t full[4];
    utf8proc_ssize_t count = full_fold(code, full);
    if (count == 1) return static_cast<char32_t>(full[0]);
    // utf8proc has the full folding alone. Where that takes several code points
    // (U+1E9E to "ss"), the simple folding is the lower case when that folds
    // the same way (U+1E9E to U+00DF), else none: U+0130 stays U+0130. Three
    // lower-case letters fold to another that folds the same way.
    if (code == 0x1FD3) return 0x390;
    if (code == 0x1FE3) return 0x3B0;
    if (code == 0xFB05) return 0xFB06;
    char32_t lower = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(code)));
    if (lower == code || count < 1) return code;
    utf8proc_int32_t of_lower[4];
    if (full_fold(lower, of_lower) != count) return code;
    for (utf8proc_ssize_t i = 0; i < count; ++i) {
        if (of_lower[i] != full[i]) return code;
    }
    return lower;
}

// The foldings of the two-byte characters (Latin, Greek, Cyrillic and the
// like, where most folded letters of names lie), taken from utf8proc once.
struct two_byte_folds {
    char32_t to[0x800];
    two_byte_folds() {
        for (char32_t c = 0; c < 0x800; ++c) to[c] = fold_from_tables(c);
    }
};

}  // namespace

utf8_char utf8_decode_wide(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    const utf8_char stray = {utf8_stray + lead, 1};
    const size_t left = text.size() - at;
    // The length of the sequence and the range its second byte must lie in.
    uint32_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong form
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return stray;
    }
    if (left < length || byte(1) < low || byte(1) > high) return stray;
    for (uint32_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(i))) return stray;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    return {code, length};
}

utf8_char utf8_decode_before(std::string_view text, size_t end) {
    unsigned char last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) return {last, 1};
    // A lead byte is never a continuation byte, so at most one valid sequence
    // ends here, and reading forward can have found no other character there.
    for (size_t length = 2; length <= 4 && length <= end; ++length) {
        utf8_char c = utf8_decode(text, end - length);
        if (c.code < utf8_stray && c.length == length) return c;
    }
    return {utf8_stray + last, 1};
}

char32_t fold_wide(char32_t code) {
    if (code < 0x800) {
        static const two_byte_folds folds;  // built by the first caller, whatever its thread
        return folds.to[code];
    }
    return fold_from_tables(code);
}

namespace {

// Scratch forms of one thread, which keep their room from call to call.
struct form_scratch {
    std::vector<char32_t> a;
    std::vector<char32_t> b;
    std::vector<uint32_t> starts;
};

form_scratch& scratch() {
    thread_local form_scratch forms;
    return forms;
}

}  // namespace

int equal_folded_wide(std::string_view a, std::string_view b) {
    form_scratch& forms = scratch();
    compose_folded(a, forms.a);
    compose_folded(b, forms.b);
    return forms.a == forms.b ? 1 : 0;
}

size_t folded_suffix_at(std::string_view text, std::string_view suffix) {
    // From the end while both are ASCII, a byte is a character on each side,
    // and what comes before composes apart from it.
    size_t i = text.size();
    size_t j = suffix.size();
    while (i > 0 && j > 0) {
        unsigned char x = static_cast<unsigned char>(text[i - 1]);
        unsigned char y = static_cast<unsigned char>(suffix[j - 1]);
        if ((x | y) >= 0x80) break;
        if (x != y && fold_char(x) != fold_char(y)) return std::string_view::npos;
        --i;
        --j;
    }
    if (j == 0) return i;
    if (i == 0) return std::string_view::npos;
    text = text.substr(0, i);
    suffix = suffix.substr(0, j);
    if (static_cast<unsigned char>(suffix.back()) < 0x80 && !form_may_end_in_ascii(text))
        return std::string_view::npos;
    form_scratch& forms = scratch();
    compose_folded(text, forms.a, &forms.starts);
    compose_folded(suffix, forms.b);
    if (forms.b.size() > forms.a.size()) return std::string_view::npos;
    size_t first = forms.a.size() - forms.b.size();
    for (size_t i = 0; i < forms.b.size(); ++i) {
        if (forms.a[first + i] != forms.b[i]) return std::string_view::npos;
    }
    if (first == forms.a.size()) return text.size();
    uint32_t at = forms.starts[first];
    return at == form_no_start ? std::string_view::npos : at;
}

namespace {

// Where the C library's widths differ from utf8proc's, beyond spacing marks.
struct width_range {
    char32_t first;
    char32_t last;
    int columns;
};
const width_range mended_widths[] = {
    {0x0600, 0x0605, 1},  // Arabic marks written before the number they stand for
    {0x06DD, 0x06DD, 1},
    {0x070F, 0x070F, 1},
    {0x0890, 0x0891, 1},
    {0x08E2, 0x08E2, 1},
    {0x1160, 0x11FF, 0},  // Hangul medial and final jamo: part of the
                          // syllable before them
    {0x302E, 0x302F, 2},  // spacing marks of wide scripts
    {0x3248, 0x324F, 2},  // circled numbers on black squares
    {0x4DC0, 0x4DFF, 2},  // hexagram symbols
    {0xD7B0, 0xD7C6, 0},
    {0xD7CB, 0xD7FB, 0},  // more medial and final jamo
    {0x110BD, 0x110BD, 1},
    {0x110CD, 0x110CD, 1},
    {0x16FF0, 0x16FF1, 2},
};

}  // namespace

int char_columns(char32_t code) {
    if (code < 0x80 || code >= utf8_stray) return 1;
    if (code >= 0x0600 && code <= 0x16FF1) {
        for (const width_range& r : mended_widths) {
            if (code >= r.first && code <= r.last) return r.columns;
        }
    }
    utf8proc_int32_t c = static_cast<utf8proc_int32_t>(code);
    int width = utf8proc_charwidth(c);
    if (width != 0) return width;
    utf8proc_category_t category = utf8proc_category(c);
    return category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_MC ? 1 : 0;
}

size_t text_columns(std::string_view text) {
    size_t columns = 0;
    prefix_for_columns(text, static_cast<size_t>(-1), columns);
    return columns;
}

size_t prefix_for_columns(std::string_view text, size_t max_columns, size_t& columns) {
    size_t at = 0;
    columns = 0;
    while (at < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (columns == max_columns) break;
            ++columns;
            ++at;
            continue;
        }
        utf8_char c = utf8_decode_wide(text, at);
        size_t width = static_cast<size_t>(char_columns(c.code));
        if (width > max_columns - columns) break;
        columns += width;
        at += c.length;
    }
    return at;
}
